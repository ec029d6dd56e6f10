#pragma once

// The application's own window: never seen itself, it carries the
// application title and the icon, so that the task bar shows them, and it
// owns the main window, which therefore has no task-bar button of its own.

#include "Window.h"

#include <string>

class TApplicationWindow : public TWindow {
public:
    TApplicationWindow(const std::string& Title, HICON Icon, HICON SmallIcon);

    // The window it hands activation and a close request on to.
    void SetMainWindow(HWND Window) noexcept { FMainWindow = Window; }
    // Shown with no size: the task-bar button appears, nothing else.
    void Show();

protected:
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) override;

private:
    LRESULT WMActivate(WPARAM WParam, LPARAM LParam);
    LRESULT WMClose();

    HWND FMainWindow = nullptr;
};
