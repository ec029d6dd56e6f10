// A full disk under wine: the output folder on a small tmpfs, which
// tests/windows/small-disk.sh mounts and names in TINDREL2_SMALL_DISK.
// The second output does not fit beside the others: the write fails with
// the system's own code, and every output name holds a whole file.

#include "Errors.h"
#include "Process.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
    auto Expected = OldOutputs;
    Expected["1x.pch"] = NewOutputs.at("1x.pch");
    EXPECT_TRUE(Files(Out) == Expected) << "1x.pch new, the others old, nothing else";
    EXPECT_TRUE(Exists(App + "Temp")) << "the scratch file stays";

    // With room made, the same run finishes.
    for (const char* Name : {"2x.pch", "3x.pch", "4x.pch"})
        std::filesystem::remove(FsPath(Out + Name));
    EXPECT_EQ(Convert(App, Dir / "new.raw", Out + "x").back(), MsgFinished);
    EXPECT_TRUE(Files(Out) == NewOutputs);
}

} // namespace
