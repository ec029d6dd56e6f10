#pragma once

// The application object of the window program: message loop, main window,
// title, icon, and the error box that shows an error raised by a handler.

#include "ApplicationText.h"

#include <QApplication>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class TApplication;

// Every event passes here; an error that escapes the widget that handled it
// ends up in the error box instead of leaving the message loop.
class TApplicationCore : public QApplication {
    Q_OBJECT

public:
    TApplicationCore(int& Argc, char** Argv, TApplication& Owner);
    bool notify(QObject* Receiver, QEvent* Event) override;
    TApplication& Owner() const { return FOwner; }

private:
    TApplication& FOwner;
};

class TApplication {
public:
    // NoDisplayHint finishes the one line printed, instead of a toolkit
    // abort, when there is no display to open a window on; the program
    // then ends with status 1.
    TApplication(int& Argc, char** Argv, const std::string& NoDisplayHint);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Fixed before the program's own code runs; the program never changes it.
    const QString& Title() const { return FTitle; }

    // Creates the main window; the application owns it until the end of
    // the run and Reference observes it.
    template <class TFormClass>
    void CreateForm(TFormClass*& Reference)
    {
        auto Form = std::make_unique<TFormClass>();
        Reference = Form.get();
        FMainForm = std::move(Form);
    }

    // Shows the main window and runs the message loop until it closes.
    int Run();

    // The error box for an error that a handler raised.
    void HandleException(std::exception_ptr Error);
    void ShowException(const std::string& Text);

    // The application of this process; tests and the program create one.
    static TApplication& Current();

private:
    QString FTitle;
    std::unique_ptr<TApplicationCore> FCore;
    std::unique_ptr<QWidget> FMainForm;
};

// Runs a handler on behalf of the widget that delivered its event; an error
// it raises is shown in the error box, and the loop goes on.
void DeliverEvent(const std::function<void()>& Handler);

// The application title for a program file (ApplicationText.h), by Qt's
// case rules.
QString ApplicationTitleOf(const std::string& ProgramFile);
