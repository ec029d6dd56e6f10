// A full disk under wine: the output folder on a small tmpfs, which
// tests/windows/small-disk.sh mounts and names in TINDREL2_SMALL_DISK.
// The second output does not fit beside the others: the write fails with
// the system's own code, and every output name holds a whole file.

#include "Errors.h"
#include "OutputFile.h"
#include "platform/WideText.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

using namespace TestFiles;

namespace {

// Two blocks of 16 parameter lines; template 2 has 300 KiB of filler
// between them, more than half the disk.
std::string MakeTemplate(int J)
{
    std::string Text = CrLf({"[Header]", "Name=small disk " + std::to_string(J)});
    for (int Block = 0; Block < 2; ++Block) {
        Text += "Type=91\r\n";
        for (int S = 0; S < 16; ++S)
            Text += "P" + std::to_string(S) + "=64\r\n";
        Text += "P16=15\r\n";
        while (J == 2 && Block == 0 && Text.size() < std::size_t{300} * 1024)
            Text += "Comment=filler line " + std::to_string(Text.size()) + "\r\n";
    }
    return Text;
}

// The files of Dir by name, with their bytes.
std::map<std::string, std::string> Files(const std::string& Dir)
{
    std::map<std::string, std::string> Result;
    for (const std::string& Name : ListDir(Dir))
        Result[Name] = ReadFile(Dir + Name);
    return Result;
}

TEST(WindowsSmallDisk, RunsFullAndLeavesEveryOutputWhole)
{
    const char* Disk = std::getenv("TINDREL2_SMALL_DISK");
    ASSERT_NE(Disk, nullptr) << "tests/windows/small-disk.sh names the small disk";
    TTempDir Dir;
    const std::string App = Dir.SubDir("app");
    const std::string Old = Dir.SubDir("old");
    const std::string New = Dir.SubDir("new");
    for (int J = 1; J <= 4; ++J)
        WriteTemplate(App, J, MakeTemplate(J));
    std::string Sample(2048, '\0');
    for (std::size_t I = 0; I < Sample.size(); ++I)
        Sample[I] = static_cast<char>(I * 7 + 3);
    WriteFile(Dir / "new.raw", Sample);
    for (char& B : Sample)
        B = static_cast<char>(B ^ 0x5A);
    WriteFile(Dir / "old.raw", Sample);
    ASSERT_EQ(Convert(App, Dir / "old.raw", Old + "x").back(), MsgFinished);
    ASSERT_EQ(Convert(App, Dir / "new.raw", New + "x").back(), MsgFinished);
    const auto OldOutputs = Files(Old);
    const auto NewOutputs = Files(New);
    ASSERT_EQ(OldOutputs.size(), 4u);

    const std::string Out = std::string(Disk) + "out\\";
    MakeDir(Out);
    for (const auto& [Name, Bytes] : OldOutputs)
        WriteFile(Out + Name, Bytes);
    std::vector<std::string> Messages;
    EXPECT_EQ(IoErrorRaisedBy([&] {
                  ProcessSampleIn(App, Dir / "new.raw", Out + "x",
                                  [&Messages](const std::string& M) { Messages.push_back(M); });
              }),
              "112 I/O error 112 [write " + Out + "2x.pch]");
    EXPECT_EQ(Messages, (std::vector<std::string>{MsgCredit1, MsgCredit2}));
    // Output 1 was written aside, never put in place: the set stays whole.
    EXPECT_TRUE(Files(Out) == OldOutputs) << "the earlier set, whole, nothing else";
    EXPECT_TRUE(Exists(App + "Temp")) << "the scratch file stays";

    // With room made, the same run finishes.
    for (const char* Name : {"2x.pch", "3x.pch", "4x.pch"})
        std::filesystem::remove(FsPath(Out + Name));
    EXPECT_EQ(Convert(App, Dir / "new.raw", Out + "x").back(), MsgFinished);
    EXPECT_TRUE(Files(Out) == NewOutputs);
}

// A file replaced whole that is written in pieces, as --prepare writes its
// raw file and --preview its WAV file: one larger than the disk fails on
// a write, and once given up, the earlier file is whole and nothing is
// left beside it.
TEST(WindowsSmallDisk, FileReplacedWholeThatDoesNotFitLeavesTheEarlierOne)
{
    const char* Disk = std::getenv("TINDREL2_SMALL_DISK");
    ASSERT_NE(Disk, nullptr) << "tests/windows/small-disk.sh names the small disk";
    const std::string Folder = std::string(Disk) + "replaced\\";
    MakeDir(Folder);
    const std::string Earlier(20000, 'e');
    WriteFile(Folder + "earlier.raw", Earlier);
    const std::string Piece(64 * 1024, 'n');
    std::string Raised = "nothing";
    try {
        TReplacedFile File(Folder + "earlier.raw", {});
        for (int I = 0; I < 16; ++I) // 1 MiB, more than the disk holds
            File.Write(Piece.data(), Piece.size());
        File.Finish();
    } catch (const TInOutError& E) {
        Raised = std::to_string(E.ErrorCode()) + " [" + OperationVerb(E.Operation()) + " " + E.FileName() + "]";
    }
    EXPECT_EQ(Raised, "112 [write " + Folder + "earlier.raw]");
    EXPECT_TRUE(ReadFile(Folder + "earlier.raw") == Earlier) << "the earlier file whole";
    EXPECT_EQ(ListDir(Folder), std::vector<std::string>{"earlier.raw"});
    std::filesystem::remove_all(FsPath(Folder));
}

// The exit code of the converter beside this program, started with Args
// (each given in quotes) and waited for; -1 when it can't be started.
int RunConverter(const std::vector<std::string>& Args)
{
    std::wstring Exe(MAX_PATH, L'\0');
    Exe.resize(GetModuleFileNameW(nullptr, Exe.data(), static_cast<DWORD>(Exe.size())));
    Exe = Exe.substr(0, Exe.find_last_of(L'\\') + 1) + L"tindrel2-convert.exe";
    std::wstring Line = L"\"" + Exe + L"\"";
    for (const std::string& A : Args)
        Line += L" \"" + WideFromUtf8(A).value() + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(Exe.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
        return -1;
    WaitForSingleObject(Process.hProcess, INFINITE);
    DWORD Code = 0;
    GetExitCodeProcess(Process.hProcess, &Code);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return static_cast<int>(Code);
}

// A 16-bit mono WAV file of Frames frames at 8000 Hz, a ramp.
std::string RampWav(std::uint32_t Frames)
{
    const auto Le = [](std::uint32_t Value, int Bytes) {
        std::string Text;
        for (int I = 0; I < Bytes; ++I)
            Text += static_cast<char>((Value >> (8 * I)) & 0xFF);
        return Text;
    };
    std::string Wav = "RIFF" + Le(36 + Frames * 2, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) + Le(8000, 4) +
                      Le(16000, 4) + Le(2, 2) + Le(16, 2) + "data" + Le(Frames * 2, 4);
    for (std::uint32_t I = 0; I < Frames; ++I)
        Wav += Le((I * 97) & 0xFFFF, 2);
    return Wav;
}

// --prepare onto a disk too small for the raw file: the converter fails
// and the earlier raw file is whole, with nothing left beside it.
TEST(WindowsSmallDisk, PreparedRawFileThatDoesNotFitLeavesTheEarlierOne)
{
    const char* Disk = std::getenv("TINDREL2_SMALL_DISK");
    ASSERT_NE(Disk, nullptr) << "tests/windows/small-disk.sh names the small disk";
    TTempDir Dir;
    WriteFile(Dir / "long.wav", RampWav(600000)); // 600000 bytes to write, more than the disk
    const std::string Folder = std::string(Disk) + "prepared\\";
    MakeDir(Folder);
    const std::string Earlier(20000, 'e');
    WriteFile(Folder + "earlier.raw", Earlier);

    EXPECT_EQ(RunConverter({"--prepare", Folder + "earlier.raw", Dir / "long.wav"}), 2);
    EXPECT_TRUE(ReadFile(Folder + "earlier.raw") == Earlier) << "the earlier file whole";
    EXPECT_EQ(ListDir(Folder), std::vector<std::string>{"earlier.raw"});
    std::filesystem::remove_all(FsPath(Folder));
}

} // namespace
