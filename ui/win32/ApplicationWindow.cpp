#include "ApplicationWindow.h"

namespace {

constexpr const wchar_t* ClassName = L"Tindrel2Application";

} // namespace

TApplicationWindow::TApplicationWindow(const std::string& Title, HICON Icon, HICON SmallIcon)
{
    RegisterWindowClass(ClassName, 0, Icon, SmallIcon);
    const int Width = GetSystemMetrics(SM_CXSCREEN);
    const int Height = GetSystemMetrics(SM_CYSCREEN);
    const RECT Bounds{Width / 2, Height / 2, Width / 2, Height / 2};
    CreateHandle(0, ClassName, Title, WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                 Bounds, nullptr);
}

void TApplicationWindow::Show()
{
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

LRESULT TApplicationWindow::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_ACTIVATE:
        return WMActivate(WParam, LParam);
    case WM_CLOSE:
        return WMClose();
    default:
        return TWindow::HandleMessage(Message, WParam, LParam);
    }
}

// Picked in the task bar: the input goes to the main window, or to the
// box or dialog that holds it.
LRESULT TApplicationWindow::WMActivate(WPARAM WParam, LPARAM LParam)
{
    if (LOWORD(WParam) != WA_INACTIVE && FMainWindow && IsWindowVisible(FMainWindow)) {
        const HWND Target = GetLastActivePopup(FMainWindow);
        SetActiveWindow(Target && IsWindowEnabled(Target) ? Target : FMainWindow);
        return 0;
    }
    return DefaultHandling(WM_ACTIVATE, WParam, LParam);
}

// "Close window" from the task bar closes the main window, as its close box does.
LRESULT TApplicationWindow::WMClose()
{
    if (FMainWindow && IsWindowEnabled(FMainWindow))
        PostMessageW(FMainWindow, WM_CLOSE, 0, 0);
    return 0;
}
