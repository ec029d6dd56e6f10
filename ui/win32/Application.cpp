#include "Application.h"

#include "ApplicationText.h"
#include "ApplicationWindow.h"
#include "Handles.h"
#include "platform/PointerFromInteger.h"
#include "platform/WideText.h"
#include "platform/ExePath.h"

#include <cstdio>
#include <vector>

namespace {

TApplication*& CurrentApplication()
{
    static TApplication* Current = nullptr;
    return Current;
}

// The program's other windows, disabled while the error box is shown and
// enabled again afterwards, as a box of the whole program would.
class TThreadWindowsDisabled {
public:
    TThreadWindowsDisabled()
    {
        EnumThreadWindows(GetCurrentThreadId(), &TThreadWindowsDisabled::Disable, reinterpret_cast<LPARAM>(this));
    }
    ~TThreadWindowsDisabled()
    {
        for (const HWND Window : FDisabled)
            if (IsWindow(Window))
                EnableWindow(Window, TRUE);
    }
    TThreadWindowsDisabled(const TThreadWindowsDisabled&) = delete;
    TThreadWindowsDisabled& operator=(const TThreadWindowsDisabled&) = delete;

private:
    static BOOL CALLBACK Disable(HWND Window, LPARAM Self) noexcept
    {
        if (IsWindowVisible(Window) && IsWindowEnabled(Window)) {
            try {
                PointerFromInteger<TThreadWindowsDisabled*>(Self)->FDisabled.push_back(Window);
            } catch (...) {
                return FALSE;
            }
            EnableWindow(Window, FALSE);
        }
        return TRUE;
    }

    std::vector<HWND> FDisabled;
};

} // namespace

struct TApplication::TIcons {
    TIcon Large;
    TIcon Small;
};

std::string ApplicationTitleOfProgram(const std::string& ProgramFile)
{
    return ApplicationTitleOf(ProgramFile, [](const std::string& Text) {
        std::wstring Wide = WideFromUtf8Replacing(Text);
        if (!Wide.empty())
            CharLowerBuffW(Wide.data(), static_cast<DWORD>(Wide.size()));
        return Utf8FromWide(Wide);
    });
}

TApplication::TApplication(int&, char**, const std::string& NoDisplayHint)
    : FTitle(ApplicationTitleOfProgram(ExecutablePath())), FIcons(std::make_unique<TIcons>())
{
    CurrentApplication() = this;
    const HINSTANCE Module = GetModuleHandleW(nullptr);
    FIcons->Large = TIcon(static_cast<HICON>(LoadImageW(Module, L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
    FIcons->Small = TIcon(static_cast<HICON>(LoadImageW(Module, L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0)));
    try {
        FWindow = std::make_unique<TApplicationWindow>(FTitle, FIcons->Large.Get(), FIcons->Small.Get());
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "%s: no window can be made (%s); %s\n", FTitle.c_str(), Error.what(),
                     NoDisplayHint.c_str());
        std::fflush(stderr);
        ExitProcess(1);
    }
}

TApplication::~TApplication()
{
    FMainForm.reset();
    FWindow.reset();
    CurrentApplication() = nullptr;
}

HWND TApplication::Handle() const noexcept
{
    return FWindow ? FWindow->Handle() : nullptr;
}

void TApplication::SetMainForm(std::unique_ptr<TForm> Form)
{
    FMainForm = std::move(Form);
    FWindow->SetMainWindow(FMainForm ? FMainForm->Handle() : nullptr);
}

int TApplication::Run()
{
    if (FMainForm) {
        // The main window first: the application window only brings the
        // task-bar button, which can come a moment later.
        FMainForm->Show();
        FWindow->Show();
    }
    MSG Message{};
    while (!FTerminated && GetMessageW(&Message, nullptr, 0, 0) > 0) {
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    FTerminated = true;
    return static_cast<int>(Message.wParam);
}

void TApplication::Terminate() noexcept
{
    PostQuitMessage(0);
}

bool TApplication::ProcessMessages()
{
    MSG Message{};
    while (!FTerminated && PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
        if (Message.message == WM_QUIT) {
            FTerminated = true;
            break;
        }
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    return !FTerminated;
}

void TApplication::HandleException(std::exception_ptr Error) noexcept
{
    try {
        ShowException(ErrorText(std::move(Error)));
    } catch (...) {
        // The box itself failed (no memory left): the loop goes on without it.
    }
}

void TApplication::ShowException(const std::string& Text)
{
    const std::wstring Shown = WideFromUtf8Replacing(WithFullStop(Text));
    const std::wstring Caption = WideFromUtf8Replacing(FTitle);
    const HWND Active = GetActiveWindow();
    {
        const TThreadWindowsDisabled Disabled;
        MessageBoxW(Handle(), Shown.c_str(), Caption.c_str(), MB_ICONSTOP | MB_OK);
    }
    // The box's owner is never seen, so nothing hands the input back to the
    // window that had it: it is done here.
    if (Active && IsWindow(Active) && IsWindowVisible(Active))
        SetForegroundWindow(Active);
}

TApplication& TApplication::Current()
{
    TApplication* Application = CurrentApplication();
    if (!Application)
        std::terminate(); // handlers run only inside this program's application
    return *Application;
}

TApplication* TApplication::Instance() noexcept
{
    return CurrentApplication();
}

void HandleMessageError(std::exception_ptr Error) noexcept
{
    if (TApplication* Application = TApplication::Instance())
        Application->HandleException(std::move(Error));
    else
        std::terminate();
}

void DeliverEvent(const std::function<void()>& Handler)
{
    DeliverMessage([&] {
        Handler();
        return LRESULT{0};
    });
}
