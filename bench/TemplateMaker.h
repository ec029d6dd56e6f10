#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Templates of a chosen size and kind, for measuring the conversion.
enum class TTemplateShape {
    ShortLines,      // header-like lines of a few dozen bytes, no blocks
    LongLines,       // lines of 100 KiB, no blocks
    ParameterBlocks, // modules whose blocks hold 16 parameter lines each
};

struct TGeneratedTemplate {
    std::string Text;            // exactly the size asked for, CR LF line breaks
    std::size_t BlockParameters; // parameter lines inside blocks
};

TGeneratedTemplate MakeTemplate(TTemplateShape Shape, std::size_t Size);

const char* ShapeName(TTemplateShape Shape);
std::optional<TTemplateShape> ShapeNamed(std::string_view Name);
