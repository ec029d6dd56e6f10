#pragma once

#include <stdexcept>
#include <string>

// A broken precondition: "<message> (<source>, line <n>)".
class TAssertionError : public std::runtime_error {
public:
    TAssertionError(const std::string& Message, const std::string& Source, int Line);
};

// A failed file operation, with the runtime file layer's code and text.
class TInOutError : public std::runtime_error {
public:
    explicit TInOutError(int Code);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// The text that goes with an I/O error code ("File not found", "I/O error 28", ...).
std::string InOutErrorText(int Code);

// Codes of the file layer itself, beside the operating system's 2 to 5.
constexpr int ioFileNotFound = 2;
constexpr int ioInvalidFilename = 3;
constexpr int ioTooManyOpenFiles = 4;
constexpr int ioAccessDenied = 5;
constexpr int ioReadBeyondEnd = 100;
constexpr int ioDiskFull = 101;
constexpr int ioInvalidNumericInput = 106;
