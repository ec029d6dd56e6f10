#pragma once

// The application object of the window program: title, icon, the hidden
// application window, the message loop, the main window, and the error box
// that shows an error raised by a handler.

#include "Form.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class TApplicationWindow;

class TApplication {
public:
    // One per process. NoDisplayHint finishes the one line written when no
    // window can be made at all.
    TApplication(int& Argc, char** Argv, const std::string& NoDisplayHint = {});
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Fixed before the program's own code runs; the program never changes it.
    const std::string& Title() const { return FTitle; }
    // The hidden application window, owner of the main window and the error box.
    HWND Handle() const noexcept;

    // Creates the main window; the application owns it until the end of
    // the run and Reference observes it.
    template <class TFormClass>
    void CreateForm(TFormClass*& Reference)
    {
        auto Form = std::make_unique<TFormClass>();
        Reference = Form.get();
        SetMainForm(std::move(Form));
    }
    TForm* MainForm() const noexcept { return FMainForm.get(); }

    // Shows the main window and runs the message loop until it closes.
    int Run();
    // Ends the message loop.
    void Terminate() noexcept;
    // Handles the messages waiting now; false once the loop was told to end.
    bool ProcessMessages();

    // The error box for an error that a handler raised.
    void HandleException(std::exception_ptr Error) noexcept;
    void ShowException(const std::string& Text);

    // The application of this process.
    static TApplication& Current();
    static TApplication* Instance() noexcept;

private:
    void SetMainForm(std::unique_ptr<TForm> Form);

    std::string FTitle;
    struct TIcons;
    std::unique_ptr<TIcons> FIcons;
    std::unique_ptr<TApplicationWindow> FWindow;
    std::unique_ptr<TForm> FMainForm;
    bool FTerminated = false;
};

// Where an error raised while a message was handled ends: the error box.
void HandleMessageError(std::exception_ptr Error) noexcept;

// Runs the handler of one window message; an error it raises is shown in
// the error box, the message counts as handled, and the loop goes on.
template <class THandler>
LRESULT DeliverMessage(THandler&& Handler) noexcept
{
    try {
        return Handler();
    } catch (...) {
        HandleMessageError(std::current_exception());
        return 0;
    }
}

// Runs a handler on behalf of the window that delivered its message; an
// error it raises is shown in the error box, and the loop goes on.
void DeliverEvent(const std::function<void()>& Handler);

// The application title of the program file ProgramFile (UTF-8), by the
// system's case rules.
std::string ApplicationTitleOfProgram(const std::string& ProgramFile);
