/*
 * Builds the program's help as one string and writes it to standard output. The prose is fixed
 * text, while the option lines are made from the rows of OptionTable, so a row added to a section
 * listed here appears without a change to this code. HelpText joins the usage, the introduction,
 * the sections and the closing text in that order, and PrintHelp writes the result. Each piece
 * carries its own line breaks, and the blank lines between them depend on how the neighbouring
 * piece ends.
 */
#include "Help.h"

#include "Options.h"
#include "platform/Console.h"

#include <cstddef>
#include <string>

// Ends without a line break, unlike the other texts; HelpText adds the break and the blank line
// after it.
const char* const Usage = "Usage: tindrel2-convert [--templates DIR] [--format F] [AUDIO OPTIONS] [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [--templates DIR] [--format F] --raw [--] SAMPLE OUTPUT\n"
                          "  or:  tindrel2-convert [AUDIO OPTIONS] --prepare RAW AUDIO\n"
                          "  or:  tindrel2-convert [--templates DIR] --check\n"
                          "  or:  tindrel2-convert --check PATCH...\n"
                          "  or:  tindrel2-convert --preview WAV [PREVIEW OPTIONS] PATCH...";

namespace {

// The limits and file name endings here are typed by hand, not taken from the constants the code
// uses, so a change to one of those needs a change here too. The two line breaks at the end make
// the blank line before the first section's title.
const char* const Intro =
    "Reduces every byte of the raw 8-bit SAMPLE to a 7-bit value and writes the\n"
    "values, in order, into the templates 1Template.pch to 4Template.pch that\n"
    "stand beside this program, giving the patch files 1NAME, 2NAME and on\n"
    "beside OUTPUT, as many as the values reach, up to four (\".pch\" is appended\n"
    "when OUTPUT, folders included, does not contain \".pch\" in small letters).\n"
    "A run uses at most the first 2048 bytes. A SAMPLE of \"-\" is read from\n"
    "standard input, to its end, before the run starts.\n\n"
    "Beside this program stand also the example sample drum.raw (drum.wav as\n"
    "audio) and the probe Probe.pch, which tells which of the example template\n"
    "sets in the folders step16-next-clock, step16-same-clock and any-reading\n"
    "plays on a synthesizer.\n\n"
    "A SAMPLE whose name ends in .wav, .wave, .aif, .aiff, .aifc, .flac, .ogg,\n"
    ".oga, .opus or .mp3 (in any letter case) is an audio file: it is decoded,\n"
    "mixed to mono, resampled, scaled so that its peak reaches full scale, and\n"
    "made into the bytes whose 7-bit values are 64 at silence and 0 and 127 at\n"
    "full scale, without dither; the run then goes on as on a raw file of those\n"
    "bytes. A line before the run says what was read and made (\"kick.wav:\n"
    "1.50 s, 44100 Hz, 2 channels -> 8000 Hz mono, peak -3.1 dBFS scaled to\n"
    "full; the templates take the first 0.233 s\"). Any other name, and \"-\",\n"
    "is read raw. The file's first bytes say which kind of audio it holds, and\n"
    "that kind is decoded whatever the name; the line then says it (\"kick.wav\n"
    "(FLAC audio): ...\"). A peak at or below -80 dBFS is silence: every byte\n"
    "is 64 and the line says \"silent\". A file cut short is used as far as it\n"
    "goes, with a warning (\"'kick.wav' is cut short: its header says 2.00 s,\n"
    "1.00 s could be read\").\n\n";

// Each part of the options: its title, and what follows its options.
struct THelpSection {
    // Picks the rows to print: those of OptionTable with the same value.
    TOptionSection Section;
    const char* Title;
    // Printed after the blank line that closes the options. It may be empty, and otherwise must
    // end in a blank line of its own, to part it from what follows.
    const char* After;
};

// The sections print in this order, whatever the order of the rows in OptionTable. Rows whose
// section has no entry here are not printed at all.
const THelpSection Sections[] = {
    {TOptionSection::Main, "Options:", ""},
    {TOptionSection::Preview, "Preview options:",
    "The line after the WAV names the readings other than the defaults, then\n"
    "how close the play is to the values the patches hold: the values played\n"
    "in order, the rest clocks among them, and the signal to error in dB\n"
    "against the values held a clock each, beside that of their 7-bit grain.\n\n"},
    {TOptionSection::Audio, "Audio options:", ""},
};

// Follows the last section's blank line and ends the help, hence the single line break at its end.
// The exit statuses are written out as numbers, so they have to be kept in step with the constants
// by hand.
const char* const Outro =
    "Exit status: 0 finished, 1 stopped with a message (a template is missing,\n"
    "a name was refused), 2 an error (an audio option out of range too, and for\n"
    "--preview a patch it cannot play), 64 wrong arguments (an unknown option\n"
    "or one without its value, a missing or extra operand, an empty output\n"
    "name, options that do not go together such as --rate with a raw sample,\n"
    "a --key that is no note).\n\n"
    "The run's messages go to standard output, those of status 1 too. An error\n"
    "is one line on standard error that names the file and what failed\n"
    "(\"cannot create 'out/1dd.pch': File access denied\"), and says a bare\n"
    "number's cause in words (\"I/O error 28 (the disk is full)\"), a missing\n"
    "folder (\"Invalid filename (there is no folder 'nodir')\") and a name the\n"
    "system refuses as too long (\"Invalid filename (the name is too long)\").\n"
    "A warning there names outputs of an earlier run left beyond those this\n"
    "run wrote, an empty SAMPLE, the values of a raw SAMPLE that the templates\n"
    "leave out (\"the templates hold 1860 of the 2000 values of the sample\n"
    "'a.raw'; its last 140 are left out\"), a template that a 0x1A byte ends\n"
    "early (with its line; --check names it too) or that is empty, the folder\n"
    "of --templates when a template is missing, an output that is written in\n"
    "place, or an audio file cut short or damaged inside.\n\n"
    "Each output is written aside, and the outputs of a run are put in place of\n"
    "the earlier ones together only once all are whole, so a run that fails or\n"
    "is stopped before leaves the earlier set as it was (\"; no output was\n"
    "replaced\"); only an earlier output that may be written in a folder that\n"
    "may not is written in place, which a run stopped then leaves cut. Runs\n"
    "that share the templates' folder or output names take turns; a run that\n"
    "waits more than 3 seconds says what for on standard error. The scratch\n"
    "file and the lock files are made anew, never through a link or a pipe at\n"
    "their names, which are refused. A run stopped by a signal removes its\n"
    "temporary files, its scratch file and its copy of standard input; one\n"
    "killed outright leaves them, and the next run of those names removes\n"
    "them (the copies of standard input, the next run that reads one), never\n"
    "a live run's, told by the lock or open file it holds, nor through a link.\n\n"
    "A SAMPLE that is not there or is no plain file is refused before the run\n"
    "starts, which then writes nothing (\"cannot open 'drun.raw': File not\n"
    "found\", \"'samples' is a folder, not a sample\", \"'/dev/zero' is not a\n"
    "plain file\"). So is an audio file that holds no audio of a kind read\n"
    "here, whose format cannot be read, that is damaged or that holds no audio,\n"
    "and an audio option out of range (\"'kick.wav' is not a WAV file\").\n";

// The column the options' texts start in.
constexpr std::size_t TextColumn = 19;

// "  --templates DIR  take the templates...": a name too wide for the
// column stands on a line of its own.
std::string OptionLines(const TOptionRow& Row)
{
    // Name and Arg are turned into strings first, so that they can be joined with the text around
    // them.
    std::string Label = "  " + std::string(Row.Name);
    if (!Row.Arg.empty())
        Label += " " + std::string(Row.Arg);
    // At least two spaces must part the label from its text. "  --templates DIR" has 17
    // characters, so it just fits and gets two spaces; a label of 18 goes on its own line, with
    // the text below it at the column. The same test keeps the subtraction from going below zero,
    // which would ask for a huge string.
    std::string Text = Label.size() + 2 <= TextColumn ? Label + std::string(TextColumn - Label.size(), ' ')
                                                      : Label + "\n" + std::string(TextColumn, ' ');
    // A text of several lines holds bare line breaks, and each is followed here by the indent that
    // keeps the next line in the column. The text should not end in a break: the indent would then
    // leave a line of spaces, and the last break is added below.
    for (const char* C = Row.Help; *C; ++C) {
        Text += *C;
        if (*C == '\n')
            Text += std::string(TextColumn, ' ');
    }
    return Text + "\n";
}

} // namespace

// Goes through the whole option table once for each section, so rows of different sections may be
// mixed in the table; within a section they keep the table's order.
std::string HelpText()
{
    // Usage is made a string first, as two plain character pointers can't be added.
    std::string Text = std::string(Usage) + "\n\n" + Intro;
    for (const THelpSection& Part : Sections) {
        Text += std::string(Part.Title) + "\n";
        for (const TOptionRow& Row : OptionTable())
            if (Row.Section == Part.Section)
                Text += OptionLines(Row);
        // The last option line has already ended in a break, so this one makes an empty line.
        // After the main options, whose After is empty, the title "Preview options:" therefore
        // follows one blank line; the preview section's own text comes after that line and brings
        // its own blank line.
        Text += std::string("\n") + Part.After;
    }
    return Text + Outro;
}

// The result of WriteOut is dropped here; CheckPatchFiles shows how a caller can ask OutputFailed
// afterwards whether the output failed.
void PrintHelp()
{
    (void)WriteOut(HelpText());
}
