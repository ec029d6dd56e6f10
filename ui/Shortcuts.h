#pragma once

// The shortcut rules of captions and forms, the same for every window
// layer: no toolkit here. In a caption "&" marks the next character as the
// shortcut letter and "&&" stands for one ampersand; the first marked
// character is the shortcut.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Where the shortcut letter stands in Caption, or npos when it has none.
template <class TChar>
std::size_t ShortcutIndex(std::basic_string_view<TChar> Caption);

// The caption as it reads on the screen: "&&" one ampersand, every other
// "&" gone. It is what is measured.
template <class TChar>
std::basic_string<TChar> CaptionShown(std::basic_string_view<TChar> Caption);

// The caption for a toolkit's drawing with its "&" underline: the text
// shown, its ampersands doubled, with "&" before the shortcut letter
// alone, so that what is drawn underlined is the shortcut and nothing else.
template <class TChar>
std::basic_string<TChar> CaptionMarked(std::basic_string_view<TChar> Caption);

// A control that may take a shortcut: its letter as the layer compares
// letters (upper case), 0 when it has none.
struct TShortcutHolder {
    char32_t Letter = 0;
    bool Visible = false;
    bool Enabled = false;
};

// Which of Holders, in the form's order, a shortcut letter presses: the
// first one that has the letter and is visible and enabled.
std::optional<std::size_t> ShortcutTarget(std::span<const TShortcutHolder> Holders, char32_t Letter);
