// Audio files into the converter: the mono mix, the scaling and the bytes
// on their own, and runs of the real converter on files that these tests
// write with libsndfile, in every format it writes.

#include "AudioFile.h"
#include "DecoderWatch.h"
#include "SampleBytes.h"
#include "TestFiles.h"
#include "TestProgram.h"
#include "Warnings.h"
#include "platform/Locks.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <complex>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace TestFiles;

namespace {

// ---- The bytes of samples, and the names that are decoded ----

struct TValueCase {
    float Sample;
    int Value;
};

// The rule the cases pin down is round(64 x sample) + 64, clipped to 0 to 127. Silence is 64, so
// there are 64 steps below it but only 63 above: -1.0 lands on 0 exactly, while 1.0 would be 128
// and is clipped to 127.
class SampleValue : public ::testing::TestWithParam<TValueCase> {};

TEST_P(SampleValue, IsTheNearestStepFromSilenceClippedToSevenBits)
{
    EXPECT_EQ(ValueOf(GetParam().Sample), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Values, SampleValue,
                         ::testing::Values(TValueCase{0.0F, 64}, TValueCase{1.0F, 127}, TValueCase{-1.0F, 0},
                                           TValueCase{1.5F, 127}, TValueCase{-1.5F, 0},
                                           TValueCase{1.0F / 64, 65}, TValueCase{-1.0F / 64, 63},
                                           TValueCase{0.4F / 64, 64}, TValueCase{-0.6F / 64, 63},
                                           TValueCase{62.6F / 64, 127}, TValueCase{62.4F / 64, 126},
                                           TValueCase{0.5F, 96}, TValueCase{-0.5F, 32}));

TEST(SampleBytes, AreTwiceTheValues)
{
    const std::vector<float> Samples = {0.0F, 1.0F, -1.0F, 0.5F};
    // Values 64, 127, 0 and 96, doubled, so the low bit of each byte is clear. ValuesOf below
    // undoes this with a shift.
    EXPECT_EQ(BytesOf(Samples), (std::vector<unsigned char>{128, 254, 0, 192}));
}

// Samples come interleaved, one per channel in each frame. The second call must leave the first
// call's results in place, because a file is mixed in pieces into one growing vector.
TEST(SampleBytes, MonoIsTheMeanOfTheChannelsAppendedChunkByChunk)
{
    std::vector<float> Mono;
    // Two stereo frames: (1 + 0) / 2 = 0.5 and (0.5 - 0.5) / 2 = 0. These numbers are exact in
    // binary, so plain equality holds; the thirds further down need EXPECT_FLOAT_EQ.
    AppendMono(std::vector<float>{1.0F, 0.0F, 0.5F, -0.5F}, 2, Mono);
    EXPECT_EQ(Mono, (std::vector<float>{0.5F, 0.0F}));
    AppendMono(std::vector<float>{-1.0F, -0.5F, 0.25F, 0.75F}, 2, Mono);
    EXPECT_EQ(Mono, (std::vector<float>{0.5F, 0.0F, -0.75F, 0.5F}));
    std::vector<float> Three;
    AppendMono(std::vector<float>{0.3F, 0.6F, 0.9F, -0.3F, 0.0F, 0.0F}, 3, Three);
    ASSERT_EQ(Three.size(), 2U);
    EXPECT_FLOAT_EQ(Three[0], 0.6F);
    EXPECT_FLOAT_EQ(Three[1], -0.1F);
    std::vector<float> One = {0.25F};
    // With one channel the mean is the sample itself, and the 0.25 already in the vector stays in
    // front.
    AppendMono(std::vector<float>{-0.5F, 1.0F}, 1, One);
    EXPECT_EQ(One, (std::vector<float>{0.25F, -0.5F, 1.0F}));
}

// Amplify scales the samples in place and returns how many went beyond full scale, so the second
// call works on the first one's results.
TEST(SampleBytes, PeakAndAmplifyCountWhatClips)
{
    std::vector<float> Samples = {0.25F, -0.5F, 0.1F};
    EXPECT_FLOAT_EQ(PeakOf(Samples), 0.5F);
    // An empty input has peak 0, the same as silence.
    EXPECT_EQ(PeakOf(std::vector<float>{}), 0.0F);
    EXPECT_EQ(Amplify(Samples, 2.0F), 0U);
    EXPECT_EQ(Samples, (std::vector<float>{0.5F, -1.0F, 0.2F}));
    // The samples go from 0.5, -1.0 and 0.2 to 1.0, -2.0 and 0.4. Only -2.0 counts: reaching full
    // scale exactly, as -1.0 did in the first call and 1.0 does here, is not clipping.
    EXPECT_EQ(Amplify(Samples, 2.0F), 1U);
}

struct TNameCase {
    std::string Name;
    std::optional<TAudioKind> Kind;
};

// Only the part after the last dot decides, whatever its case: "x.wav.raw" is no audio file, and
// neither is "wav", which has no dot. A name without a known ending gives nullopt rather than an
// error.
class AudioName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(AudioName, SaysItsKindByItsEndingInAnyCase)
{
    EXPECT_EQ(AudioKindOfName(GetParam().Name), GetParam().Kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AudioName,
    ::testing::Values(TNameCase{"kick.wav", TAudioKind::Wav}, TNameCase{"KICK.WAV", TAudioKind::Wav},
                      TNameCase{"a/b.Wave", TAudioKind::Wav}, TNameCase{"x.aif", TAudioKind::Aiff},
                      TNameCase{"x.AIFF", TAudioKind::Aiff}, TNameCase{"x.aifc", TAudioKind::Aiff},
                      TNameCase{"x.FLAC", TAudioKind::Flac}, TNameCase{"x.ogg", TAudioKind::Ogg},
                      TNameCase{"x.oga", TAudioKind::Ogg}, TNameCase{"x.Opus", TAudioKind::Ogg},
                      TNameCase{"x.mp3", TAudioKind::Mp3}, TNameCase{"drum.raw", std::nullopt},
                      TNameCase{"wav", std::nullopt}, TNameCase{"x.wav.raw", std::nullopt},
                      TNameCase{"x.wavx", std::nullopt}, TNameCase{"-", std::nullopt},
                      TNameCase{"", std::nullopt}));

// ---- A decoder watched ----

const std::chrono::milliseconds Patience{200};
const std::chrono::milliseconds LongPatience{2000};

TEST(DecoderWatch, KeepsStillWhileTheDecoderShowsLife)
{
    std::atomic<bool> Called = false;
    {
        TDecoderWatch Watch("a.wav", LongPatience, [&Called](const std::string&) { Called = true; });
        // Half a second, alive every 10 ms.
        for (int I = 0; I < 50; ++I) {
            Watch.Alive();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_FALSE(Called);
}

TEST(DecoderWatch, NamesTheFileOnItsOwnThreadWhenTheDecoderShowsNoLife)
{
    std::promise<std::string> Said;
    std::future<std::string> Words = Said.get_future();
    const TDecoderWatch Watch("x.aiff", Patience, [&Said](const std::string& W) { Said.set_value(W); });
    // The decoder on this thread, stuck: the words come all the same.
    ASSERT_EQ(Words.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(Words.get(), "'x.aiff': its decoder gave nothing for 0.2 s and was stopped; the file cannot be read "
                           "here");
}

// ---- Files the tests write ----

// A sound: its rate, channels and one function per channel of the time.
struct TSound {
    int Rate = 44100;
    double Seconds = 0.5;
    // Each function takes the time in seconds and returns a sample with +/-1 as full scale. The
    // number of functions is the number of channels in the file.
    std::vector<std::function<double(double)>> Channels;
};

std::function<double(double)> Sine(double Hz, double Amplitude)
{
    // Captures by copy, since the returned function outlives this call and its arguments.
    return [=](double T) { return Amplitude * std::sin(2 * std::numbers::pi * Hz * T); };
}

std::function<double(double)> Silence()
{
    return [](double) { return 0.0; };
}

// A low tone that dies away, like a kick drum.
std::function<double(double)> Kick()
{
    // The envelope falls by a factor e every 60 ms. At 0.5 s it is about 0.0002, far less than
    // half of a 1/64 value step, so the tail rounds to 64 even after scaling to full.
    return [](double T) { return 0.9 * std::exp(-T / 0.06) * std::sin(2 * std::numbers::pi * 55 * T); };
}

// A format that libsndfile writes, and how close its decoded values stay.
struct TFormat {
    std::string Ending;
    int Format;
    // The largest error a test accepts on an amplitude. The lossless formats get 1, for rounding
    // and resampling; the lossy ones get 3, for what the coder changes as well.
    int Tolerance; // value steps
    // Chooses the formats that LosslessFiles runs on, and whether the tail of a kick must be
    // exactly 64 or may be one step off.
    bool Lossless;
    int Rate = 0;  // the rate it needs, if it needs one
};

// The order matters: later tests pick entries by index (0 WAV, 1 AIFF, 2 FLAC, 3 Ogg Vorbis, 5
// MP3), and Wav is a copy of the first. Add new formats at the end, or change those indices too.
const std::vector<TFormat> Formats = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, true},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, true},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 3, false},
    {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 3, false, 48000},
    {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 3, false},
};

// GoogleTest finds this by argument lookup and prints ".wav" for a parameter instead of a dump of
// the struct's bytes.
void PrintTo(const TFormat& Format, std::ostream* Out)
{
    *Out << Format.Ending;
}

// Writes Sound to Path, replacing a file already there, and throws when libsndfile cannot open it
// or takes fewer frames than it was given. Sound is taken by value because its rate may be changed
// here without touching the caller's.
void WriteSound(const std::string& Path, const TFormat& Format, TSound Sound)
{
    // Opus gets 48000 Hz even when the sound says 44100. The length is kept in seconds, so 0.5 s
    // becomes 24000 frames instead of 22050 and sounds the same.
    if (Format.Rate != 0)
        Sound.Rate = Format.Rate;
    SF_INFO Info{};
    Info.samplerate = Sound.Rate;
    Info.channels = static_cast<int>(Sound.Channels.size());
    Info.format = Format.Format;
    SNDFILE* File = sf_open(Path.c_str(), SFM_WRITE, &Info);
    // A failed open leaves no handle to ask, so the reason is fetched with a null one.
    if (File == nullptr)
        throw std::runtime_error("cannot write " + Path + ": " + sf_strerror(nullptr));
    // Rounded, not truncated: a length such as 44.0 / 44100 s, multiplied by the rate again, may
    // come out just under 44 and would lose its last frame.
    const auto Frames = static_cast<std::size_t>(std::lround(Sound.Seconds * Sound.Rate));
    std::vector<float> Samples;
    // Frames outside and channels inside give the interleaved order that sf_writef_float reads.
    // That call counts in frames, not in single samples.
    for (std::size_t F = 0; F < Frames; ++F)
        for (const auto& Channel : Sound.Channels)
            Samples.push_back(static_cast<float>(Channel(static_cast<double>(F) / Sound.Rate)));
    const auto Written = sf_writef_float(File, Samples.data(), static_cast<sf_count_t>(Frames));
    // Closed before the count is checked, so that the handle is released even when the next lines
    // throw. Closing also completes the file for the converter, which opens it from another
    // process.
    sf_close(File);
    if (Written != static_cast<sf_count_t>(Frames))
        throw std::runtime_error("cannot write all of " + Path);
}

using TRun = TExit;

// Makes one shell word of Text. Within single quotes the shell takes every character as it is
// except the quote itself, so a quote closes the word, adds an escaped one and opens it again:
// it's becomes 'it'\''s'.
std::string Quoted(const std::string& Text)
{
    std::string Result = "'";
    for (const char C : Text)
        Result += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Result + "'";
}

// The real converter with Args, standard input from Stdin, with the
// environment's variables Env ("NAME=value").
TRun RunConverter(const std::vector<std::string>& Args, const std::string& Stdin = "/dev/null",
                  const std::vector<std::string>& Env = {})
{
    return RunProgram(TINDREL2_CONVERTER, Args, "", TSetup{false, Stdin, Env});
}

// The endings a text lists right after Lead, as ".wav, .wave, ... or
// .mp3", in backticks or not, across lines.
std::vector<std::string> EndingsListed(const std::string& Text, const std::string& Lead)
{
    std::string Flat; // no backticks, every run of blanks one space
    for (const char C : Text)
        if (std::isspace(static_cast<unsigned char>(C)) != 0) {
            if (!Flat.empty() && Flat.back() != ' ')
                Flat += ' ';
        } else if (C != '`') {
            Flat += C;
        }
    std::vector<std::string> Endings;
    const std::size_t Found = Flat.find(Lead);
    if (Found == std::string::npos)
        return Endings;
    const std::string_view Rest = std::string_view(Flat).substr(Found + Lead.size());
    std::size_t At = 0;
    while (At < Rest.size() && Rest[At] == '.') {
        std::size_t End = At + 1;
        while (End < Rest.size() && std::isalnum(static_cast<unsigned char>(Rest[End])) != 0)
            ++End;
        Endings.emplace_back(Rest.substr(At, End - At));
        At = End;
        for (const std::string_view Between : {", or ", ", ", " or "})
            if (Rest.substr(At).starts_with(Between)) {
                At += Between.size();
                break;
            }
    }
    return Endings;
}

struct TEndingsText {
    std::string Where; // a file of the source tree, or "--help"
    std::string Lead;
};

class ListedEndings : public ::testing::TestWithParam<TEndingsText> {};

// The help and the docs list the endings the converter decodes, all of
// them and in order, as its table holds them.
TEST_P(ListedEndings, AreThoseOfTheTableInItsOrder)
{
    std::vector<std::string> Table;
    for (const std::string_view Ending : AudioNameEndings()) {
        Table.emplace_back(Ending);
        EXPECT_TRUE(AudioKindOfName("x" + Table.back()).has_value()) << Ending;
    }
    ASSERT_FALSE(Table.empty());
    const std::string Text = GetParam().Where == "--help" ? RunConverter({"--help"}).Out
                                                          : ReadFile(std::string(TINDREL2_SOURCE_DIR "/") + GetParam().Where);
    EXPECT_EQ(EndingsListed(Text, GetParam().Lead), Table) << GetParam().Where;
}

INSTANTIATE_TEST_SUITE_P(Texts, ListedEndings,
                         ::testing::Values(TEndingsText{"--help", "whose name ends in "},
                                           TEndingsText{"docs/converter.md", "whose name ends in "},
                                           TEndingsText{"docs/preparing-a-sample.md", "by its name: "},
                                           TEndingsText{"packaging/windows/README.txt", "whose name ends in "}),
                         [](const ::testing::TestParamInfo<TEndingsText>& Info) {
                             std::string Name;
                             for (const char C : Info.param.Where)
                                 Name += std::isalnum(static_cast<unsigned char>(C)) != 0 ? C : '_';
                             return Name;
                         });

// A decoder stuck in its reading, which prints on standard error as it
// runs (the stalled libsndfile the tests build): the decoder's words are
// held back, the watch's line is said, and the run ends with status 2,
// nothing written.
TEST(DecoderWatch, AStuckDecodersLineReachesStandardErrorWhatever)
{
    const TTempDir Dir;
    const std::string Audio = Dir / "stuck.wav";
    WriteFile(Audio, std::string("RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xAC\x00\x00"
                                 "\x88\x58\x01\x00\x02\x00\x10\x00" "data\x04\x00\x00\x00\x00\x01\x00\x02",
                                 48));
    const TRun Run = RunConverter({"--prepare", Dir / "stuck.raw", Audio}, "/dev/null",
                                  {"LD_LIBRARY_PATH=" + std::string(TINDREL2_STALLED_SNDFILE_DIR)});
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err, "tindrel2-convert: '" + Audio +
                           "': its decoder gave nothing for 10 s and was stopped; the file cannot be read here\n");
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(ListDir(Dir.Path()), std::vector<std::string>{"stuck.wav"});
}

std::vector<int> ValuesOf(const std::string& Bytes)
{
    std::vector<int> Values;
    for (const char B : Bytes)
        Values.push_back(static_cast<unsigned char>(B) >> 1);
    return Values;
}

// The amplitude, in value steps, of the tone Hz in Values (at Rate) from
// First to Last, by one term of a Fourier sum.
double AmplitudeAt(const std::vector<int>& Values, double Hz, double Rate, std::size_t First, std::size_t Last)
{
    // Needs First < Last <= Values.size(). The 64 of silence is taken off first, or it would add a
    // constant to the tone. The result is doubled at the end because a real sine has half its
    // amplitude at +Hz and half at -Hz.
    std::complex<double> Sum;
    for (std::size_t N = First; N < Last; ++N)
        Sum += static_cast<double>(Values[N] - 64) *
               std::polar(1.0, -2 * std::numbers::pi * Hz * static_cast<double>(N) / Rate);
    return 2 * std::abs(Sum) / static_cast<double>(Last - First);
}

// A test folder with the converter's outputs in "out/", templates in
// "app/" and the audio files at the top.
class AudioFiles : public ::testing::TestWithParam<TFormat> {
protected:
    AudioFiles()
    {
        // The templates are numbered from 1. FApp is already set here, as members are initialized
        // before the constructor's body runs.
        for (int J = 1; J <= 4; ++J)
            WriteTemplate(FApp, J, "Type=91\r\nP0=x\r\nP1=x\r\nP16=15\r\n");
    }

    // The bytes --prepare makes of Sound in this format, with Options.
    std::vector<int> Prepared(const TSound& Sound, const std::vector<std::string>& Options = {})
    {
        // Takes Sound through a file in the current format and through the converter, and returns
        // values, not bytes. The whole run stays in FRun for tests that also look at the printed
        // line.
        const std::string Audio = FDir / ("s" + GetParam().Ending);
        WriteSound(Audio, GetParam(), Sound);
        std::vector<std::string> Args = Options;
        Args.insert(Args.end(), {"--prepare", FDir / "s.raw", Audio});
        FRun = RunConverter(Args);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
        // failed run the test therefore goes on with whatever was read.
        EXPECT_EQ(FRun.Status, 0) << FRun.Err;
        // A complete file must bring no warning, in any format.
        EXPECT_EQ(FRun.Err, "");
        return ValuesOf(ReadFile(FDir / "s.raw"));
    }

    // FDir has to be declared before FApp and FOut, whose initializers make folders within it.
    TTempDir FDir;
    std::string FApp = FDir.SubDir("app");
    std::string FOut = FDir.SubDir("out");
    TRun FRun;
};

TEST_P(AudioFiles, ASineKeepsItsFrequencyAndLevelAfterResampling)
{
    // The gain of 0 dB matters: without the option the peak would be scaled to full, and the level
    // of 0.5 could not be checked.
    const std::vector<int> Values = Prepared({44100, 0.5, {Sine(440, 0.5)}}, {"--gain", "0"});
    ASSERT_NEAR(static_cast<double>(Values.size()), 4000, 2);
    // Away from the ends, where lossy coders and filters settle.
    const std::size_t First = 800;
    // At 8000 Hz, 800 to 3200 is 0.1 s to 0.4 s. That stretch of 0.3 s holds 132 whole periods of
    // 440 Hz, so its ends add no error to the sum.
    const std::size_t Last = 3200;
    double BestHz = 0;
    double Best = 0;
    // Tries each whole frequency and keeps the strongest. A wrong rate would move the peak: 44100
    // Hz taken for 48000 Hz would put the tone near 479 Hz, still within the range searched.
    for (double Hz = 400; Hz <= 480; Hz += 1) {
        const double A = AmplitudeAt(Values, Hz, 8000, First, Last);
        if (A > Best) {
            Best = A;
            BestHz = Hz;
        }
    }
    EXPECT_EQ(BestHz, 440);
    // An amplitude of 0.5 is 0.5 x 64 = 32 value steps.
    EXPECT_NEAR(Best, 32, GetParam().Tolerance);
    int Highest = 0;
    for (std::size_t N = First; N < Last; ++N)
        Highest = std::max(Highest, std::abs(Values[N] - 64));
    // The sum above sees only the tone itself. The highest single value shows noise or distortion
    // added at other frequencies, which would push it beyond 32.
    EXPECT_NEAR(Highest, 32, GetParam().Tolerance);
}

TEST_P(AudioFiles, StereoIsMixedToTheMeanOfItsChannels)
{
    const std::vector<int> Values = Prepared({44100, 0.5, {Sine(300, 0.8), Sine(500, 0.4)}}, {"--gain", "0"});
    // AmplitudeAt reads up to index 3199 without a check of its own, so a shorter result must stop
    // the test here.
    ASSERT_GE(Values.size(), 3200U);
    // 0.1 s to 0.4 s: whole periods of both tones.
    EXPECT_NEAR(AmplitudeAt(Values, 300, 8000, 800, 3200), 0.4 * 64, GetParam().Tolerance);
    // Each tone is in one channel only, so the mean halves it: 0.8 gives 0.4 or 25.6 steps, and
    // 0.4 gives 0.2 or 12.8 steps. Taking one channel, or adding the two, would fail one of these
    // checks.
    EXPECT_NEAR(AmplitudeAt(Values, 500, 8000, 800, 3200), 0.2 * 64, GetParam().Tolerance);
}

// No gain is given, so this is the default scaling to full with a peak that cannot be scaled. The
// line has to say "silent" in place of a scaling, and every value has to be 64.
TEST_P(AudioFiles, SilenceStaysAt64)
{
    const std::vector<int> Values = Prepared({44100, 0.25, {Silence(), Silence()}});
    ASSERT_NEAR(static_cast<double>(Values.size()), 2000, 2);
    EXPECT_EQ(std::count(Values.begin(), Values.end(), 64), static_cast<long>(Values.size()));
    EXPECT_NE(FRun.Out.find(", silent; "), std::string::npos) << FRun.Out;
}

TEST_P(AudioFiles, AKickIsScaledToFullAndDiesAwayToSilence)
{
    const std::vector<int> Values = Prepared({44100, 0.6, {Kick(), Kick()}});
    ASSERT_NEAR(static_cast<double>(Values.size()), 4800, 2);
    // Since the tone dies away, its two sides have different peaks. Scaling brings the larger to
    // full, so only one of 0 and 127 can be expected.
    const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
    // The peak reaches full scale on one side.
    EXPECT_TRUE(*Low == 0 || *High == 127) << *Low << " " << *High;
    // The last 0.1 s: the tone is 140 dB down.
    for (std::size_t N = 4000; N < Values.size(); ++N)
        ASSERT_NEAR(Values[N], 64, GetParam().Lossless ? 0 : 1) << "at " << N;
    EXPECT_NE(FRun.Out.find(" scaled to full; "), std::string::npos) << FRun.Out;
}

// Only the converter runs twice; the audio file is not written anew, so both runs read the same
// input. The output goes to another name, so the second result cannot be the first one left lying.
TEST_P(AudioFiles, TheSameFileGivesTheSameBytesOnEveryRun)
{
    const std::vector<int> First = Prepared({44100, 0.5, {Kick(), Sine(300, 0.3)}});
    ASSERT_FALSE(First.empty());
    const std::string Audio = FDir / ("s" + GetParam().Ending);
    const TRun Again = RunConverter({"--prepare", FDir / "again.raw", Audio});
    ASSERT_EQ(Again.Status, 0) << Again.Err;
    EXPECT_EQ(ValuesOf(ReadFile(FDir / "again.raw")), First);
}

TEST_P(AudioFiles, AFileCutAtHalfIsUsedWithAWarning)
{
    // 10 s: an Ogg file's headers alone are a few kB.
    (void)Prepared({44100, 10.0, {Sine(300, 0.5)}});
    // The raw file of the whole sound has to go, or the length checks at the end could read it if
    // the second run wrote nothing.
    std::filesystem::remove(FDir / "s.raw");
    const std::string Audio = FDir / ("s" + GetParam().Ending);
    const std::string Whole = ReadFile(Audio);
    // Only the end is cut off. The header, where there is one, still states 10 s, which is how the
    // converter can tell that audio is missing.
    WriteFile(Audio, Whole.substr(0, Whole.size() / 2));
    const TRun Run = RunConverter({"--prepare", FDir / "s.raw", Audio});
    // A cut file is a warning and not an error: the status is 0, the message goes to standard
    // error, and the output is written.
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const std::string Said = "tindrel2-convert: '" + Audio + "' is cut short: ";
    EXPECT_EQ(Run.Err.substr(0, Said.size()), Said) << Run.Err;
    EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
    // An Ogg stream states no length: its last page is missing.
    const bool Ogg = GetParam().Ending == ".ogg" || GetParam().Ending == ".opus";
    EXPECT_NE(Run.Err.find(Ogg ? ": its end is missing, " : ": its header says 10.00 s, "), std::string::npos)
        << Run.Err;
    // What was there, about half (less of a lossy coder's, whose first
    // pages are mostly headers), is used.
    const std::vector<int> Values = ValuesOf(ReadFile(FDir / "s.raw"));
    EXPECT_GT(Values.size(), 80000U / 4);
    // The whole sound would be 10 s x 8000 = 80000 values. Between 20000 and 48000 are accepted:
    // half is 40000, with more room below than above.
    EXPECT_LT(Values.size(), 80000U * 6 / 10);
}

// Lossless formats only: a lossy coder does not keep a square wave's corners.
class LosslessFiles : public AudioFiles {};

TEST_P(LosslessFiles, FullScaleGives0And127)
{
    // At 8000 Hz, so that nothing is resampled: +1, -1 and 0 in turns.
    const auto Square = [](double T) {
        // Gets the frame number back from the time. It is rounded because F / 8000 x 8000 may fall
        // just below F, and truncation would then repeat the step before.
        const long Step = std::lround(T * 8000) % 3;
        return Step == 0 ? 1.0 : Step == 1 ? -1.0 : 0.0;
    };
    // With 0 dB the samples reach the value rule as they were written, so the highest and lowest
    // 16-bit samples must give exactly 127 and 0.
    const std::vector<int> Values = Prepared({8000, 0.1, {Square}}, {"--gain", "0"});
    ASSERT_EQ(Values.size(), 800U);
    for (std::size_t N = 0; N < Values.size(); ++N)
        ASSERT_EQ(Values[N], (N % 3 == 0 ? 127 : N % 3 == 1 ? 0 : 64)) << "at " << N;
}

TEST_P(AudioFiles, ABrokenHeaderIsRefusedAndNothingIsWritten)
{
    const std::string Audio = FDir / ("s" + GetParam().Ending);
    WriteSound(Audio, GetParam(), {44100, 0.2, {Sine(440, 0.5)}});
    std::string Bytes = ReadFile(Audio);
    // Replaces the first 16 bytes by as many x, so the length and all that follows stay as they
    // were while the mark that names the format is gone.
    Bytes.replace(0, 16, 16, 'x');
    WriteFile(Audio, Bytes);
    // The refusal has to be the same whether the converter was to write a raw file or to fill
    // templates.
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--prepare", FDir / "s.raw", Audio},
          std::vector<std::string>{"--templates", FApp, Audio, FOut + "x"}}) {
        const TRun Run = RunConverter(Args);
        EXPECT_EQ(Run.Status, 2);
        // rfind with position 0 looks at the start only, so 0 means that the message begins this
        // way. The optional can be dereferenced because each ending in Formats is one that
        // AudioKindOfName knows.
        EXPECT_EQ(Run.Err.rfind("tindrel2-convert: " + NotOfKind(Audio, *AudioKindOfName(Audio)), 0), 0U) << Run.Err;
        EXPECT_EQ(Run.Out, "");
    }
    EXPECT_FALSE(Exists(FDir / "s.raw"));
    EXPECT_TRUE(ListDir(FOut).empty());
}

std::string FormatName(const ::testing::TestParamInfo<TFormat>& Info)
{
    // Drops the dot, since a test name may not contain one. The names come out as
    // Formats/AudioFiles.SilenceStaysAt64/wav.
    return Info.param.Ending.substr(1);
}

// Filters Formats by its Lossless flag, so that a new lossless entry there joins the square wave
// test by itself.
std::vector<TFormat> LosslessFormats()
{
    std::vector<TFormat> Lossless;
    std::copy_if(Formats.begin(), Formats.end(), std::back_inserter(Lossless),
                 [](const TFormat& F) { return F.Lossless; });
    return Lossless;
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFiles, ::testing::ValuesIn(Formats), FormatName);
// LosslessFiles inherits the fixture of AudioFiles but not its tests, so here only its own TEST_P
// runs, once for each lossless format.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessFiles, ::testing::ValuesIn(LosslessFormats()), FormatName);

// ---- The converter's behaviour with audio and raw samples ----

const TFormat Wav = Formats.front();

// A folder with templates in "app/" and outputs in "out/".
class AudioRun : public ::testing::Test {
protected:
    AudioRun()
    {
        for (int J = 1; J <= 4; ++J)
            WriteTemplate(FApp, J, "Type=91\r\nP0=x\r\nP1=x\r\nP16=15\r\n");
    }

    // The outputs in Dir, each "name: content", and then the folder emptied.
    static std::vector<std::string> TakeOutputs(const std::string& Dir)
    {
        // The contents are read before the files are removed. Dir has to end in a slash, as the
        // names are simply appended to it. Emptying the folder keeps one run's outputs from
        // passing for the next one's.
        std::vector<std::string> Outputs = Contents(Dir);
        for (const std::string& Name : ListDir(Dir))
            std::filesystem::remove(Dir + Name);
        return Outputs;
    }

    TTempDir FDir;
    std::string FApp = FDir.SubDir("app");
    std::string FOut = FDir.SubDir("out");
};

// "@" in a case stands for the test folder.
std::string At(const std::string& Text, const std::string& Dir)
{
    // With a folder of "/tmp/a/", "@s.wav" becomes "/tmp/a/s.wav". The slash has to come from Dir,
    // and text without "@" is returned unchanged.
    std::string Result;
    for (const char C : Text)
        Result += C == '@' ? Dir : std::string(1, C);
    return Result;
}

TEST_F(AudioRun, TheLineSaysWhatWasReadAndMade)
{
    // The example templates: 1920 values.
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, ReadFile(TemplatePath(TINDREL2_EXAMPLE_TEMPLATES, J)));
    // Both channels are the same, so their mean keeps the peak of 0.5, which is 20 log10(0.5) =
    // -6.0 dBFS. The 0.25 of the short file is -12.0 dBFS.
    WriteSound(FDir / "kick.wav", Wav, {44100, 1.5, {Sine(250, 0.5), Sine(250, 0.5)}});
    WriteSound(FDir / "short.wav", Wav, {22050, 0.1, {Sine(440, 0.25)}});
    struct TLineCase {
        std::vector<std::string> Args;
        std::string Line;
    };
    // Twice the rate halves the time the templates hold, 0.116 s against 0.233 s. The short file
    // runs out before they are full, so its line says "all". For --prepare, 1.5 s x 8000 gives the
    // 12000 bytes.
    const std::vector<TLineCase> Cases = {
        {{"kick.wav", "out/k"},
         "kick.wav: 1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -6.0 dBFS scaled to full; "
         "the templates take the first 0.233 s"},
        {{"short.wav", "out/k"},
         "short.wav: 0.10 s, 22050 Hz, 1 channel -> 8000 Hz mono, peak -12.0 dBFS scaled to full; "
         "the templates take all 0.100 s"},
        {{"--rate", "16000", "--start", "0.5", "kick.wav", "out/k"},
         "kick.wav: 1.50 s, 44100 Hz, 2 channels -> 16000 Hz mono from 0.500 s, peak -6.0 dBFS scaled to full; "
         "the templates take the first 0.116 s"},
        {{"--gain=-3", "kick.wav", "out/k"},
         "kick.wav: 1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -6.0 dBFS, gain -3.0 dB; "
         "the templates take the first 0.233 s"},
        {{"--prepare", "k.raw", "kick.wav"},
         "kick.wav: 1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -6.0 dBFS scaled to full; 12000 bytes to k.raw"},
    };
    // The cases use names relative to the test folder, because the line repeats the name as it was
    // given and could not be compared as fixed text otherwise.
    const TCwdGuard Cwd(FDir.Path());
    for (const TLineCase& Case : Cases) {
        std::vector<std::string> Args = {"--templates", FApp};
        Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
        const TRun Run = RunConverter(Args);
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        // Only the first line is compared; a run that fills templates may print its messages after
        // it.
        EXPECT_EQ(Run.Out.substr(0, Run.Out.find('\n')), Case.Line);
    }
}

TEST_F(AudioRun, AFileOfAnotherKindThanItsNameIsDecodedAndTheLineSaysWhatItHolds)
{
    struct TKindCase {
        std::string Name;
        std::size_t Format; // in Formats
        std::string Holds;  // in the line; empty when the name says it
    };
    // Vorbis audio in "o.opus" gets no remark: both endings count as the same kind, Ogg, so the
    // name is not wrong.
    for (const TKindCase& Case : {TKindCase{"f.wav", 2, "FLAC"}, TKindCase{"a.wav", 1, "AIFF"},
                                  TKindCase{"w.mp3", 0, "WAV"}, TKindCase{"w.flac", 0, "WAV"},
                                  TKindCase{"m.ogg", 5, "MP3"}, TKindCase{"o.mp3", 3, "Ogg"},
                                  TKindCase{"o.opus", 3, ""}}) {
        const TFormat& Format = Formats[Case.Format];
        WriteSound(FDir / Case.Name, Format, {44100, 0.2, {Kick()}});
        // The same sound in the same format under a fitting name. The bytes made from the two
        // files must match, which shows that the wrong ending changes the line and not the
        // decoding.
        WriteSound(FDir / ("right" + Format.Ending), Format, {44100, 0.2, {Kick()}});
        const TRun Run = RunConverter({"--prepare", FDir / "a.raw", FDir / Case.Name});
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Err, "");
        const std::string Line = FDir / Case.Name + (Case.Holds.empty() ? "" : " (" + Case.Holds + " audio)") + ": ";
        EXPECT_EQ(Run.Out.substr(0, Line.size()), Line) << Run.Out;
        ASSERT_EQ(RunConverter({"--prepare", FDir / "b.raw", FDir / ("right" + Format.Ending)}).Status, 0);
        EXPECT_EQ(ReadFile(FDir / "a.raw"), ReadFile(FDir / "b.raw")) << Case.Name;
    }
}

TEST_F(AudioRun, DitherAtMinus90DbfsIsSilenceAtTheRateAndNot)
{
    // +-1 and 2 steps of 16-bit audio, as dither leaves of silence.
    std::vector<std::function<double(double)>> Dither = {[](double T) {
        // 7919 leaves 4 when divided by 5, so at 44100 Hz the samples run -2, 2, 1, 0, -1 and
        // repeat. At 8000 Hz the frame numbers are skipped through, but the samples stay within
        // the same two steps.
        const long N = std::lround(T * 44100);
        return static_cast<double>((N * 7919 % 5) - 2) / 32768;
    }};
    WriteSound(FDir / "d44.wav", Wav, {44100, 0.5, Dither});
    WriteSound(FDir / "d8.wav", Wav, {8000, 0.5, Dither});
    // Two cases keep the file's own rate or go down to the default of 8000 Hz, and two go up, to
    // 44100 and 48000 Hz. A peak this small must count as silence in each; scaled to full, it
    // would become loud noise.
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"@d8.wav"}, {"@d44.wav"}, {"--rate", "44100", "@d8.wav"}, {"--rate", "48000", "@d44.wav"}}) {
        std::vector<std::string> Full = {"--prepare", FDir / "d.raw"};
        for (const std::string& A : Args)
            Full.push_back(At(A, FDir.Path()));
        const TRun Run = RunConverter(Full);
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_NE(Run.Out.find(", silent; "), std::string::npos) << Run.Out;
        const std::vector<int> Values = ValuesOf(ReadFile(FDir / "d.raw"));
        EXPECT_EQ(std::count(Values.begin(), Values.end(), 64), static_cast<long>(Values.size())) << Run.Out;
    }
}

TEST_F(AudioRun, EverySampleUpToTheLastReachesTheBytes)
{
    // A tone in the last 1 ms of 2 s of silence, and files of a few samples.
    const auto Burst = [](double T) { return T >= 1.999 ? 0.5 * std::sin(2 * std::numbers::pi * 1000 * T) : 0.0; };
    // The last 1 ms is about 44 samples at 44100 Hz and 8 values at 8000 Hz.
    WriteSound(FDir / "burst.wav", Wav, {44100, 2.0, {Burst}});
    const TRun Run = RunConverter({"--prepare", FDir / "b.raw", FDir / "burst.wav"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const std::vector<int> Values = ValuesOf(ReadFile(FDir / "b.raw"));
    ASSERT_EQ(Values.size(), 16000U);
    // The burst swings 32 steps before scaling. If the resampler's last samples were dropped or
    // filled with silence, the final eight values would stay near 64 and too few would be more
    // than 8 steps away.
    EXPECT_GT(std::count_if(Values.end() - 8, Values.end(), [](int V) { return std::abs(V - 64) > 8; }), 2);
    struct TTiny {
        int Rate;
        double Seconds;
        std::vector<std::string> Options;
        std::size_t Bytes;
        std::string Length;
    };
    // The byte count is the length times the output rate, rounded to the nearest: 44 frames give
    // 7.98 and so 8, 94 give 17.05 and so 17, and 10 frames taken from 8000 to 44100 Hz give 55.1
    // and so 55.
    for (const TTiny& Case : {TTiny{44100, 44.0 / 44100, {}, 8, "1.00 ms"}, TTiny{44100, 94.0 / 44100, {}, 17, "2.13 ms"},
                              TTiny{8000, 1.0 / 8000, {"--rate", "8000"}, 1, "0.12 ms"},
                              TTiny{8000, 10.0 / 8000, {"--rate", "44100"}, 55, "1.25 ms"}}) {
        WriteSound(FDir / "tiny.wav", Wav, {Case.Rate, Case.Seconds, {Sine(300, 0.5)}});
        std::vector<std::string> Args = Case.Options;
        Args.insert(Args.end(), {"--prepare", FDir / "t.raw", FDir / "tiny.wav"});
        const TRun Tiny = RunConverter(Args);
        ASSERT_EQ(Tiny.Status, 0) << Tiny.Err;
        EXPECT_EQ(ReadFile(FDir / "t.raw").size(), Case.Bytes) << Tiny.Out;
        // Lengths this short are stated in ms with two decimals: 44 frames are 0.998 ms, printed
        // as 1.00, and one frame at 8000 Hz is 0.125 ms, printed as 0.12.
        EXPECT_EQ(Tiny.Out.rfind(FDir / "tiny.wav: " + Case.Length + ", ", 0), 0U) << Tiny.Out;
    }
}

// LAME (libsndfile's encoder) and ffmpeg state the encoder's delay and
// padding in the MP3's first frame, each in its own words; the decoder
// trims them, so a click lands where it is in the WAV.
TEST_F(AudioRun, AnMp3IsTrimmedOfItsEncoderDelay)
{
    // A pulse 1 ms wide around 0.25 s and silence elsewhere, so its place in the result shows any
    // shift.
    const auto Click = [](double T) { return std::fabs(T - 0.25) < 0.0005 ? 0.9 : 0.0; };
    WriteSound(FDir / "c.wav", Wav, {44100, 0.5, {Click}});
    WriteSound(FDir / "c.mp3", Formats[5], {44100, 0.5, {Click}});
    const std::string Ffmpeg = "ffmpeg -loglevel error -i " + Quoted(FDir / "c.wav") +
                               " -c:a libmp3lame -b:a 128k " + Quoted(FDir / "ffmpeg.mp3");
    // Needs the ffmpeg program with its libmp3lame encoder on the path. Without it the test fails
    // here; it is not skipped.
    ASSERT_EQ(std::system(Ffmpeg.c_str()), 0);
    std::vector<std::vector<int>> Made;
    for (const char* Name : {"c.wav", "c.mp3", "ffmpeg.mp3"}) {
        const TRun Run = RunConverter({"--prepare", FDir / "c.raw", FDir / Name});
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Err, "");
        Made.push_back(ValuesOf(ReadFile(FDir / "c.raw")));
    }
    // The index of the value farthest from 64 on either side, the first one if several are equally
    // far.
    const auto Loudest = [](const std::vector<int>& V) {
        return std::max_element(V.begin(), V.end(), [](int A, int B) { return std::abs(A - 64) < std::abs(B - 64); }) -
               V.begin();
    };
    // 0.25 s x 8000 is index 2000. The pulse reaches 0.5 ms to each side, which is 4 values, and
    // its loudest may be anywhere in it.
    EXPECT_NEAR(static_cast<double>(Loudest(Made[0])), 2000, 4);
    for (std::size_t M = 1; M < Made.size(); ++M) {
        EXPECT_NEAR(static_cast<double>(Made[M].size()), static_cast<double>(Made[0].size()), 2) << M;
        // A single MP3 frame of 1152 samples left at the start would move the click by about 209
        // values, so a tolerance of 1 leaves no room for untrimmed delay. The lengths above would
        // show padding left at the end.
        EXPECT_NEAR(static_cast<double>(Loudest(Made[M])), static_cast<double>(Loudest(Made[0])), 1) << M;
    }
}

// A VBR MP3 without a Xing header: its first frame says nothing of its
// length, which only decoding it to its last frame tells.
TEST_F(AudioRun, AVbrMp3WithoutAXingHeaderIsReadToItsEnd)
{
    const std::string Make = "sox -n -r 44100 -c 2 -b 16 " + Quoted(FDir / "v.wav") +
                             " synth 1 whitenoise vol 0.5 : synth 9 sine 440 vol 0.5 && lame --quiet -V 5 -t " +
                             Quoted(FDir / "v.wav") + " " + Quoted(FDir / "v.mp3");
    ASSERT_EQ(std::system(Make.c_str()), 0);
    const TRun Run = RunConverter({"--prepare", FDir / "v.raw", FDir / "v.mp3"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    // 10 s, and the encoder's delay and padding, which no tag states: two
    // frames at most.
    const std::vector<int> Values = ValuesOf(ReadFile(FDir / "v.raw"));
    EXPECT_GE(Values.size(), 80000U);
    EXPECT_LE(Values.size(), 80000U + 2 * 1152 * 8000 / 44100 + 1);
    EXPECT_NE(Run.Out.find(": 10.0"), std::string::npos) << Run.Out;
    // The tone is there to the last half second.
    ASSERT_GT(Values.size(), 80000U);
    EXPECT_GT(AmplitudeAt(Values, 440, 8000, 76000, 79600), 20);
}

TEST_F(AudioRun, AGainThatClipsSaysSoInOneLine)
{
    // Written at the output rate, so nothing is resampled and the clipped samples can be counted
    // from the formula.
    WriteSound(FDir / "s.wav", Wav, {8000, 0.5, {Sine(100, 0.5)}});
    const TRun Clipping = RunConverter({"--gain", "12", "--prepare", FDir / "s.raw", FDir / "s.wav"});
    EXPECT_EQ(Clipping.Status, 0);
    // The second and last line: "NAME: --gain +12.0 dB clips N of 4000 samples".
    const std::string Start = FDir / "s.wav" + ": --gain +12.0 dB clips ";
    // If there is only one line, find gives npos and adding 1 wraps to 0. The comparison then
    // meets the first line, which does not begin with Start, and the test stops.
    const std::size_t Second = Clipping.Out.find('\n') + 1;
    ASSERT_EQ(Clipping.Out.compare(Second, Start.size(), Start), 0) << Clipping.Out;
    ASSERT_TRUE(Clipping.Out.ends_with(" of 4000 samples\n")) << Clipping.Out;
    const std::size_t From = Second + Start.size();
    const std::string Count = Clipping.Out.substr(From, Clipping.Out.find(' ', From) - From);
    // 0.5 x 4 clips where |sin| > 1/2, about two thirds of the samples.
    long Beyond = 0;
    // 100 Hz at 8000 Hz is 80 samples a period, of which 54 lie beyond full scale, so 50 periods
    // make 2700. The exact gain of 12 dB is 3.98 rather than 4; the tolerance below allows for
    // such differences.
    for (int N = 0; N < 4000; ++N)
        Beyond += std::fabs(2 * std::sin(2 * std::numbers::pi * 100 * N / 8000)) > 1 ? 1 : 0;
    EXPECT_NEAR(std::stod(Count), static_cast<double>(Beyond), 4);
    const std::vector<int> Values = ValuesOf(ReadFile(FDir / "s.raw"));
    EXPECT_EQ(*std::min_element(Values.begin(), Values.end()), 0);
    EXPECT_EQ(*std::max_element(Values.begin(), Values.end()), 127);

    // 6 dB is a factor of 1.995, which takes the peak of 0.5 to 0.998. That is just inside full
    // scale, so the line about clipping must not appear.
    const TRun Quiet = RunConverter({"--gain", "6", "--prepare", FDir / "s.raw", FDir / "s.wav"});
    EXPECT_EQ(std::count(Quiet.Out.begin(), Quiet.Out.end(), '\n'), 1) << Quiet.Out;
}

TEST_F(AudioRun, TheRateAndTheStartGiveTheBytesOfThatStretch)
{
    // Silence for 0.5 s, then a tone.
    const auto Late = [](double T) { return T < 0.5 ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * 200 * T); };
    WriteSound(FDir / "s.wav", Wav, {44100, 1.0, {Late}});
    struct TStretch {
        std::vector<std::string> Options;
        // A double, because 0.25 s at 22050 Hz is 5512.5 values; the tolerance of 1 accepts either
        // neighbour.
        double Bytes;
        bool StartsSilent;
    };
    for (const TStretch& Case : {TStretch{{}, 8000, true}, TStretch{{"--rate", "1000"}, 1000, true},
                                 TStretch{{"--rate", "48000"}, 48000, true},
                                 TStretch{{"--start", "0.5"}, 4000, false},
                                 TStretch{{"--start", "0.75", "--rate", "22050"}, 5512.5, false}}) {
        std::vector<std::string> Args = Case.Options;
        Args.insert(Args.end(), {"--prepare", FDir / "s.raw", FDir / "s.wav"});
        ASSERT_EQ(RunConverter(Args).Status, 0);
        const std::vector<int> Values = ValuesOf(ReadFile(FDir / "s.raw"));
        EXPECT_NEAR(static_cast<double>(Values.size()), Case.Bytes, 1);
        // Looks at the first quarter of the values. From the file's start that is 0 s to 0.25 s,
        // all silence; with a start of 0.5 s or later it lies in the tone. Single values of 64
        // occur there too, where the tone crosses zero, so the test is whether all are 64.
        const auto Quiet = std::count(Values.begin(), Values.begin() + static_cast<long>(Values.size() / 4), 64);
        EXPECT_EQ(Quiet == static_cast<long>(Values.size() / 4), Case.StartsSilent) << Case.Bytes;
    }
}

// More bytes than the converter holds (4 Mi samples): the file is read a
// second time for them, and they are the same as if they were held.
TEST_F(AudioRun, ALongFileGivesAllItsBytesReadTwice)
{
    // 90 s at 48000 Hz, made at its own rate: 4.32 M bytes, the value of
    // each sample as it is.
    const auto Ramp = [](double T) { return static_cast<double>(std::lround(T * 48000) % 128 - 64) / 64.0; };
    WriteSound(FDir / "long.wav", Wav, {48000, 90.0, {Ramp}});
    WriteSound(FDir / "short.wav", Wav, {48000, 1.0, {Ramp}});
    for (const std::vector<std::string>& Options : {std::vector<std::string>{"--gain", "0"}, {}}) {
        std::vector<std::string> Args = Options;
        Args.insert(Args.end(), {"--rate", "48000", "--prepare", FDir / "long.raw", FDir / "long.wav"});
        const TRun Run = RunConverter(Args);
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Err, "");
        EXPECT_NE(Run.Out.find("; 4320000 bytes to "), std::string::npos) << Run.Out;
        Args.back() = FDir / "short.wav";
        Args[Args.size() - 2] = FDir / "short.raw";
        ASSERT_EQ(RunConverter(Args).Status, 0);
        const std::string Long = ReadFile(FDir / "long.raw");
        const std::string Short = ReadFile(FDir / "short.raw");
        ASSERT_EQ(Long.size(), 4320000U);
        ASSERT_EQ(Short.size(), 48000U);
        for (std::size_t At = 0; At < Long.size(); At += Short.size())
            ASSERT_EQ(Long.compare(At, Short.size(), Short), 0) << "at " << At;
    }
}

// The same bytes, by each way of reading them, against the engine itself.
TEST_F(AudioRun, RawReadingGivesTodaysOutputsByteForByte)
{
    std::string Noise;
    // 37 is odd, so any 256 bytes in a row hold every byte value once. Reading that altered some
    // bytes, such as line ends or zeros, would show.
    for (int I = 0; I < 2100; ++I)
        Noise += static_cast<char>((I * 37 + 11) % 256);
    WriteFile(FDir / "noise.bin", Noise);
    // Calls the engine in this process, without the command line. Its messages and files are what
    // each run below has to reproduce. Output names are part of the comparison, so the runs use
    // the same "e".
    const std::vector<std::string> Messages = Convert(FApp, FDir / "noise.bin", FOut + "e");
    const std::vector<std::string> Today = TakeOutputs(FOut);
    ASSERT_EQ(Today.size(), 4U);
    std::string Said;
    for (const std::string& M : Messages)
        Said += M + "\n";
    // Makes sure that the noise is long enough to bring the truncation message, so that the
    // comparison of messages covers it.
    ASSERT_NE(Said.find(MsgTruncating), std::string::npos);

    // The same bytes under names that would be decoded as audio and names that would not. They are
    // no valid audio, so a run that tried to decode them would fail.
    for (const char* Name : {"noise.wav", "NOISE.FLAC", "noise.raw", "noise.wav.raw"})
        WriteFile(FDir / Name, Noise);
    struct TRawCase {
        std::vector<std::string> Args;
        std::string Stdin = "/dev/null";
    };
    // --raw has to work before and after the name. The last case reads standard input, where "-"
    // gives no ending to go by.
    for (const TRawCase& Case : {TRawCase{{"--raw", "@noise.wav"}}, TRawCase{{"@NOISE.FLAC", "--raw"}},
                                 TRawCase{{"@noise.raw"}}, TRawCase{{"@noise.wav.raw"}},
                                 TRawCase{{"-"}, FDir / "noise.wav"}}) {
        std::vector<std::string> Args = {"--templates", FApp};
        for (const std::string& A : Case.Args)
            Args.push_back(At(A, FDir.Path()));
        Args.push_back(FOut + "e");
        const TRun Run = RunConverter(Args, Case.Stdin);
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Out, Said) << Case.Args.front();
        // Taking the outputs also empties the folder, so each case is judged by what it wrote
        // itself.
        EXPECT_EQ(TakeOutputs(FOut), Today) << Case.Args.front();
    }
}

TEST_F(AudioRun, AnAudioRunIsTheRunOnItsPreparedBytes)
{
    WriteSound(FDir / "long.wav", Wav, {44100, 0.5, {Kick(), Sine(300, 0.2)}});
    WriteSound(FDir / "short.aiff", Formats[1], {44100, 0.1, {Kick()}});
    for (const std::string Name : {"long.wav", "short.aiff"}) {
        ASSERT_EQ(RunConverter({"--prepare", FDir / "p.raw", FDir / Name}).Status, 0);
        const TRun Raw = RunConverter({"--templates", FApp, FDir / "p.raw", FOut + "x"});
        ASSERT_EQ(Raw.Status, 0);
        const std::vector<std::string> Expected = TakeOutputs(FOut);
        const TRun Audio = RunConverter({"--templates", FApp, FDir / Name, FOut + "x"});
        EXPECT_EQ(Audio.Status, 0) << Audio.Err;
        // The warnings of the engine's own run of the bytes, what the line
        // said of them left out: no row here depends on a warning's rules.
        const TTempDir Own;
        std::string Warned;
        for (const std::string& Warning :
             WarningsAfterRun(ProcessSampleIn(FApp, FDir / "p.raw", Own / "run", [](const std::string&) {}),
                              FDir / Name, FOut + "x", true, FApp))
            Warned += "tindrel2-convert: " + Warning + "\n";
        EXPECT_EQ(Audio.Err, Warned);
        // The line, then the raw run's messages; message 3 only for the long one.
        EXPECT_EQ(Audio.Out.substr(Audio.Out.find('\n') + 1), Raw.Out);
        EXPECT_EQ(Raw.Out.find(MsgTruncating) != std::string::npos, Name == "long.wav") << Raw.Out;
        // These templates take 8 values: 0.001 s of either.
        EXPECT_NE(Audio.Out.find("; the templates take the first 0.001 s\n"), std::string::npos) << Audio.Out;
        EXPECT_EQ(TakeOutputs(FOut), Expected);
    }
}

// The templates are read once, before the audio line: a run held at its
// turn after the line fills from that read, so that templates replaced
// meanwhile change neither what the line says they take nor the outputs.
TEST_F(AudioRun, TheLineAndTheOutputsComeFromOneReadOfTheTemplates)
{
    WriteSound(FDir / "long.wav", Wav, {44100, 0.5, {Kick(), Sine(300, 0.2)}});
    ASSERT_EQ(RunConverter({"--prepare", FDir / "p.raw", FDir / "long.wav"}).Status, 0);
    ASSERT_EQ(RunConverter({"--templates", FApp, FDir / "p.raw", FOut + "x"}).Status, 0);
    const std::vector<std::string> Expected = TakeOutputs(FOut);

    const TTempDir Logs;
    std::optional<TDirectoryLock> Turn(std::in_place, FApp);
    TProgram Audio(TINDREL2_CONVERTER, {"--templates", FApp, FDir / "long.wav", FOut + "x"}, "",
                   TSetup{false, "/dev/null", {}, 0, 0, Logs / "out", Logs / "err"});
    // Held: the line is out and the run tells what it waits for.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!Exists(Logs / "err") || ReadFile(Logs / "err").empty()) && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(ReadFile(Logs / "err").empty()) << "the run did not wait for its turn";
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(FApp, J, "Type=91\r\nP0=x\r\nP1=x\r\nP2=x\r\nP3=x\r\nQ=new\r\nP16=15\r\n");
    Turn.reset();
    const TExit Run = Audio.Wait();

    EXPECT_EQ(Run.Status, 0) << Run.Err;
    // These templates took 8 values when read: 0.001 s.
    EXPECT_NE(Run.Out.find("; the templates take the first 0.001 s\n"), std::string::npos) << Run.Out;
    EXPECT_EQ(TakeOutputs(FOut), Expected);
}

struct TErrorCase {
    std::string Name;
    // Runs before the folder is first listed, so the files it makes count as having been there. It
    // gets the folder with its slash at the end.
    std::function<void(const std::string& Dir)> Make; // the files, in Dir
    std::vector<std::string> Args;                  // "@" is the folder
    int Status;
    std::string Err; // the start of standard error; "@" is the folder
};

void PrintTo(const TErrorCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

void MakeWav(const std::string& Dir)
{
    // 0.2 s is part of the contract with the cases: StartPastTheEnd starts at exactly that time
    // and expects it in the message.
    WriteSound(Dir + "s.wav", Wav, {44100, 0.2, {Sine(440, 0.5)}});
}

// A WAV header of one channel and no frames; of Tag's coding.
std::string WavHeader(int Tag, int Frames)
{
    // WAV numbers have their low byte first, and U32 puts its low half first in the same way: 36
    // becomes the bytes 36, 0, 0, 0.
    const auto U16 = [](int V) { return std::string{static_cast<char>(V & 255), static_cast<char>(V >> 8 & 255)}; };
    const auto U32 = [&U16](int V) { return U16(V & 0xFFFF) + U16(V >> 16 & 0xFFFF); };
    return "RIFF" + U32(36 + Frames * 2) + "WAVEfmt " + U32(16) + U16(Tag) + U16(1) + U32(8000) + U32(16000) + U16(2) +
           U16(16) + "data" + U32(Frames * 2) + std::string(static_cast<std::size_t>(Frames) * 2, '\x10');
}

// A WAV as WavHeader(1, Frames) with the chunk Id holding Body before its
// data chunk, and no pad byte after an odd Body.
std::string WavWithChunk(const std::string& Id, const std::string& Body, int Frames)
{
    const std::string Plain = WavHeader(1, Frames);
    const auto U32 = [](std::size_t V) {
        std::string Text(4, '\0');
        for (int I = 0; I < 4; ++I)
            Text[static_cast<std::size_t>(I)] = static_cast<char>(V >> (8 * I) & 255);
        return Text;
    };
    // The first 36 bytes are the RIFF header and the format chunk, so the new chunk goes in just
    // before "data". RIFF wants an even start for each chunk: after a Body of 3 bytes a reader
    // skips a pad byte that is not there and lands one byte into "data".
    std::string Bytes = Plain.substr(0, 36) + Id + U32(Body.size()) + Body + Plain.substr(36);
    // The size at offset 4 counts all that follows it, and the inserted chunk has changed that.
    // With "abc" and 100 frames the file has 244 + 11 = 255 bytes, and the field holds 247.
    Bytes.replace(4, 4, U32(Bytes.size() - 8));
    return Bytes;
}

// AudioRun is a plain fixture without a parameter; WithParamInterface adds one, so that TEST_P can
// use the same folders.
class AudioError : public AudioRun, public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(AudioError, NamesTheFileStopsWithItsStatusAndWritesNothing)
{
    const TErrorCase& Case = GetParam();
    Case.Make(FDir.Path());
    // Taken after Make and before the run, so that any file the converter adds or removes shows as
    // a difference. What is inside "out/" does not show in this list and is checked on its own.
    const std::vector<std::string> Before = ListDir(FDir.Path());
    std::vector<std::string> Args = {"--templates", FApp};
    for (const std::string& A : Case.Args)
        Args.push_back(At(A, FDir.Path()));
    const TRun Run = RunConverter(Args);
    EXPECT_EQ(Run.Status, Case.Status);
    // Only the beginning is compared, so a case can leave out the end of a long message.
    const std::string Err = At(Case.Err, FDir.Path());
    EXPECT_EQ(Run.Err.substr(0, Err.size()), Err);
    // An error is one line; wrong arguments end with the pointer to --help.
    if (Case.Status == 2)
        EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
    else
        EXPECT_TRUE(Run.Err.ends_with("\nTry 'tindrel2-convert --help' for more information.\n")) << Run.Err;
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(ListDir(FDir.Path()), Before);
    EXPECT_TRUE(ListDir(FOut).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioError,
    ::testing::Values(
        TErrorCase{"TextNamedWav", [](const std::string& D) { WriteFile(D + "t.wav", "hello\n"); },
                   {"@t.wav", "@out/x"}, 2, "tindrel2-convert: '@t.wav' is not a WAV file"},
        TErrorCase{"OddChunkWithoutItsPadByte",
                   [](const std::string& D) { WriteFile(D + "o.wav", WavWithChunk("LIST", "abc", 100)); },
                   {"@o.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@o.wav' is a damaged WAV file: its chunks do not lead to its audio"},
        TErrorCase{"DataSizeZero",
                   [](const std::string& D) {
                       std::string Bytes = WavHeader(1, 100);
                       Bytes.replace(40, 4, 4, '\0');
                       WriteFile(D + "z.wav", Bytes);
                   },
                   {"--prepare", "@z.raw", "@z.wav"}, 2, "tindrel2-convert: '@z.wav' holds no audio"},
        TErrorCase{"OggCutWithinItsHeaders",
                   [](const std::string& D) {
                       WriteSound(D + "h.ogg", Formats[3], {44100, 0.5, {Kick()}});
                       const std::string Whole = ReadFile(D + "h.ogg");
                       WriteFile(D + "h.ogg", Whole.substr(0, Whole.size() / 2));
                   },
                   {"@h.ogg", "@out/x"}, 2,
                   "tindrel2-convert: '@h.ogg' is cut short: its end is missing, and what is there cannot be read"},
        TErrorCase{"UnreadableCoding", [](const std::string& D) { WriteFile(D + "c.wav", WavHeader(0x2000, 100)); },
                   {"@c.wav", "@out/x"}, 2, "tindrel2-convert: '@c.wav': its audio format cannot be read"},
        TErrorCase{"WavOfOneHz",
                   [](const std::string& D) {
                       std::string Bytes = WavHeader(1, 6000);
                       Bytes.replace(24, 4, std::string("\x01\0\0\0", 4));
                       WriteFile(D + "one.wav", Bytes);
                   },
                   {"--prepare", "@one.raw", "@one.wav"}, 2,
                   "tindrel2-convert: '@one.wav' is a damaged WAV file: it states a rate of 1 Hz, and no audio file "
                   "has less than 1000 Hz"},
        TErrorCase{"WavOf999Hz",
                   [](const std::string& D) {
                       std::string Bytes = WavHeader(1, 100);
                       Bytes.replace(24, 4, std::string("\xE7\x03\0\0", 4));
                       WriteFile(D + "low.wav", Bytes);
                   },
                   {"@low.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@low.wav' is a damaged WAV file: it states a rate of 999 Hz"},
        TErrorCase{"WavOf4GHz",
                   [](const std::string& D) {
                       std::string Bytes = WavHeader(1, 100);
                       Bytes.replace(24, 4, std::string("\0\x28\x6B\xEE", 4));
                       WriteFile(D + "high.wav", Bytes);
                   },
                   {"--prepare", "@high.raw", "@high.wav"}, 2,
                   "tindrel2-convert: '@high.wav' is a damaged WAV file: it states a rate of 4000000000 Hz, and no "
                   "audio file has more than 768000 Hz\n"},
        TErrorCase{"AiffOfNoRate",
                   [](const std::string& D) {
                       WriteSound(D + "z.aiff", Formats[1], {44100, 1.5, {Sine(300, 0.5), Sine(300, 0.5)}});
                       std::string Bytes = ReadFile(D + "z.aiff");
                       Bytes.replace(Bytes.find("COMM") + 16, 10, 10, '\0');
                       WriteFile(D + "z.aiff", Bytes);
                   },
                   {"--prepare", "@z.raw", "@z.aiff"}, 2,
                   "tindrel2-convert: '@z.aiff' is a damaged AIFF file: it states a rate of 0 Hz, and no audio file "
                   "has less than 1000 Hz"},
        TErrorCase{"FlacOf1Hz",
                   [](const std::string& D) {
                       WriteSound(D + "one.flac", Formats[2], {44100, 0.5, {Sine(300, 0.5)}});
                       std::string Bytes = ReadFile(D + "one.flac");
                       // STREAMINFO's 20 bits of rate, in the 8th to 10th bytes of its body.
                       const std::size_t Rate = Bytes.find("fLaC") + 8 + 10;
                       Bytes[Rate] = 0;
                       Bytes[Rate + 1] = 0;
                       Bytes[Rate + 2] = static_cast<char>((Bytes[Rate + 2] & 0x0F) | 0x10);
                       WriteFile(D + "one.flac", Bytes);
                   },
                   {"--prepare", "@one.raw", "@one.flac"}, 2,
                   "tindrel2-convert: '@one.flac' is a damaged FLAC file: it states a rate of 1 Hz"},
        TErrorCase{"VorbisOf0Hz",
                   [](const std::string& D) {
                       WriteSound(D + "z.ogg", Formats[3], {44100, 0.5, {Sine(300, 0.5)}});
                       std::string Bytes = ReadFile(D + "z.ogg");
                       Bytes.replace(Bytes.find("\x01vorbis") + 12, 4, 4, '\0');
                       WriteFile(D + "z.ogg", Bytes);
                   },
                   {"--prepare", "@z.raw", "@z.ogg"}, 2,
                   "tindrel2-convert: '@z.ogg' is a damaged Ogg file: it states a rate of 0 Hz"},
        TErrorCase{"AiffCutInItsHeader",
                   [](const std::string& D) {
                       WriteSound(D + "c.aiff", Formats[1], {44100, 0.5, {Sine(300, 0.5)}});
                       const std::string Whole = ReadFile(D + "c.aiff");
                       WriteFile(D + "c.aiff", Whole.substr(0, Whole.find("COMM") + 20));
                   },
                   {"--prepare", "@c.raw", "@c.aiff"}, 2,
                   "tindrel2-convert: '@c.aiff' is cut short within its header: it holds no audio\n"},
        TErrorCase{"AiffOfHalfAFrame",
                   [](const std::string& D) {
                       WriteSound(D + "h.aiff", Formats[1], {44100, 0.5, {Sine(300, 0.5)}});
                       const std::string Whole = ReadFile(D + "h.aiff");
                       WriteFile(D + "h.aiff", Whole.substr(0, Whole.find("SSND") + 17));
                   },
                   {"--prepare", "@h.raw", "@h.aiff"}, 2, "tindrel2-convert: '@h.aiff' holds no audio\n"},
        TErrorCase{"WavCutInItsHeader",
                   [](const std::string& D) { WriteFile(D + "c.wav", WavHeader(1, 100).substr(0, 30)); },
                   {"--prepare", "@c.raw", "@c.wav"}, 2,
                   "tindrel2-convert: '@c.wav' is cut short within its header: it holds no audio\n"},
        TErrorCase{"WavOfBlocksOfNoBytes",
                   [](const std::string& D) {
                       std::string Bytes = WavHeader(1, 4000);
                       Bytes.replace(32, 2, 2, '\0');
                       WriteFile(D + "b.wav", Bytes);
                   },
                   {"--prepare", "@b.raw", "@b.wav"}, 2,
                   "tindrel2-convert: '@b.wav' is a damaged WAV file: its format states blocks of 0 bytes\n"},
        TErrorCase{"OggFlac",
                   [](const std::string& D) {
                       MakeWav(D);
                       const std::string Flac = "flac --silent --ogg -o " + Quoted(D + "f.oga") + " " + Quoted(D + "s.wav");
                       ASSERT_EQ(std::system(Flac.c_str()), 0);
                       std::filesystem::remove(D + "s.wav");
                   },
                   {"--prepare", "@f.raw", "@f.oga"}, 2,
                   "tindrel2-convert: '@f.oga': its audio format cannot be read (Ogg FLAC, which this converter does "
                   "not decode; FLAC in a .flac file it does)\n"},
        TErrorCase{"NoFrames", [](const std::string& D) { WriteFile(D + "e.wav", WavHeader(1, 0)); },
                   {"@e.wav", "@out/x"}, 2, "tindrel2-convert: '@e.wav' holds no audio"},
        TErrorCase{"StartPastTheEnd", MakeWav, {"--start", "0.2", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav' holds no audio from 0.200 s on: it ends at 0.200 s"},
        TErrorCase{"RateTooLow", MakeWav, {"--rate", "999", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --rate takes a whole number of Hz from 1000 to 48000, not '999'"},
        TErrorCase{"RateTooHigh", MakeWav, {"--rate=48001", "--prepare", "@s.raw", "@s.wav"}, 2,
                   "tindrel2-convert: '@s.wav': --rate takes a whole number of Hz from 1000 to 48000, not '48001'"},
        TErrorCase{"RateNotANumber", MakeWav, {"--rate", "8k", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --rate takes a whole number of Hz from 1000 to 48000, not '8k'"},
        TErrorCase{"GainTooHigh", MakeWav, {"--gain", "60.5", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --gain takes dB from -60 to 60, not '60.5'"},
        TErrorCase{"GainTooLow", MakeWav, {"--gain", "-61", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --gain takes dB from -60 to 60, not '-61'"},
        TErrorCase{"StartBeforeTheBeginning", MakeWav, {"--start", "-0.1", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --start takes seconds from 0 to 3600, not '-0.1'"},
        TErrorCase{"StartFarBeyond", MakeWav, {"--start", "1e30", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --start takes seconds from 0 to 3600, not '1e30'"},
        TErrorCase{"StartNotANumber", MakeWav, {"--start", "nan", "@s.wav", "@out/x"}, 2,
                   "tindrel2-convert: '@s.wav': --start takes seconds from 0 to 3600, not 'nan'"},
        TErrorCase{"PrepareOverTheAudio", MakeWav, {"--prepare", "@s.wav", "@s.wav"}, 2,
                   "tindrel2-convert: '@s.wav' is the audio file itself"},
        TErrorCase{"PrepareOntoAFolder", MakeWav, {"--prepare", "@out", "@s.wav"}, 2,
                   "tindrel2-convert: '@out' is a folder, not a raw file"},
        TErrorCase{"PrepareARawSample", MakeWav, {"--raw", "--prepare", "@s.raw", "@s.wav"}, 64,
                   "tindrel2-convert: '--prepare' takes an audio file"},
        TErrorCase{"PrepareAndOutput", MakeWav, {"--prepare", "@s.raw", "@s.wav", "@out/x"}, 64,
                   "tindrel2-convert: '--prepare RAW' takes one audio file"},
        TErrorCase{"AudioOptionForRaw", [](const std::string& D) { WriteFile(D + "s.bin", "abc"); },
                   {"--rate", "8000", "@s.bin", "@out/x"}, 64,
                   "tindrel2-convert: '--rate', '--gain' and '--start' are for an audio file"},
        TErrorCase{"AudioOptionWithoutValue", MakeWav, {"@s.wav", "@out/x", "--gain"}, 64,
                   "tindrel2-convert: option '--gain' needs a gain in dB"}),
    [](const ::testing::TestParamInfo<TErrorCase>& Info) { return Info.param.Name; });

// A file a few frames short says so in frames, where its lengths in
// seconds would read the same.
TEST_F(AudioRun, AFileAFewFramesShortSaysHowManyInFrames)
{
    struct TShortCase {
        std::size_t Missing; // bytes
        std::string Said;
    };
    for (const TShortCase& Case : {TShortCase{2, "its header says 12000 frames, 11999 could be read"},
                                   TShortCase{3, "its header says 12000 frames, 11998 could be read"},
                                   TShortCase{2400, "its header says 1.50 s, 1.35 s could be read"}}) {
        std::string Bytes = WavHeader(1, 12000);
        Bytes.resize(Bytes.size() - Case.Missing);
        WriteFile(FDir / "s.wav", Bytes);
        const TRun Run = RunConverter({"--prepare", FDir / "s.raw", FDir / "s.wav"});
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Run.Err, "tindrel2-convert: '" + FDir / "s.wav" + "' is cut short: " + Case.Said + "\n");
    }
}

// MP3s whose frames break off or do not follow one another, made with
// LAME here: too few frames to decode are refused alike on both editions,
// and a hole inside is named, the frames before it used (decoders go over
// it, or stop at it, each in its own way).
TEST_F(AudioRun, AnMp3OfTooFewFramesIsRefusedAndAHoleInsideNamed)
{
    const std::string Make = "sox -n -r 44100 -c 1 -b 16 " + Quoted(FDir / "t.wav") +
                             " synth 10 sine 300 vol 0.5 && lame --quiet " + Quoted(FDir / "t.wav") + " " +
                             Quoted(FDir / "t.mp3");
    ASSERT_EQ(std::system(Make.c_str()), 0);
    const std::string Whole = ReadFile(FDir / "t.mp3");
    // Its Xing frame and a part of the first frame of audio.
    WriteFile(FDir / "head.mp3", Whole.substr(0, 500));
    // A frame's header, then noise.
    std::string Noise = Whole.substr(0, 4);
    for (int I = 0; I < 5000; ++I)
        Noise += static_cast<char>((I * 7919 + 13) % 251);
    WriteFile(FDir / "noise.mp3", Noise);
    std::string Holed = Whole;
    Holed.replace(Holed.size() / 2, 2000, 2000, '\0');
    WriteFile(FDir / "hole.mp3", Holed);
    struct TMp3Case {
        std::string Name;
        int Status;
        std::string Err; // a line of it
    };
    for (const TMp3Case& Case :
         {TMp3Case{"head.mp3", 2, "'@head.mp3' is cut short within its first frames: it holds no audio\n"},
          TMp3Case{"noise.mp3", 2, "'@noise.mp3' is a damaged MP3 file: its frames do not follow one another\n"},
          TMp3Case{"hole.mp3", 0, "'@hole.mp3' is damaged: "}}) {
        const TRun Run = RunConverter({"--prepare", FDir / "m.raw", FDir / Case.Name});
        EXPECT_EQ(Run.Status, Case.Status) << Case.Name << Run.Err;
        EXPECT_NE(Run.Err.find("tindrel2-convert: " + At(Case.Err, FDir.Path())), std::string::npos) << Run.Err;
    }
    // The hole's bytes, and the frames before it, nearly half of 10 s.
    const TRun Run = RunConverter({"--prepare", FDir / "m.raw", FDir / "hole.mp3"});
    EXPECT_NE(Run.Err.find(" bytes from byte "), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find(" s before it are used\n"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find("cut short"), std::string::npos) << Run.Err;
    const std::size_t Kept = ReadFile(FDir / "m.raw").size();
    EXPECT_GT(Kept, 36000U);
    EXPECT_LT(Kept, 40500U);

    // A hole far into a long file, beyond the first MiB, is found too.
    const std::string Long = "sox -n -r 44100 -c 2 -b 16 " + Quoted(FDir / "l.wav") +
                             " synth 100 sine 300 sine 200 vol 0.5 && lame --quiet -b 128 " + Quoted(FDir / "l.wav") +
                             " " + Quoted(FDir / "l.mp3");
    ASSERT_EQ(std::system(Long.c_str()), 0);
    std::string Far = ReadFile(FDir / "l.mp3");
    ASSERT_GT(Far.size(), 1500000U);
    Far.replace(1400000, 2000, 2000, '\0');
    WriteFile(FDir / "far.mp3", Far);
    const TRun FarRun = RunConverter({"--prepare", FDir / "m.raw", FDir / "far.mp3"});
    EXPECT_EQ(FarRun.Status, 0) << FarRun.Err;
    const std::string Said = "tindrel2-convert: '" + FDir / "far.mp3" + "' is damaged: ";
    const std::size_t From = FarRun.Err.find(Said);
    ASSERT_NE(From, std::string::npos) << FarRun.Err;
    const std::size_t Byte = FarRun.Err.find(" bytes from byte ", From);
    ASSERT_NE(Byte, std::string::npos) << FarRun.Err;
    // Where the chain of frames breaks: within a frame of the spoiled bytes.
    const auto At = std::stoull(FarRun.Err.substr(Byte + 17));
    EXPECT_NEAR(static_cast<double>(At), 1400000, 1000);
}

// An Ogg file with bytes spoiled inside: the pages they spoil fail their
// checksums, which the decoder drops without a word, and the converter
// names them.
TEST_F(AudioRun, AnOggFileSpoiledInsideIsNamedDamaged)
{
    const auto Noise = [](double T) { return 0.4 * std::sin(2 * std::numbers::pi * 300 * T) * std::sin(7 * T); };
    WriteSound(FDir / "s.ogg", Formats[3], {44100, 10.0, {Noise, Sine(200, 0.3)}});
    std::string Bytes = ReadFile(FDir / "s.ogg");
    const std::size_t Middle = Bytes.size() / 2;
    Bytes.replace(Middle, 2000, 2000, '\0');
    WriteFile(FDir / "s.ogg", Bytes);
    const TRun Run = RunConverter({"--prepare", FDir / "s.raw", FDir / "s.ogg"});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const std::string Said = "tindrel2-convert: '" + FDir / "s.ogg" + "' is damaged: ";
    ASSERT_EQ(Run.Err.substr(0, Said.size()), Said) << Run.Err;
    // The damage starts at the page that holds the first spoiled byte.
    const std::size_t From = Run.Err.find(" bytes from byte ");
    ASSERT_NE(From, std::string::npos) << Run.Err;
    const auto At = std::stoull(Run.Err.substr(From + 17));
    EXPECT_LE(At, Middle);
    EXPECT_GT(At + 65307, Middle);
    EXPECT_GT(ReadFile(FDir / "s.raw").size(), 60000U);
}

// A FLAC file with a frame spoiled inside: decoders stop there, or go on,
// each at its own point; the converter uses the frames before it, and
// says so, on both editions alike.
TEST_F(AudioRun, AFlacFileSpoiledInsideGivesTheFramesBeforeTheDamage)
{
    WriteSound(FDir / "s.flac", Formats[2], {44100, 10.0, {Sine(300, 0.5)}});
    std::string Bytes = ReadFile(FDir / "s.flac");
    const std::size_t Middle = Bytes.size() / 2;
    Bytes.replace(Middle, 2000, 2000, '\0');
    WriteFile(FDir / "s.flac", Bytes);
    const TRun Run = RunConverter({"--prepare", FDir / "s.raw", FDir / "s.flac"});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const std::string Said = "tindrel2-convert: '" + FDir / "s.flac" + "' is damaged: its frame at byte ";
    ASSERT_EQ(Run.Err.substr(0, Said.size()), Said) << Run.Err;
    EXPECT_EQ(std::count(Run.Err.begin(), Run.Err.end(), '\n'), 1) << Run.Err;
    // The frame that holds the first spoiled byte, a few kB before it.
    const auto At = std::stoull(Run.Err.substr(Said.size()));
    EXPECT_LE(At, Middle);
    EXPECT_GT(At + 20000, Middle);
    // About half of the 80000 bytes, up to that frame, the tone all along.
    const std::vector<int> Values = ValuesOf(ReadFile(FDir / "s.raw"));
    EXPECT_GT(Values.size(), 35000U);
    EXPECT_LT(Values.size(), 42000U);
    EXPECT_GT(AmplitudeAt(Values, 300, 8000, Values.size() - 4000, Values.size() - 800), 50);
}

// ---- Files as users hold them ----

// A file made from the sources below, spoiled or not: what the converter
// gives of it, as a good decoder (ffmpeg's, sox's) reads it, or the
// refusal that says what is wrong.
struct TUserFile {
    std::string Name;
    // The shell's words that make it in the test folder, from the sources.
    std::string Make;
    // What is done to its bytes then, if anything.
    std::function<void(std::string&)> Spoil;
    int Status = 0;
    // The file whose bytes it gives, or how many bytes (-1: not told).
    std::string Like;
    long Bytes = -1;
    // Standard error, exactly, "#" standing for a number.
    std::string Err = "";
};

void PrintTo(const TUserFile& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Whether Text is Pattern, each "#" in it standing for a whole number.
bool MatchesWithNumbers(const std::string& Text, const std::string& Pattern)
{
    std::size_t T = 0;
    for (const char P : Pattern) {
        if (P != '#') {
            if (T >= Text.size() || Text[T] != P)
                return false;
            ++T;
            continue;
        }
        const std::size_t Digits = T;
        while (T < Text.size() && std::isdigit(static_cast<unsigned char>(Text[T])) != 0)
            ++T;
        if (T == Digits)
            return false;
    }
    return T == Text.size();
}

// One byte of a file, XORed with Mask.
std::function<void(std::string&)> Flip(std::size_t At, unsigned char Mask)
{
    return [=](std::string& Bytes) { Bytes.at(At) = static_cast<char>(Bytes.at(At) ^ Mask); };
}

// A WAV's format field Offset bytes into its "fmt " chunk set to Value.
std::function<void(std::string&)> FormatField(std::size_t Offset, std::uint32_t Value, std::size_t Size)
{
    return [=](std::string& Bytes) {
        const std::size_t At = Bytes.find("fmt ") + 8 + Offset;
        for (std::size_t I = 0; I < Size; ++I)
            Bytes.at(At + I) = static_cast<char>(Value >> (8 * I) & 0xFF);
    };
}

// The sources of the cases, made once per run of the table.
const char* const UserSources =
    "sox -n -r 44100 -c 2 -b 16 kick.wav synth 0.6 sine 55 sine 65 fade t 0 0.6 0.55 && "
    "lame --quiet kick.wav kick.mp3 && sox kick.wav kick.flac && "
    "sox -n -r 48000 -c 2 -b 16 s.wav synth 1.5 sine 440 sine 550 gain -3 && opusenc --quiet s.wav s.opus && "
    "sox -n -r 44100 -c 2 -b 16 ima.wav synth 1 sine 300 sine 310 && sox ima.wav -e ima-adpcm ima44.wav && "
    "sox -n -r 8000 -c 1 -b 16 t16.wav synth 0.3 sine 300 vol 0.7 && "
    "sox -n -r 8000 -c 2 -b 16 t16s.wav synth 0.3 sine 300 vol 0.7 && "
    "sox -n -r 8000 -c 2 -b 8 t8s.wav synth 0.3 sine 300 vol 0.7";

const std::vector<TUserFile> UserFiles = {
    // Cover art of 1 MiB before the first frame.
    {"art.mp3", "{ printf 'ID3\\003\\000\\000\\000\\100\\000\\000'; head -c 1048576 /dev/zero; cat kick.mp3; } >art.mp3",
     nullptr, 0, "kick.mp3"},
    {"tag.flac", "{ printf 'ID3\\003\\000\\000\\000\\100\\000\\000'; head -c 1048576 /dev/zero; cat kick.flac; } >tag.flac",
     nullptr, 0, "kick.flac"},
    // 8-bit mono of an odd number of frames, its pad byte last.
    {"odd.wav", "sox -n -r 8000 -c 1 -b 8 -e unsigned odd.wav synth 1001s sine 440", nullptr, 0, "", 167},
    // IMA ADPCM cut: the whole blocks (65 of 505 frames), and none.
    {"imacut.wav", "head -c 33566 ima44.wav >imacut.wav", nullptr, 0, "", 5955,
     "tindrel2-convert: 'imacut.wav' is cut short: its header says 1.00 s, 0.74 s could be read\n"},
    {"ima100.wav", "head -c 100 ima44.wav >ima100.wav", nullptr, 2, "", -1,
     "tindrel2-convert: 'ima100.wav' is cut short within its first block: it holds no audio\n"},
    // Opus spoiled in its first page of audio, which the decoders go over
    // or stop at each in its own way.
    {"first.opus", "cp s.opus first.opus", Flip(941, 0xFF), 2, "", -1,
     "tindrel2-convert: 'first.opus' is damaged: # bytes from byte # on are no part of its audio, and none of "
     "its audio comes before them\n"},
    // A spoilt Info frame, which holds no audio.
    {"info.mp3", "cp kick.mp3 info.mp3", Flip(2, 0xF0), 0, "kick.mp3", -1,
     "tindrel2-convert: 'info.mp3' is damaged: 156 bytes from byte 261 on are no part of its audio\n"},
    // An Info frame that counts 0 frames: those it is followed by.
    {"xing0.mp3", "cp kick.mp3 xing0.mp3", [](std::string& B) { B.replace(B.find("Info") + 8, 4, 4, '\0'); }, 0,
     "kick.mp3"},
    // A FLAC file whose first frame lost its sync: the frames after it,
    // as ffmpeg gives them (its first 4096 frames lost, 4057 bytes left).
    {"sync.flac", "cp kick.flac sync.flac", Flip(136, 0xFF), 0, "", 4057,
     "tindrel2-convert: 'sync.flac' is damaged: # bytes from byte 136 on are no part of its audio\n"},
    // Fields that decoders work out anew: a byte rate of 0, blocks of 3
    // bytes for 16-bit stereo, 7 bits in blocks of 4 for 8-bit stereo.
    {"rate0.wav", "cp t16.wav rate0.wav", FormatField(8, 0, 4), 0, "t16.wav"},
    {"align3.wav", "cp t16s.wav align3.wav", FormatField(12, 3, 2), 0, "t16s.wav"},
    {"bits7.wav", "cp t8s.wav bits7.wav",
     [](std::string& B) {
         FormatField(12, 4, 2)(B);
         FormatField(14, 7, 2)(B);
     },
     0, "t8s.wav"},
};

class UserFile : public ::testing::TestWithParam<TUserFile> {
protected:
    static void SetUpTestSuite()
    {
        Sources = std::make_unique<TTempDir>();
        ASSERT_EQ(std::system(("cd " + Quoted(Sources->Path()) + " && " + UserSources).c_str()), 0);
    }
    static void TearDownTestSuite() { Sources.reset(); }

    // Prepared in the sources' folder, by its name there.
    static TRun Prepare(const std::string& Name)
    {
        std::filesystem::remove(*Sources / (Name + ".raw"));
        return RunProgram(TINDREL2_CONVERTER, {"--prepare", Name + ".raw", Name}, Sources->Path(),
                          TSetup{false, "/dev/null"});
    }

    static std::unique_ptr<TTempDir> Sources;
};

std::unique_ptr<TTempDir> UserFile::Sources;

TEST_P(UserFile, GivesWhatAGoodDecoderGivesOrSaysWhatIsWrong)
{
    const TUserFile& Case = GetParam();
    ASSERT_EQ(std::system(("cd " + Quoted(Sources->Path()) + " && " + Case.Make).c_str()), 0);
    if (Case.Spoil) {
        std::string Bytes = ReadFile(*Sources / Case.Name);
        Case.Spoil(Bytes);
        WriteFile(*Sources / Case.Name, Bytes);
    }
    const TRun Run = Prepare(Case.Name);
    EXPECT_EQ(Run.Status, Case.Status) << Run.Err;
    EXPECT_PRED2(MatchesWithNumbers, Run.Err, Case.Err);
    const std::string Raw = *Sources / (Case.Name + ".raw");
    if (Case.Status != 0) {
        EXPECT_FALSE(std::filesystem::exists(Raw));
        return;
    }
    const std::string Made = ReadFile(Raw);
    if (Case.Bytes >= 0) {
        EXPECT_EQ(Made.size(), static_cast<std::size_t>(Case.Bytes));
    }
    if (!Case.Like.empty()) {
        const TRun Reference = Prepare(Case.Like);
        ASSERT_EQ(Reference.Status, 0) << Reference.Err;
        EXPECT_TRUE(Made == ReadFile(*Sources / (Case.Like + ".raw"))) << "not the bytes of " << Case.Like;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UserFile, ::testing::ValuesIn(UserFiles),
                         [](const ::testing::TestParamInfo<TUserFile>& Info) {
                             std::string Name;
                             for (const char C : Info.param.Name)
                                 Name += std::isalnum(static_cast<unsigned char>(C)) != 0 ? C : '_';
                             return Name;
                         });

} // namespace
