/*
 * Reads a 3.0 text into the modules, cables, values and names of a TPatchFile, adding what does
 * not fit to its Problems and reading on. Read cuts the lines into bracketed sections, Section
 * picks the handling by name, and Area turns a dump section into rows of numbers that the row
 * methods check and store. Sections are taken in file order, and cable, parameter, custom and name
 * rows look up modules already stored, so [ModuleDump] has to come before them; otherwise their
 * rows are reported as naming a module it lacks.
 */
#include "Patch30.h"

#include "PatchLoad.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The pieces are views into Line's own characters, so they last only as long as that text does.
// Runs of blanks count as one separator, and a blank line gives an empty list.
std::vector<std::string_view> Tokens(std::string_view Line)
{
    std::vector<std::string_view> Found;
    std::size_t At = 0;
    while (At < Line.size()) {
        while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t'))
            ++At;
        const std::size_t Start = At;
        while (At < Line.size() && Line[At] != ' ' && Line[At] != '\t')
            ++At;
        if (At > Start)
            Found.push_back(Line.substr(Start, At - Start));
    }
    return Found;
}

// Strips the same two characters Tokens splits at, so a line that is not empty after this has at
// least one token; Area relies on that when it takes First.front().
std::string_view Trimmed(std::string_view Line)
{
    while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t'))
        Line.remove_prefix(1);
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t'))
        Line.remove_suffix(1);
    return Line;
}

// Ignores case for A to Z only, whatever the locale.
bool SameLetters(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
               return Lower(X) == Lower(Y);
           });
}

// One row of a section of an area, with its line.
struct TRow {
    std::vector<int> Numbers;
    // A view into the patch's Lines, which the reader leaves unchanged while rows are in use.
    std::string_view Rest; // the text after the first number (a name)
    std::size_t Line = 0;
};

class TReader {
public:
    explicit TReader(TPatchFile& Patch) : FPatch(Patch) {}

    void Read()
    {
        std::size_t L = 0;
        while (L < FPatch.Lines.size()) {
            const std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.empty()) {
                ++L;
                continue;
            }
            // A section opens with a bracketed name of at least one character. A closing tag met
            // here, such as a stray [/Header], has no section to end and is reported like loose
            // text.
            if (Line.size() < 3 || Line.front() != '[' || Line.back() != ']' || Line[1] == '/') {
                Problem(L, "is outside any section: " + std::string(Line));
                ++L;
                continue;
            }
            const std::string Name(Line.substr(1, Line.size() - 2));
            const std::size_t Start = L++;
            std::vector<std::size_t> Body;
            bool Closed = false;
            while (L < FPatch.Lines.size()) {
                const std::string_view Inner = Trimmed(FPatch.Lines[L]);
                // The 3 counts "[/" and "]", so for Header the line must be 9 characters long. The
                // size test comes first, which keeps the substr and the comparison within the
                // line. Case is ignored here, so [/header] closes [Header], though Section matches
                // opening names exactly.
                if (Inner.size() == Name.size() + 3 && Inner.starts_with("[/") && SameLetters(Inner.substr(2, Name.size()), Name) && Inner.back() == ']') {
                    Closed = true;
                    ++L;
                    break;
                }
                // Whatever is not the matching end tag belongs to the body, even another section's
                // heading. Notes can thus hold bracketed lines, but an unclosed section takes in
                // the rest of the file.
                Body.push_back(L++);
            }
            if (!Closed)
                Problem(Start, "[" + Name + "] is never closed by [/" + Name + "]");
            // A section without its end is still read, after the problem is noted.
            Section(Name, Start, Body);
        }
    }

private:
    void Problem(std::size_t Line, const std::string& What)
    {
        // Line counts from 0 inside the reader and from 1 in the message.
        FPatch.Problems.push_back({TPatchProblemKind::Line, "line " + std::to_string(Line + 1) + " " + What});
    }

    void Section(const std::string& Name, std::size_t Start, const std::vector<std::size_t>& Body)
    {
        TPatchSection Section{Name, {}, Start};
        if (Name == "Header") {
            Header(Section, Body);
        } else if (Name == "Notes") {
            // Free text, as the editors keep it.
        } else if (Name == "ModuleDump" || Name == "CableDump" || Name == "ParameterDump" || Name == "CustomDump" ||
                   Name == "NameDump") {
            // These five share one layout, an area number followed by rows, and differ only in
            // what a row means.
            Area(Name, Start, Body);
        } else if (Name != "CurrentNoteDump" && Name != "KnobMapDump" && Name != "MorphMapDump" &&
                   Name != "KeyboardAssignment" && Name != "CtrlMapDump") {
            FPatch.Problems.push_back({TPatchProblemKind::Section, "unknown section [" + Name + "]"});
        }
        // Kept for unknown names too, with the line of the heading; only [Header] fills in Fields.
        FPatch.Sections.push_back(std::move(Section));
    }

    void Header(TPatchSection& Section, const std::vector<std::size_t>& Body)
    {
        std::size_t Numbers = 0;
        for (const std::size_t L : Body) {
            const std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.starts_with("Version=")) {
                Section.Fields.push_back({"Version", std::string(Line.substr(8)), L});
                continue;
            }
            for (const std::string_view Token : Tokens(Line)) {
                if (!PatchNumber(Token))
                    Problem(L, "of [Header] holds '" + std::string(Token) + "', which is no number");
                // Counted even when the token is no number, so one bad token among 23 gives one
                // problem and not a wrong total as well. The count runs over the whole section,
                // however its lines are broken.
                ++Numbers;
            }
        }
        if (Numbers != 23)
            FPatch.Problems.push_back(
                {TPatchProblemKind::Section, "[Header] holds " + std::to_string(Numbers) + " numbers, not 23"});
    }

    // The area on the first line (NME: some files glue the first row to
    // it), then the rows.
    void Area(const std::string& Name, std::size_t Start, const std::vector<std::size_t>& Body)
    {
        // Rows are gathered first and handed on only after the whole body has parsed, so a bad
        // number in any row drops the section's other rows too, and nothing of it is stored.
        std::optional<int> Area;
        std::vector<TRow> Rows;
        for (const std::size_t L : Body) {
            std::string_view Line = Trimmed(FPatch.Lines[L]);
            if (Line.empty())
                continue;
            if (!Area) {
                const std::vector<std::string_view> First = Tokens(Line);
                Area = PatchNumber(First.front());
                if (!Area || (*Area != Patch30PolyArea && *Area != Patch30CommonArea)) {
                    Problem(L, "of [" + Name + "] does not start with its area, 1 or 0");
                    return;
                }
                // What follows the area on its line is the first row: "1 3 7 0 4" gives area 1 and
                // the row 3 7 0 4. If nothing follows, the rows start on the next line.
                Line = Trimmed(Line.substr(First.front().size()));
                if (Line.empty())
                    continue;
            }
            TRow Row;
            Row.Line = L;
            const std::vector<std::string_view> Parts = Tokens(Line);
            const bool Named = Name == "NameDump";
            // In [NameDump] only the index is parsed as a number, since the name after it may hold
            // anything.
            for (std::size_t T = 0; T < Parts.size() && (!Named || T == 0); ++T) {
                const auto N = PatchNumber(Parts[T]);
                if (!N) {
                    Problem(L, "of [" + Name + "] holds '" + std::string(Parts[T]) + "', which is no number");
                    return;
                }
                Row.Numbers.push_back(*N);
            }
            if (Named) {
                // Only the first space separates, so "3 Osc A" keeps "Osc A" whole; an index with
                // nothing after it gives an empty name.
                const std::size_t Space = Line.find(' ');
                Row.Rest = Space == std::string_view::npos ? std::string_view() : Line.substr(Space + 1);
            }
            Rows.push_back(Row);
        }
        if (!Area) {
            Problem(Start, "[" + Name + "] names no area");
            return;
        }
        // Common-area rows are never stored. Modules among them give a single problem, placed at
        // the first row and naming their count; the other sections' rows are dropped without one.
        if (*Area == Patch30CommonArea) {
            if (Name == "ModuleDump" && !Rows.empty())
                Problem(Rows.front().Line, "of [ModuleDump] 0: " + std::to_string(Rows.size()) +
                                               " modules of the common area, which are not read here");
            return;
        }
        for (const TRow& Row : Rows) {
            if (Name == "ModuleDump")
                ModuleRow(Row);
            else if (Name == "CableDump")
                CableRow(Row);
            else if (Name == "ParameterDump")
                ParameterRow(Row);
            else if (Name == "CustomDump")
                CustomRow(Row);
            else
                NameRow(Row);
        }
    }

    // Points into FPatch.Modules, to which ModuleRow appends, so the result is used within one row
    // and not kept.
    TPatchModule* Module(int Index)
    {
        const auto Found = std::find_if(FPatch.Modules.begin(), FPatch.Modules.end(),
                                        [Index](const TPatchModule& M) { return M.Index == Index; });
        return Found == FPatch.Modules.end() ? nullptr : &*Found;
    }

    TPatchModule* RowModule(const TRow& Row, const char* Section)
    {
        TPatchModule* Found = Row.Numbers.empty() ? nullptr : Module(Row.Numbers.front());
        if (Found == nullptr)
            Problem(Row.Line, std::string("of [") + Section + "] names a module the [ModuleDump] lacks");
        return Found;
    }

    void ModuleRow(const TRow& Row)
    {
        if (Row.Numbers.size() != 4) {
            Problem(Row.Line, "of [ModuleDump] is not 'index type x y'");
            return;
        }
        // Indexes start at 1, and the first module with an index keeps it; a later one is reported
        // and left out.
        if (Row.Numbers[0] < 1 || Module(Row.Numbers[0]) != nullptr) {
            Problem(Row.Line, "of [ModuleDump]: module " + std::to_string(Row.Numbers[0]) + " twice or out of range");
            return;
        }
        TPatchModule M;
        M.Index = Row.Numbers[0];
        M.Type = Row.Numbers[1];
        M.Col = Row.Numbers[2];
        // Whole-number division, so y 6 and y 7 both become row 3.
        M.Row = Row.Numbers[3] / 2;
        FPatch.Modules.push_back(std::move(M));
    }

    // "colour module connector kind module connector kind": the input
    // first as 3.03 writes it, or, in earlier files, the output.
    void CableRow(const TRow& Row)
    {
        const std::vector<int>& N = Row.Numbers;
        // Kind 1 is an output and 0 an input. Two outputs are refused because no input would be
        // left to store the cable at; two inputs are allowed.
        if (N.size() != 7 || N[3] < 0 || N[3] > 1 || N[6] < 0 || N[6] > 1 || (N[3] == 1 && N[6] == 1)) {
            Problem(Row.Line, "of [CableDump] is no cable 'colour module input 0 module connector kind'");
            return;
        }
        const bool InputFirst = N[3] == 0;
        const int InModule = InputFirst ? N[1] : N[4];
        const int Input = InputFirst ? N[2] : N[5];
        const int FromModule = InputFirst ? N[4] : N[1];
        // An output is told from an input by adding PatchOutputConnector. "0 5 2 0 3 1 1" and, in
        // the older order, "0 3 1 1 5 2 0" both give input 2 of module 5, fed from module 3 by
        // connector 1 plus that offset. With two inputs the first is the end and the second the
        // source, without the offset.
        const int FromConnector = InputFirst ? N[5] + (N[6] == 1 ? PatchOutputConnector : 0) : N[2] + PatchOutputConnector;
        TPatchModule* Into = Module(InModule);
        if (Into == nullptr || Module(FromModule) == nullptr) {
            Problem(Row.Line, "of [CableDump] names a module the [ModuleDump] lacks");
            return;
        }
        // Cables are keyed by input, so the first one into an input stays and a second is only
        // reported.
        if (!Into->Cables.emplace(Input, TPatchCable{FromModule, FromConnector, N[0]}).second)
            Problem(Row.Line, "of [CableDump]: a second cable into input " + std::to_string(Input) + " of " +
                                  Patch30ModuleName(Into->Index, Into->Type));
    }

    void ParameterRow(const TRow& Row)
    {
        TPatchModule* M = RowModule(Row, "ParameterDump");
        if (M == nullptr)
            return;
        const std::vector<int>& N = Row.Numbers;
        // The size is tested before N[1] and N[2] are read, and the count must match the values
        // present: "5 7 2 64 100" fits a module 5 of type 7 and stores 64 as parameter 0 and 100
        // as parameter 1.
        if (N.size() < 3 || N[1] != M->Type || N[2] < 0 || static_cast<std::size_t>(N[2]) + 3 != N.size()) {
            Problem(Row.Line, "of [ParameterDump] is not 'index type count values' for " + Patch30ModuleName(M->Index, M->Type));
            return;
        }
        const TModuleParams* Params = FindModuleParams(M->Type);
        // A count that differs from the table's is reported, yet the values are stored all the
        // same. A type the table lacks skips this check.
        if (Params != nullptr && Params->Highest.size() != static_cast<std::size_t>(N[2]))
            Problem(Row.Line, "of [ParameterDump] gives " + Patch30ModuleName(M->Index, M->Type) + " " + std::to_string(N[2]) +
                                  " parameters, not its " + std::to_string(Params->Highest.size()));
        for (int P = 0; P < N[2]; ++P)
            M->Loaded[P] = N[3 + static_cast<std::size_t>(P)];
    }

    // Checks the row's shape and its module only; the values are not kept in the patch.
    void CustomRow(const TRow& Row)
    {
        TPatchModule* M = RowModule(Row, "CustomDump");
        if (M != nullptr && (Row.Numbers.size() < 2 || Row.Numbers[1] < 0 ||
                             static_cast<std::size_t>(Row.Numbers[1]) + 2 != Row.Numbers.size()))
            Problem(Row.Line, "of [CustomDump] is not 'index count values' for " + Patch30ModuleName(M->Index, M->Type));
    }

    void NameRow(const TRow& Row)
    {
        if (TPatchModule* M = RowModule(Row, "NameDump"))
            M->Name = std::string(Row.Rest);
    }

    TPatchFile& FPatch;
};

} // namespace

// Modules are added to those Patch already holds, and failures show only in Patch.Problems, as
// nothing is returned.
void ReadPatch30(TPatchFile& Patch)
{
    TReader(Patch).Read();
}
