#include "OutputFile.h"

#include "Errors.h"
#include "platform/PathDelim.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace {

constexpr std::size_t LongestName = 255;
// The longest path the systems take, in bytes, the terminating zero left
// out: a temporary name longer than its output is cut to fit in it.
constexpr std::size_t LongestPath = 4095;
// More attempts than there are files to keep, links to them included, and
// runs that may hold a name of the same output.
constexpr int Attempts = 64;

// The number in a name that ends as ".N.partial" does, "" for none: the
// name is a temporary name of that number, or of none, if any.
std::string NumberIn(const std::string& Name)
{
    const std::string Suffix = ".partial";
    if (Name.size() < Suffix.size() || Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return {};
    const std::size_t End = Name.size() - Suffix.size();
    std::size_t Start = End;
    while (Start > 0 && Name[Start - 1] >= '0' && Name[Start - 1] <= '9')
        --Start;
    if (Start == End || Start == 0 || Name[Start - 1] != '.' || Name[Start] == '0')
        return {};
    return Name.substr(Start, End - Start);
}

// The temporary name of Target that ends with Suffix: its name part cut,
// where the name or the path would be too long, to leave room for it.
std::string TemporaryNameWith(const std::string& Target, const std::string& Suffix)
{
    const std::size_t Folder = DirectoryPartLength(Target);
    std::string Own = Target.substr(Folder);
    std::size_t Room = LongestName - 1 - std::min(Suffix.size(), LongestName - 1);
    // A path that fits but leaves no room for the longer name is cut too.
    if (Target.size() <= LongestPath && Folder + 1 + Suffix.size() < LongestPath)
        Room = std::min(Room, LongestPath - Folder - 1 - Suffix.size());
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

bool IsKept(const std::string& Name, const std::vector<TFileIdentity>& Kept)
{
    const TFileIdentity Id = IdentifyFile(Name);
    return std::any_of(Kept.begin(), Kept.end(), [&Id](const TFileIdentity& K) { return K == Id; });
}

} // namespace

std::string TemporaryNameOf(const std::string& Target, int Attempt)
{
    return TemporaryNameWith(Target, (Attempt == 0 ? std::string() : "." + std::to_string(Attempt)) + ".partial");
}

TOutputFile::TOutputFile(const std::string& Path, const std::vector<TFileIdentity>& Kept, TSharing Sharing,
                         const TInPlaceWarning& Warning)
    : TOutputFile(Path, WriteTargetOf(Path), Kept, Sharing, Warning)
{
}

TOutputFile::TOutputFile(const std::string& Path, TWriteTarget Target, const std::vector<TFileIdentity>& Kept,
                         TSharing Sharing, const TInPlaceWarning& Warning)
    : FPath(Path), FTarget(std::move(Target))
{
    if (FTarget.Refused != 0)
        throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::ForeignLink);
    if (FTarget.Kind == TFileKind::Pipe && !WritesIntoPipes())
        throw TInOutError(ioAccessDenied, Path, TFileOperation::Create, TFailureCause::NotOwnFile);
    if (FTarget.Kind != TFileKind::None && FTarget.Kind != TFileKind::PlainFile) {
        FFile = CreateForWriting(Path, Sharing);
        return;
    }
    bool InPlace = false;
    try {
        // Only where its temporary name will fit, so that a name too long
        // fails as it is created, as the output would.
        const std::string First = TemporaryNameOf(FTarget.Path, 0);
        const bool Fits = First.size() <= LongestPath &&
                          First.size() - DirectoryPartLength(First) <= LongestName &&
                          FTarget.Path.size() <= LongestPath &&
                          FTarget.Path.size() - DirectoryPartLength(FTarget.Path) <= LongestName;
        if (TReplacement Made = Fits ? CreateUnnamedReplacement(Path, FTarget, Sharing) : TReplacement();
            Made.File.IsOpen()) {
            FUnnamed = true;
            FKept = Kept;
            FFile = std::move(Made.File);
            return;
        }
        for (int Attempt = 0; Attempt < Attempts && !FFile.IsOpen(); ++Attempt) {
            const std::string Name = TemporaryNameOf(FTarget.Path, Attempt);
#ifdef _WIN32
            // Exclusive creation looks first: a file to keep is looked for
            // only where the name is taken.
            TReplacement Made = CreateReplacementUnlessKept(Path, FTarget, Name, Sharing, FRemoval,
                                                            [&] { return IsKept(Name, Kept); });
#else
            if (IsKept(Name, Kept))
                continue;
            TReplacement Made = CreateReplacement(Path, FTarget, Name, Sharing, FRemoval);
#endif
            if (Made.NameTaken)
                continue;
            InPlace = !Made.File.IsOpen();
            if (InPlace)
                break;
            FTemporary = Name;
            FFile = std::move(Made.File);
            FClaim = std::move(Made.Claim);
        }
    } catch (const TInOutError& E) {
        FRemoval.reset();
        if (E.ErrorCode() != ioAccessDenied || FTarget.Kind != TFileKind::PlainFile)
            throw;
        // The old file refused, which the same open in place tells again,
        // or a folder that may not be written: then in place is the one way.
        InPlace = true;
    }
    if (!FFile.IsOpen() && !InPlace) // every name taken
        throw TInOutError(ioAccessDenied, Path, TFileOperation::Create);
    if (InPlace) {
        // Told once the file is open, so that a file refused in place as
        // well is told of by its error alone. Runs that write it in place
        // take turns on the file, as they may share no folder's turn.
        FFile = CreateInTurn(Path, Sharing);
        if (Warning)
            Warning(Path);
    }
}

namespace {

// Every temporary name of Target starts as the one of no number does and
// as one of a long number, which is cut the most: what they share.
std::string TemporaryNamesStart(const std::string& Target)
{
    const std::string First = TemporaryNameOf(Target, 0);
    const std::string Longest = TemporaryNameWith(Target, "." + std::string(20, '9') + ".partial");
    const auto Differ = std::mismatch(First.begin(), First.end(), Longest.begin(), Longest.end());
    return First.substr(0, static_cast<std::size_t>(Differ.first - First.begin()));
}

bool IsTemporaryNameOf(const std::string& Name, const std::string& Target)
{
    if (Name.rfind(TemporaryNamesStart(Target), 0) != 0)
        return false;
    const std::string Number = NumberIn(Name);
    return Name == TemporaryNameOf(Target, 0) ||
           (!Number.empty() && Name == TemporaryNameWith(Target, "." + Number + ".partial"));
}

} // namespace

void RemoveLeftovers(const std::string& Path, const std::vector<TFileIdentity>& Kept)
{
    RemoveLeftoversOf({WriteTargetOf(Path)}, Kept);
}

void RemoveLeftoversOf(const std::vector<TWriteTarget>& Targets, const std::vector<TFileIdentity>& Kept)
{
    const auto Remove = [&Kept](const std::string& Name) {
        if (!IsKept(Name, Kept))
            (void)RemoveLeftover(Name);
    };
    std::vector<bool> Done(Targets.size(), false);
    for (std::size_t I = 0; I < Targets.size(); ++I) {
        if (Done[I] || Targets[I].Refused != 0)
            continue;
        // The targets in this one's folder, whose names the folder is
        // asked for together, as it may hold many files.
        const std::string Folder = Targets[I].Path.substr(0, DirectoryPartLength(Targets[I].Path));
        std::vector<const std::string*> Here;
        std::string Start = TemporaryNamesStart(Targets[I].Path);
        for (std::size_t K = I; K < Targets.size(); ++K) {
            const std::string& Target = Targets[K].Path;
            if (Done[K] || Targets[K].Refused != 0 || DirectoryPartLength(Target) != Folder.size() ||
                Target.compare(0, Folder.size(), Folder) != 0)
                continue;
            Done[K] = true;
            Here.push_back(&Target);
            const std::string Own = TemporaryNamesStart(Target);
            Start.resize(static_cast<std::size_t>(
                std::mismatch(Start.begin(), Start.end(), Own.begin(), Own.end()).first - Start.begin()));
        }
        const std::optional<std::vector<std::string>> Found = FilesStartingWith(Start);
        for (const std::string* Target : Here) {
            if (!Found) {
                // A folder that can't be listed: the names of the attempts a
                // run makes, each of them.
                for (int Attempt = 0; Attempt < Attempts; ++Attempt)
                    Remove(TemporaryNameOf(*Target, Attempt));
                continue;
            }
            for (const std::string& Name : *Found)
                if (IsTemporaryNameOf(Name, *Target))
                    Remove(Name);
        }
    }
}

TOutputFile::~TOutputFile()
{
    FFile = TFileHandle();
    FWritten = TFileHandle(); // one without a name is gone with it
    if (!FTemporary.empty())
        DeleteFileQuietly(FTemporary);
    // Only now may another run take the name for a leftover.
    FClaim = TFileHandle();
}

void TOutputFile::Finish(TFileHandle File)
{
    Complete(std::move(File));
    Flush();
    Place();
}

void TOutputFile::Complete(TFileHandle File)
{
    if (WrittenInPlace()) {
        File.Close();
        return;
    }
    StartWriteback(File);
    FWritten = std::move(File);
}

void TOutputFile::Flush()
{
    // Only what the rename needs: the new data on the disk before the name
    // goes over to it. The folder itself is not flushed, as its old entry
    // and its new one both stand for a whole file.
    if (!FWritten.IsOpen())
        return;
    FlushToDisk(FWritten);
    if (!FUnnamed)
        FWritten.Close();
}

void TOutputFile::Place()
{
    if (FUnnamed) {
        // Named and moved with interrupts deferred, so that an interrupt
        // never finds the name.
        const TInterruptsDeferred Deferred;
        for (int Attempt = 0, Retries = 0; Attempt < Attempts; ++Attempt) {
            const std::string Name = TemporaryNameOf(FTarget.Path, Attempt);
            if (NameUnnamed(FWritten, Name, FPath)) {
                try {
                    PutInPlace(Name, FTarget.Path, FPath);
                } catch (...) {
                    DeleteFileQuietly(Name);
                    throw;
                }
                FUnnamed = false;
                FWritten = TFileHandle();
                return;
            }
            // A file to keep, or a live run's, takes another name; one that
            // a killed run left is removed and its name taken.
            if (IsKept(Name, FKept) || RemoveLeftover(Name) == TLeftover::Kept || ++Retries > 8)
                continue;
            --Attempt;
        }
        throw TInOutError(ioAccessDenied, FPath, TFileOperation::Close);
    }
    if (FTemporary.empty())
        return;
    PutInPlace(FTemporary, FTarget.Path, FPath);
    FTemporary.clear();
    FRemoval.reset();
    FClaim = TFileHandle();
}
