// The window rules both layers share, without a toolkit: what a caption's
// "&" marks, where a button's picture and caption go, which control a
// shortcut letter presses, and the error box's text.

#include "ApplicationText.h"
#include "ButtonLayout.h"
#include "Errors.h"
#include "Shortcuts.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The layers' other character type, from a caption of single UTF-16 units.
std::wstring Wide(std::u16string_view Text)
{
    return std::wstring(Text.begin(), Text.end());
}

constexpr std::size_t None = std::u16string_view::npos;

} // namespace

// Letter, measured text and marked text of a caption, in both character
// types: the letter is the one the marked text underlines, and the text
// shown is the marked text read as a toolkit reads "&".
TEST(TCaption, LetterShownAndMarked)
{
    struct TCase {
        const char* What;
        std::u16string_view Caption;
        std::size_t Letter;
        std::u16string_view Shown;
        std::u16string_view Marked;
    };
    const TCase Cases[] = {
        {"no ampersand", u"plain", None, u"plain", u"plain"},
        {"empty", u"", None, u"", u""},
        {"first letter", u"&Do it !", 1, u"Do it !", u"&Do it !"},
        {"inside", u"E&xit", 2, u"Exit", u"E&xit"},
        {"only a doubled ampersand", u"a&&b", None, u"a&b", u"a&&b"},
        {"a letter right after a doubled ampersand", u"&&x", None, u"&x", u"&&x"},
        {"a letter after a doubled ampersand", u"Salt && &pepper", 9, u"Salt & pepper", u"Salt && &pepper"},
        {"a shortcut right after a doubled ampersand", u"a&&&b", 4, u"a&b", u"a&&&b"},
        {"trailing ampersand", u"Save&", None, u"Save", u"Save"},
        {"ampersand alone", u"&", None, u"", u""},
        {"trailing after a doubled one", u"a&&&", None, u"a&", u"a&&"},
        {"two marks, the first counts", u"&a&b", 1, u"ab", u"&ab"},
        {"a letter outside ASCII", u"\u00c4&\u00e4", 2, u"\u00c4\u00e4", u"\u00c4&\u00e4"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(ShortcutIndex(C.Caption), C.Letter);
        EXPECT_EQ(CaptionShown(C.Caption), C.Shown);
        EXPECT_EQ(CaptionMarked(C.Caption), C.Marked);

        const std::wstring Caption = Wide(C.Caption);
        EXPECT_EQ(ShortcutIndex(std::wstring_view(Caption)), C.Letter);
        EXPECT_EQ(CaptionShown(std::wstring_view(Caption)), Wide(C.Shown));
        EXPECT_EQ(CaptionMarked(std::wstring_view(Caption)), Wide(C.Marked));

        // Marked again it stays as it is, and it has the same letter.
        const std::u16string Marked = CaptionMarked(C.Caption);
        EXPECT_EQ(CaptionMarked(std::u16string_view(Marked)), Marked);
        EXPECT_EQ(CaptionShown(std::u16string_view(Marked)), C.Shown);
        if (C.Letter == None)
            EXPECT_EQ(ShortcutIndex(std::u16string_view(Marked)), None);
        else
            EXPECT_EQ(Marked[ShortcutIndex(std::u16string_view(Marked))], C.Caption[C.Letter]);
    }
}

// Places relative to the drawing area, the button less its one-pixel border.
TEST(TButtonLayout, PictureAndCaption)
{
    struct TCase {
        const char* What;
        TExtent Area, Glyph, Caption;
        int Margin, Spacing;
        TPlace WantGlyph, WantCaption;
    };
    const TCase Cases[] = {
        // The window's buttons: 153 x 33 and 137 x 25 with margin 4.
        {"loudspeaker", {151, 31}, {16, 16}, {40, 13}, 4, 4, {4, 8}, {24, 9}},
        {"doorway", {151, 31}, {18, 18}, {24, 13}, 4, 4, {4, 7}, {26, 9}},
        {"no picture", {135, 23}, {0, 0}, {90, 13}, 4, 4, {4, 12}, {4, 5}},
        // At 144 DPI margin and spacing come scaled, as the sizes do.
        {"scaled", {228, 48}, {24, 24}, {60, 20}, 6, 6, {6, 12}, {36, 14}},
        // Negative margin: the content centred, an odd spare pixel before it.
        {"centred", {100, 30}, {16, 16}, {40, 12}, -1, 4, {20, 7}, {40, 9}},
        {"centred, odd spare", {101, 31}, {16, 16}, {40, 12}, -1, 4, {21, 8}, {41, 10}},
        {"centred, no picture", {101, 31}, {0, 0}, {40, 12}, -1, 4, {31, 16}, {31, 10}},
        {"margin 0", {100, 30}, {16, 16}, {40, 12}, 0, 4, {0, 7}, {20, 9}},
        // Larger than the area: the spare is negative, and split the same way.
        {"too wide", {20, 10}, {16, 16}, {40, 12}, -1, 4, {-20, -3}, {0, -1}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const TButtonContent Content = PlaceButtonContent(C.Area, C.Glyph, C.Caption, C.Margin, C.Spacing);
        EXPECT_EQ(Content.Glyph.Left, C.WantGlyph.Left);
        EXPECT_EQ(Content.Glyph.Top, C.WantGlyph.Top);
        EXPECT_EQ(Content.Caption.Left, C.WantCaption.Left);
        EXPECT_EQ(Content.Caption.Top, C.WantCaption.Top);
    }
}

// The first control in the form's order that has the letter and can take
// it; a hidden or disabled one lets it pass to the next.
TEST(TShortcutTarget, WhichControlTakesTheLetter)
{
    struct TCase {
        const char* What;
        std::vector<TShortcutHolder> Holders;
        char32_t Letter;
        std::optional<std::size_t> Want;
    };
    const TShortcutHolder D{U'D', true, true}, X{U'X', true, true};
    const TCase Cases[] = {
        {"the one with the letter", {D, X}, U'X', 1},
        {"no control has it", {D, X}, U'Q', std::nullopt},
        {"no controls", {}, U'D', std::nullopt},
        {"hidden", {{U'D', false, true}}, U'D', std::nullopt},
        {"disabled", {{U'D', true, false}}, U'D', std::nullopt},
        {"hidden and disabled", {{U'D', false, false}}, U'D', std::nullopt},
        {"two with one letter: the first", {D, X, {U'D', true, true}}, U'D', 0},
        {"two with one letter, the first hidden", {{U'D', false, true}, X, D}, U'D', 2},
        {"two with one letter, the first disabled", {{U'D', true, false}, X, D}, U'D', 2},
        {"a control without a letter takes no letter", {{0, true, true}}, 0, std::nullopt},
        {"compared as given: a lower-case letter is another letter", {D}, U'd', std::nullopt},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(ShortcutTarget(C.Holders, C.Letter), C.Want);
    }
}

// What the error box says for an error raised in a handler.
TEST(TErrorText, BoxText)
{
    struct TCase {
        const char* What;
        std::function<void()> Raise;
        std::string Shown;
    };
    const TCase Cases[] = {
        {"assertion", [] { throw TAssertionError("Bug - InfoCallback is needed.", "Process", 35); },
         "Bug - InfoCallback is needed. (Process, line 35)"},
        {"I/O error", [] { throw TInOutError(ioFileNotFound); }, "File not found."},
        {"another standard error", [] { throw std::runtime_error("Out of room"); }, "Out of room."},
        {"empty text", [] { throw std::runtime_error(""); }, ""},
        {"not a standard error", [] { throw 42; }, "An error of an unknown kind."},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        std::exception_ptr Error;
        try {
            C.Raise();
        } catch (...) {
            Error = std::current_exception();
        }
        ASSERT_TRUE(Error);
        EXPECT_EQ(WithFullStop(ErrorText(Error)), C.Shown);
    }
}
