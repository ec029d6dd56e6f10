#include "OutputFile.h"

#include "Errors.h"
#include "platform/PathDelim.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t LongestName = 255;
// More attempts than there are files to keep, links to them included.
constexpr int Attempts = 64;

std::string TemporaryPathFor(const std::string& Target, const std::vector<TFileIdentity>& Kept,
                             const std::string& Output)
{
    for (int Attempt = 0; Attempt < Attempts; ++Attempt) {
        std::string Name = TemporaryNameOf(Target, Attempt);
        const TFileIdentity Id = IdentifyFile(Name);
        if (std::none_of(Kept.begin(), Kept.end(), [&Id](const TFileIdentity& K) { return K == Id; }))
            return Name;
    }
    throw TInOutError(ioAccessDenied, Output, TFileOperation::Create);
}

} // namespace

std::string TemporaryNameOf(const std::string& Target, int Attempt)
{
    const std::size_t Folder = DirectoryPartLength(Target);
    const std::string Suffix = (Attempt == 0 ? std::string() : "." + std::to_string(Attempt)) + ".partial";
    std::string Own = Target.substr(Folder);
    const std::size_t Room = LongestName - 1 - Suffix.size();
    // A name too long in itself is left so, to fail where the output would.
    if (Own.size() > Room && Own.size() <= LongestName) {
        // Cut between characters, never inside the bytes of one.
        std::size_t Cut = Room;
        while (Cut > 0 && (static_cast<unsigned char>(Own[Cut]) & 0xC0) == 0x80)
            --Cut;
        Own.resize(Cut);
    }
    return Target.substr(0, Folder) + "." + Own + Suffix;
}

TOutputFile::TOutputFile(const std::string& Path, const std::vector<TFileIdentity>& Kept, TSharing Sharing)
    : FPath(Path), FTarget(WriteTargetOf(Path))
{
    if (FTarget.Kind != TFileKind::None && FTarget.Kind != TFileKind::PlainFile) {
        FFile = CreateForWriting(Path, Sharing);
        return;
    }
    // Known to the interrupt handler before it exists, so that no moment
    // leaves it behind.
    FTemporary = TemporaryPathFor(FTarget.Path, Kept, Path);
    FRemoval.emplace(FTemporary);
    try {
        FFile = CreateReplacement(Path, FTarget, FTemporary, Sharing);
    } catch (const TInOutError& E) {
        if (E.ErrorCode() != ioAccessDenied || FTarget.Kind != TFileKind::PlainFile)
            throw;
        // The old file refused, which the same open in place tells again,
        // or a folder that may not be written: then in place is the one way.
    }
    if (!FFile.IsOpen()) {
        FTemporary.clear();
        FRemoval.reset();
        FFile = CreateForWriting(Path, Sharing);
    }
}

TOutputFile::~TOutputFile()
{
    FFile = TFileHandle();
    if (!FTemporary.empty())
        DeleteFileQuietly(FTemporary);
}

void TOutputFile::Finish(TFileHandle File)
{
    // Only what the rename needs: the new data on the disk before the name
    // goes over to it. The folder itself is not flushed, as its old entry
    // and its new one both stand for a whole file.
    if (!FTemporary.empty())
        FlushToDisk(File);
    File.Close();
    if (FTemporary.empty())
        return;
    PutInPlace(FTemporary, FTarget.Path, FPath);
    FTemporary.clear();
}
