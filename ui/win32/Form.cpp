#include "Form.h"

#include "Application.h"
#include "Shortcuts.h"
#include "platform/PointerFromInteger.h"
#include "platform/WideText.h"

#include <algorithm>

namespace {

constexpr const wchar_t* ClassName = L"Tindrel2Form";

// The dialog frame: caption, window menu and close box, fixed size.
constexpr DWORD FormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

} // namespace

wchar_t ShortcutCase(wchar_t Letter)
{
    CharUpperBuffW(&Letter, 1);
    return Letter;
}

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    FBounds = RECT{Left, Top, Left + Width, Top + Height};
    // The edges are scaled, not the sizes, so that controls whose edges
    // meet at 96 DPI meet at every DPI.
    if (Handle()) {
        const int ScaledLeft = ScaledToScreen(Left), ScaledTop = ScaledToScreen(Top);
        SetWindowPos(Handle(), nullptr, ScaledLeft, ScaledTop, ScaledToScreen(Left + Width) - ScaledLeft,
                     ScaledToScreen(Top + Height) - ScaledTop, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int TControl::ScaledToScreen(int Pixels) const
{
    return FOwner.ScaledToScreen(Pixels);
}

HBRUSH TControl::ControlColor(HDC)
{
    return nullptr;
}

TForm::TForm()
{
    RegisterWindowClass(ClassName, 0);
    const TApplication* Application = TApplication::Instance();
    CreateHandle(FormExStyle, ClassName, "", FormStyle, RECT{0, 0, 0, 0},
                 Application ? Application->Handle() : nullptr);
    // No icon in the title bar, not even the system's default one.
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, 0);
    SetColor(FColor);
}

TForm::~TForm()
{
    // The components go first, while the form's window is still there.
    FComponents.clear();
}

void TForm::SetCaption(const std::string& Caption)
{
    SetWindowTextW(Handle(), WideFromUtf8Replacing(Caption).c_str());
}

std::string TForm::Caption() const
{
    std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(GetWindowTextW(Handle(), Text.data(), static_cast<int>(Text.size()))));
    return Utf8FromWide(Text);
}

void TForm::SetClientSize(int Width, int Height)
{
    RECT Outer{0, 0, ScaledToScreen(Width), ScaledToScreen(Height)};
    AdjustWindowRectEx(&Outer, FormStyle, FALSE, FormExStyle);
    SetWindowPos(Handle(), nullptr, 0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (FPlaced)
        PlaceOnScreen();
}

void TForm::SetColor(TColor Color)
{
    FColor = Color;
    FBrush = TBrush(CreateSolidBrush(static_cast<COLORREF>(Color)));
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TForm::SetFont(const std::string& Name, int Height)
{
    FFont = TFont(CreateFontW(Height < 0 ? -ScaledToScreen(-Height) : ScaledToScreen(Height), 0, 0, 0, FW_NORMAL,
                              FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8Replacing(Name).c_str()));
    SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
    for (const auto& Component : FComponents)
        SendMessageW(Component->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), TRUE);
}

void TForm::Show()
{
    if (!FPlaced) {
        FPlaced = true;
        PlaceOnScreen();
    }
    ShowWindow(Handle(), SW_SHOWNORMAL);
    UpdateWindow(Handle());
}

void TForm::Close()
{
    SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

// The whole window centred on the screen, never off its top or left edge.
void TForm::PlaceOnScreen()
{
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &Monitor);
    const RECT& Screen = Monitor.rcMonitor;
    RECT Outer{};
    GetWindowRect(Handle(), &Outer);
    const LONG Width = Outer.right - Outer.left;
    const LONG Height = Outer.bottom - Outer.top;
    const LONG Left = Screen.left + std::max<LONG>(0, (Screen.right - Screen.left - Width) / 2);
    const LONG Top = Screen.top + std::max<LONG>(0, (Screen.bottom - Screen.top - Height) / 2);
    SetWindowPos(Handle(), nullptr, Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::AddComponent(std::unique_ptr<TControl> Control)
{
    SendMessageW(Control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
    FComponents.push_back(std::move(Control));
}

bool TForm::PressShortcut(wchar_t Letter)
{
    std::vector<TShortcutHolder> Holders;
    Holders.reserve(FComponents.size());
    for (const auto& Component : FComponents)
        Holders.push_back(TShortcutHolder{Component->ShortcutLetter(), IsWindowVisible(Component->Handle()) != FALSE,
                                          IsWindowEnabled(Component->Handle()) != FALSE});
    const auto Target = ShortcutTarget(Holders, ShortcutCase(Letter));
    if (!Target)
        return false;
    FComponents[*Target]->ShortcutPressed();
    return true;
}

LRESULT TForm::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_ERASEBKGND:
        return WMEraseBkgnd(PointerFromInteger<HDC>(WParam));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        return WMCtlColor(Message, PointerFromInteger<HDC>(WParam), PointerFromInteger<HWND>(LParam));
    case WM_CHAR:
        return WMChar(WParam, LParam);
    case WM_SYSCHAR:
        return WMSysChar(WParam, LParam);
    case WM_ACTIVATE:
        return WMActivate(WParam, LParam);
    case WM_CLOSE:
        return WMClose();
    default:
        return TWindow::HandleMessage(Message, WParam, LParam);
    }
}

LRESULT TForm::WMEraseBkgnd(HDC DC)
{
    RECT Client{};
    GetClientRect(Handle(), &Client);
    FillRect(DC, &Client, FBrush.Get());
    return 1;
}

LRESULT TForm::WMCtlColor(UINT Message, HDC DC, HWND Control)
{
    if (auto* Component = dynamic_cast<TControl*>(TWindow::FromHandle(Control)))
        if (const HBRUSH Brush = Component->ControlColor(DC))
            return reinterpret_cast<LRESULT>(Brush);
    return DefaultHandling(Message, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(Control));
}

// The plain letter: here only while the form itself has the focus.
LRESULT TForm::WMChar(WPARAM WParam, LPARAM LParam)
{
    if (GetFocus() == Handle() && PressShortcut(static_cast<wchar_t>(WParam)))
        return 0;
    return DefaultHandling(WM_CHAR, WParam, LParam);
}

// Alt with the letter, from the form or passed on by a control that has the focus.
LRESULT TForm::WMSysChar(WPARAM WParam, LPARAM LParam)
{
    if (PressShortcut(static_cast<wchar_t>(WParam)))
        return 0;
    return DefaultHandling(WM_SYSCHAR, WParam, LParam);
}

// The control that had the focus gets it back when the form is active again.
LRESULT TForm::WMActivate(WPARAM WParam, LPARAM LParam)
{
    if (LOWORD(WParam) == WA_INACTIVE) {
        const HWND Focused = GetFocus();
        FFocusedControl = Focused && IsChild(Handle(), Focused) ? Focused : nullptr;
        return DefaultHandling(WM_ACTIVATE, WParam, LParam);
    }
    if (FFocusedControl && IsWindow(FFocusedControl) && IsChild(Handle(), FFocusedControl)) {
        SetFocus(FFocusedControl);
        return 0;
    }
    return DefaultHandling(WM_ACTIVATE, WParam, LParam);
}

LRESULT TForm::WMClose()
{
    ShowWindow(Handle(), SW_HIDE);
    TApplication* Application = TApplication::Instance();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    return 0;
}
