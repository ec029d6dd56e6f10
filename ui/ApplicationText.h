#pragma once

// The application's texts that follow fixed rules, the same for every
// window layer: no toolkit here.

#include <exception>
#include <functional>
#include <string>

// Lower-cases UTF-8 text by the platform's own case rules.
using TLowerCase = std::function<std::string(const std::string&)>;

// The application title for a program file: its name without the folder,
// cut at the first ".", every letter after the first lower-cased.
std::string ApplicationTitleOf(const std::string& ProgramFile, const TLowerCase& LowerCase);

// The error box's text: a full stop is added when the text is not empty and
// its last byte sorts after "." in byte order.
std::string WithFullStop(const std::string& Text);

// The text of an error raised in a handler, for its error box: its own, or
// one for an error that carries none.
std::string ErrorText(std::exception_ptr Error);
