#include "TemplateMaker.h"

#include <array>

namespace {

constexpr std::size_t LongLineSize = 100 * 1024;
constexpr int StepsPerModule = 16;

constexpr std::array Shapes{TTemplateShape::ShortLines, TTemplateShape::LongLines,
                            TTemplateShape::ParameterBlocks};

// Adds Piece only while it fits, so that the text never exceeds Size.
bool AppendIfFits(std::string& Text, const std::string& Piece, std::size_t Size)
{
    if (Text.size() + Piece.size() > Size)
        return false;
    Text += Piece;
    return true;
}

// Fills the text up to exactly Size with one line outside any block.
void Pad(std::string& Text, std::size_t Size)
{
    const std::size_t Left = Size - Text.size();
    if (Left == 0)
        return;
    if (Left == 1) {
        Text += 'x'; // a last line without a break
        return;
    }
    Text.append(Left - 2, 'x');
    Text += "\r\n";
}

std::string ShortLine(unsigned N)
{
    const char* Key = N % 3 == 0 ? "Name=Module " : N % 3 == 1 ? "Position=" : "Comment=step ";
    return Key + std::to_string(N) + "\r\n";
}

std::string LongLine()
{
    std::string Line = "Name=";
    for (std::size_t I = Line.size(); I < LongLineSize - 2; ++I)
        Line += static_cast<char>('a' + I % 26);
    return Line + "\r\n";
}

std::string Module(unsigned M)
{
    std::string Text = "[Module " + std::to_string(M) + "]\r\nName=Steps\r\nPosition=" +
                       std::to_string(M % 8 * 20) + "," + std::to_string(M / 8 % 100) +
                       "\r\nType=91\r\n";
    for (int S = 0; S < StepsPerModule; ++S) {
        Text += 'P';
        Text += std::to_string(S);
        Text += "=64\r\n";
    }
    return Text + "P16=15\r\n\r\n";
}

} // namespace

TGeneratedTemplate MakeTemplate(TTemplateShape Shape, std::size_t Size)
{
    TGeneratedTemplate Result{{}, 0};
    Result.Text.reserve(Size);
    switch (Shape) {
    case TTemplateShape::ShortLines:
        for (unsigned N = 0; AppendIfFits(Result.Text, ShortLine(N), Size); ++N) {
        }
        break;
    case TTemplateShape::LongLines: {
        const std::string Line = LongLine();
        while (AppendIfFits(Result.Text, Line, Size)) {
        }
        break;
    }
    case TTemplateShape::ParameterBlocks:
        for (unsigned M = 1; AppendIfFits(Result.Text, Module(M), Size); ++M)
            Result.BlockParameters += StepsPerModule;
        break;
    }
    Pad(Result.Text, Size);
    return Result;
}

const char* ShapeName(TTemplateShape Shape)
{
    switch (Shape) {
    case TTemplateShape::ShortLines: return "short-lines";
    case TTemplateShape::LongLines: return "100KiB-lines";
    case TTemplateShape::ParameterBlocks: return "parameter-blocks";
    }
    return "";
}

std::optional<TTemplateShape> ShapeNamed(std::string_view Name)
{
    for (TTemplateShape Shape : Shapes)
        if (Name == ShapeName(Shape))
            return Shape;
    return std::nullopt;
}
