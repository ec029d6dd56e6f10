// The Win32 window under wine: FormMain driven through the Win32 API. The
// layout at 96 DPI and, in prefixes of their own, at other DPIs; the frame,
// the colours as painted, captions, the keyboard, the real pointer over a
// button, real conversions from "&Do it !", the error box and the file
// dialogs as the system shows them.

#include "Application.h"
#include "ApplicationText.h"
#include "FrmMain.h"
#include "Paths.h"
#include "Process.h"
#include "TestFiles.h"
#include "Warnings.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Painted pixels and brushes are compared with these values for exact equality, with no tolerance,
// so the tests need a screen whose colour depth keeps them unrounded.
constexpr COLORREF FormColor = 9139318;
constexpr COLORREF BoxColor = 2621480;
constexpr COLORREF Yellow = RGB(255, 255, 0);
const std::string Credits = "Glimmerhorn.\r\nModified to have some visuals by Vessaly.\r\n";

// The warnings that follow the messages of a run of Sample into Output, as
// the engine's own run of Sample gives them (in a folder of its own, the
// names of Output's outputs looked up): the rows then depend on no
// warning's wording or rules, which the warnings' own tests hold.
std::vector<std::string> WarningsOfRun(const std::string& Sample, const std::string& Output)
{
    const TestFiles::TTempDir Own;
    // The run writes under its own folder, so the files at Output stay those of the window's run
    // that the caller has just made. The empty callback drops the run's messages, since only the
    // warnings are wanted here.
    const TRunEnd End = ProcessSampleIn(GetAppPath(), Sample, Own / "run", [](const std::string&) {});
    return WarningsAfterRun(End, Sample, Output, false, std::nullopt);
}

// The pane after a finished run of Sample into Output: its messages, then
// the run's warnings.
std::string FinishedRun(const std::string& Sample, const std::string& Output)
{
    // This is the whole text of the pane, compared for equality: a line left in the memo from
    // before the run makes the comparison fail. Without warnings it ends after "Finished!" and its
    // line break.
    std::string Pane = Credits + "Finished!\r\n";
    for (const std::string& Warning : WarningsOfRun(Sample, Output))
        Pane += "Warning: " + Warning + "\r\n";
    return Pane;
}

// The buffer starts zeroed, so a failed call gives an empty string. Names longer than 63
// characters would be cut; the longest compared here, "Tindrel2SpeedButton", has 19.
std::wstring ClassOf(HWND Window)
{
    wchar_t Name[64] = {};
    GetClassNameW(Window, Name, 64);
    return Name;
}

// Returns at most 511 characters, the last place being kept for the closing null. An empty title
// and a failed call look the same, an empty string.
std::wstring TextOf(HWND Window)
{
    wchar_t Text[512] = {};
    GetWindowTextW(Window, Text, 512);
    return Text;
}

// A component's place in the form's client area.
RECT PlaceOf(HWND Control)
{
    RECT R{};
    GetWindowRect(Control, &R);
    // A null source window means screen coordinates. The count of 2 makes the call treat the RECT
    // as two points, its top-left and bottom-right corners, and map both into the parent's client
    // area.
    MapWindowPoints(nullptr, GetParent(Control), reinterpret_cast<POINT*>(&R), 2);
    return R;
}

// Reads one pixel as it is on the screen now. It takes and releases a device context for each
// call, so reading whole areas goes through TSnapshot instead.
COLORREF PixelOf(HWND Window, int X, int Y)
{
    // Messages sent by a test only mark a window for repainting. UpdateWindow has the pending
    // paint done at once; without it the pixel could still show the state before the message.
    UpdateWindow(Window);
    const HDC DC = GetDC(Window);
    const COLORREF Pixel = GetPixel(DC, X, Y);
    ReleaseDC(Window, DC);
    return Pixel;
}

// Pixels copied once out of a device context, to read many of them.
class TSnapshot {
public:
    // Copies the top-left Width by Height pixels of Source; both must be positive. Source still
    // belongs to the caller, who may release it as soon as the constructor returns, because the
    // snapshot keeps its own pixels.
    TSnapshot(HDC Source, int Width, int Height) : FWidth(Width), FHeight(Height)
    {
        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = Width;
        Info.bmiHeader.biHeight = -Height; // top row first
        Info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel is one DWORD and rows need no padding, so the bitmap is one unbroken
        // array of Width times Height values. At() relies on that when it computes its index.
        Info.bmiHeader.biBitCount = 32;
        Info.bmiHeader.biCompression = BI_RGB;
        void* Bits = nullptr;
        const HDC Memory = CreateCompatibleDC(Source);
        const HBITMAP Copy = CreateDIBSection(Source, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
        const HGDIOBJ Old = SelectObject(Memory, Copy);
        BitBlt(Memory, 0, 0, Width, Height, Source, 0, 0, SRCCOPY);
        // GDI may batch drawing calls. The batch has to be carried out before the bitmap's memory
        // is read directly, or Bits may not hold the copied pixels yet.
        GdiFlush();
        const auto* Pixels = static_cast<const DWORD*>(Bits);
        // Bits points into memory owned by the bitmap, so the pixels are copied out before
        // DeleteObject below ends that memory's life.
        FPixels.assign(Pixels, Pixels + static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
        // A bitmap can't be deleted while it is selected into a device context, so the old one
        // goes back first, then the copy and the context are deleted.
        SelectObject(Memory, Old);
        DeleteObject(Copy);
        DeleteDC(Memory);
    }
    // A window's client area as painted.
    static TSnapshot Of(HWND Window)
    {
        // Pending painting is finished first, so the snapshot shows the window's present state and
        // not the one before the last message.
        UpdateWindow(Window);
        RECT Client{};
        GetClientRect(Window, &Client);
        const HDC DC = GetDC(Window);
        TSnapshot Result(DC, Client.right, Client.bottom);
        ReleaseDC(Window, DC);
        return Result;
    }

    // X and Y must lie inside the snapshot, since nothing is checked here; Count and Extent get
    // their coordinates from ForEach, which clips them. With a width of 100, the point (3, 2) is
    // element 203.
    COLORREF At(int X, int Y) const
    {
        const DWORD P = FPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(X)];
        // The bitmap stores a pixel as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR, so red and blue
        // trade places. Yellow is stored as 0x00FFFF00 and comes out as RGB(255, 255, 0), which is
        // 0x0000FFFF.
        return RGB((P >> 16) & 0xFF, (P >> 8) & 0xFF, P & 0xFF);
    }
    // The match is exact, so pixels blended at the edge of a letter or a stretched picture are not
    // counted. Parts of Area outside the snapshot are left out.
    int Count(const RECT& Area, COLORREF Colour) const
    {
        int Result = 0;
        ForEach(Area, [&](int X, int Y) { Result += At(X, Y) == Colour; });
        return Result;
    }
    // The smallest rectangle of Area holding every pixel not of Background.
    RECT Extent(const RECT& Area, COLORREF Background) const
    {
        // Starts inside out, so the first differing pixel sets all four edges. Right and bottom
        // are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}. If all of Area is
        // Background, the result stays inside out, with left greater than right.
        RECT Result{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        ForEach(Area, [&](int X, int Y) {
            if (At(X, Y) != Background) {
                Result = RECT{std::min<LONG>(Result.left, X), std::min<LONG>(Result.top, Y),
                              std::max<LONG>(Result.right, X + 1), std::max<LONG>(Result.bottom, Y + 1)};
            }
        });
        return Result;
    }

private:
    template <class TVisit>
    void ForEach(const RECT& Area, TVisit Visit) const
    {
        // The bounds are clipped to the snapshot, so an Area that reaches past the edge is cut
        // rather than read outside FPixels.
        for (int Y = std::max<int>(Area.top, 0); Y < std::min<int>(Area.bottom, FHeight); ++Y)
            for (int X = std::max<int>(Area.left, 0); X < std::min<int>(Area.right, FWidth); ++X)
                Visit(X, Y);
    }

    int FWidth;
    int FHeight;
    // One DWORD for each pixel, row after row from the top, FWidth to a row.
    std::vector<DWORD> FPixels;
};

// Waits in another thread for a top-level window of this process with the
// given class and title, while the test thread sits in the window's modal
// loop; Act runs on it there, then the window is sent Close (a command).
class TWindowWatcher {
public:
    // The thread starts looking as soon as the watcher is built. The watcher must therefore exist
    // before the message that opens the dialog is sent, because that SendMessageW returns only
    // after the dialog is closed.
    TWindowWatcher(std::wstring Title, std::function<void(HWND)> Act, WPARAM Close)
        : FTitle(std::move(Title)), FAct(std::move(Act)), FClose(Close), FThread([this] { Watch(); })
    {
    }
    // Waits for the watching thread. After this, whatever Act wrote can be read without a lock,
    // which is why tests put the watcher in a block of its own and look at the results behind it.
    // Variables captured by Act have to outlive the watcher.
    ~TWindowWatcher() { FThread.join(); }
    bool Found() const { return FFound; }

private:
    void Watch()
    {
        // 600 tries with 50 milliseconds between them give a dialog about 30 seconds to appear.
        // After that the thread ends with FFound still false, and the test reports a missing
        // dialog.
        for (int I = 0; I < 600 && !FFound; ++I) {
            // "#32770" is the system's window class for dialogs, which message boxes and the file
            // dialogs use too. A window that exists but isn't visible yet is passed over and
            // looked for again on the next try.
            if (const HWND Window = FindWindowW(L"#32770", FTitle.c_str());
                Window && IsWindowVisible(Window)) {
                // Set before the dialog is told to close, so Found() is already true when the test
                // thread comes back from the modal loop and asks.
                FFound = true;
                // Runs in the watching thread. Messages that Act sends to the dialog are answered
                // by the test thread, which is pumping messages in the modal loop meanwhile.
                FAct(Window);
                // Posted and not sent, so this thread doesn't wait while the dialog is being
                // closed. The command id in WParam, IDOK or IDCANCEL here, has the same effect as
                // pressing that button.
                PostMessageW(Window, WM_COMMAND, FClose, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::wstring FTitle;
    std::function<void(HWND)> FAct;
    WPARAM FClose;
    // Written by the watching thread and read by the test thread, possibly at the same time, hence
    // atomic.
    std::atomic<bool> FFound{false};
    // Has to stay the last member. Members are initialised in the order of their declaration, and
    // Watch() uses the title, the action, the command and the flag from the moment the thread
    // starts.
    std::thread FThread;
};

// What an error box showed.
struct TBoxSeen {
    std::wstring Text;
    HWND Owner = nullptr;
    // Starts as true, the opposite of what the test expects, so a look that never took place can't
    // pass for a disabled form.
    bool FormEnabled = true;
    int Buttons = 0;
    bool OkButton = false;
    bool Icon = false;
};

// Called from the watcher's thread while the box is open. It gathers what it sees and checks
// nothing itself; the expectations are made afterwards in the test thread.
TBoxSeen LookAt(HWND Box, HWND Form)
{
    TBoxSeen Seen;
    wchar_t Text[512] = {};
    // 0xFFFF is the control id a message box gives its text. If there is no such control, the text
    // stays empty.
    GetDlgItemTextW(Box, 0xFFFF, Text, 512);
    Seen.Text = Text;
    Seen.Owner = GetWindow(Box, GW_OWNER);
    Seen.FormEnabled = IsWindowEnabled(Form) != FALSE;
    for (HWND Child = GetWindow(Box, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT)) {
        const LONG Style = GetWindowLongW(Child, GWL_STYLE);
        if (ClassOf(Child) == L"Button") {
            ++Seen.Buttons;
            Seen.OkButton = Seen.OkButton || GetDlgCtrlID(Child) == IDOK;
        }
        // The static control's type is a number in the low bits of the style, not a set of flags,
        // so it is masked out before it is compared. The control must also hold an icon, not just
        // be of the icon type.
        if (ClassOf(Child) == L"Static" && (Style & SS_TYPEMASK) == SS_ICON)
            Seen.Icon = Seen.Icon || SendMessageW(Child, STM_GETICON, 0, 0) != 0;
    }
    return Seen;
}

std::wstring Title()
{
    // Widens the title one byte at a time, which is right for ASCII only. The title of this
    // program is "tst_win32ui", as the title test below checks.
    return std::wstring(TApplication::Current().Title().begin(), TApplication::Current().Title().end());
}

// A fresh main window, shown and active, and a folder of the test's own
// with the example sample in it.
class TWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        Temp = std::make_unique<TestFiles::TTempDir>();
        Dir = TestFiles::FsPath(Temp->Path());
        Sample = Dir / "drum.raw";
        fs::copy_file(fs::path(TINDREL2_SOURCE_DIR) / "examples" / "drum.raw", Sample);
        Form = std::make_unique<TFormMain>();
        Form->Show();
        // Form shortcuts without Alt depend on where the focus is, so each test starts with the
        // form in front and holding the focus itself, not one of its boxes.
        SetForegroundWindow(Form->Handle());
        SetFocus(Form->Handle());
        // Handles what showing and activating the window put in the queue, so the first check
        // doesn't meet a half-finished window.
        TApplication::Current().ProcessMessages();
    }
    void TearDown() override
    {
        // The form goes first, while the folder its file names point to still exists.
        Form.reset();
        // Some tests make the test folder the current directory, and the file dialogs may change
        // it as well. Windows doesn't remove a directory that is a process's current one, so the
        // process steps out before Temp is released.
        SetCurrentDirectoryW(fs::temp_directory_path().c_str());
        Temp.reset();
    }

    HWND FormHandle() const { return Form->Handle(); }
    static std::string Utf8(const fs::path& Path) { return Utf8FromWide(Path.wstring()); }
    static std::string Utf8FromWide(const std::wstring& Text)
    {
        // Four bytes for each UTF-16 unit is more than enough: one unit takes at most three bytes
        // in UTF-8, and a surrogate pair takes four for its two units. The result is then cut to
        // the length written, so "ä" gets four bytes and keeps two.
        std::string Result(Text.size() * 4, '\0');
        Result.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()),
                                                                   Result.data(), static_cast<int>(Result.size()),
                                                                   nullptr, nullptr)));
        return Result;
    }

    std::unique_ptr<TestFiles::TTempDir> Temp;
    fs::path Dir;
    fs::path Sample;
    std::unique_ptr<TFormMain> Form;
};

// --- layout and frame -------------------------------------------------

using TLayout = TWindowTest;

// The components as the form describes them, their places at 96 DPI.
struct TComponentPlace {
    // Points to a control that belongs to the form, so the entry is of use only while that form
    // lives.
    TControl* Control;
    const char* Name;
    // Right and bottom are exclusive: {8, 16, 145, 41} is a component 137 pixels wide and 25 high.
    RECT Place;
    const wchar_t* Class;
};

// The one table of places for both layout tests: the test at 96 DPI compares it as it stands, the
// one at other DPIs passes every edge through Scaled() first.
std::vector<TComponentPlace> ComponentPlaces(const TFormMain& Form)
{
    return {
        {Form.SpeedButtonInputFile, "SpeedButtonInputFile", {8, 16, 145, 41}, L"Tindrel2SpeedButton"},
        {Form.EditInputFile, "EditInputFile", {8, 48, 329, 67}, L"Edit"},
        {Form.SpeedButtonOutputFile, "SpeedButtonOutputFile", {8, 88, 145, 113}, L"Tindrel2SpeedButton"},
        {Form.EditOutputFile, "EditOutputFile", {8, 120, 329, 139}, L"Edit"},
        {Form.SpeedButtonDoIt, "SpeedButtonDoIt", {8, 176, 161, 209}, L"Tindrel2SpeedButton"},
        {Form.SpeedButtonExit, "SpeedButtonExit", {176, 176, 329, 209}, L"Tindrel2SpeedButton"},
        {Form.MemoFeedback, "MemoFeedback", {8, 224, 329, 377}, L"Edit"},
    };
}

TEST_F(TLayout, ClientAndComponentsAt96Dpi)
{
    // The numbers below hold at 96 DPI only, so at another setting the test stops here instead of
    // reporting every edge as wrong.
    ASSERT_EQ(ScreenDpi(), 96) << "the prefix's DPI setting";
    RECT Client{};
    GetClientRect(FormHandle(), &Client);
    EXPECT_EQ(Client.right, 336);
    EXPECT_EQ(Client.bottom, 388);

    for (const TComponentPlace& C : ComponentPlaces(*Form)) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Control->Name(), C.Name);
        EXPECT_EQ(GetParent(C.Control->Handle()), FormHandle());
        // Window class names don't depend on case, and the system may report its own class in
        // another spelling than the "Edit" of the table, so case is ignored.
        EXPECT_EQ(_wcsicmp(ClassOf(C.Control->Handle()).c_str(), C.Class), 0);
        const RECT R = PlaceOf(C.Control->Handle());
        EXPECT_EQ(R.left, C.Place.left);
        EXPECT_EQ(R.top, C.Place.top);
        EXPECT_EQ(R.right, C.Place.right);
        EXPECT_EQ(R.bottom, C.Place.bottom);
    }
    EXPECT_EQ(Form->Name(), "FormMain");
}

TEST_F(TLayout, DialogFrameWithoutIconOwnedByTheApplication)
{
    const LONG Style = GetWindowLongW(FormHandle(), GWL_STYLE);
    const LONG ExStyle = GetWindowLongW(FormHandle(), GWL_EXSTYLE);
    EXPECT_TRUE(Style & WS_CAPTION);
    EXPECT_TRUE(Style & WS_SYSMENU);
    EXPECT_FALSE(Style & WS_MINIMIZEBOX);
    EXPECT_FALSE(Style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(Style & WS_THICKFRAME);
    EXPECT_TRUE(ExStyle & WS_EX_DLGMODALFRAME);
    // An owned window gets no task bar button of its own unless it has this style. With the style
    // absent and the owner checked below, the application window is the one that stands in the
    // task bar.
    EXPECT_FALSE(ExStyle & WS_EX_APPWINDOW);
    EXPECT_EQ(SendMessageW(FormHandle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageW(FormHandle(), WM_GETICON, ICON_BIG, 0), 0);
    // A title bar icon may come from the window or from its class, so both sources have to be
    // empty.
    EXPECT_EQ(GetClassLongPtrW(FormHandle(), GCLP_HICON), 0u);

    // The task bar shows the application window: its title and the icon.
    const HWND Application = TApplication::Current().Handle();
    EXPECT_EQ(GetWindow(FormHandle(), GW_OWNER), Application);
    EXPECT_EQ(TextOf(Application), Title());
    EXPECT_NE(GetClassLongPtrW(Application, GCLP_HICON), 0u);
    EXPECT_NE(GetClassLongPtrW(Application, GCLP_HICONSM), 0u);
}

TEST_F(TLayout, CentredOnTheScreen)
{
    RECT Outer{};
    GetWindowRect(FormHandle(), &Outer);
    const int ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Measured on the outer frame and the whole screen, not the area left by the task bar. The
    // integer division must round as the form's own does: on a screen 1024 wide, a frame of 341 is
    // placed at (1024 - 341) / 2 = 341.
    EXPECT_EQ(Outer.left, (ScreenWidth - (Outer.right - Outer.left)) / 2);
    EXPECT_EQ(Outer.top, (ScreenHeight - (Outer.bottom - Outer.top)) / 2);
}

TEST_F(TLayout, BoxesReadOnlyFlatWithoutTabStopOrScrollBars)
{
    struct TCase {
        TControl* Box;
        bool MultiLine;
    };
    for (const TCase C : {TCase{Form->EditInputFile, false}, TCase{Form->EditOutputFile, false},
                          TCase{Form->MemoFeedback, true}}) {
        SCOPED_TRACE(C.Box->Name());
        const LONG Style = GetWindowLongW(C.Box->Handle(), GWL_STYLE);
        EXPECT_TRUE(Style & ES_READONLY);
        // The control takes WS_BORDER out of its style and draws the flat
        // border itself, one line in its client area; no sunken edge.
        EXPECT_FALSE(GetWindowLongW(C.Box->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        RECT Client{};
        GetClientRect(C.Box->Handle(), &Client);
        // Halfway down, the row meets only the left and right border lines and stays clear of the
        // corners. Column 0 must be border, column 1 already the box's own colour, and likewise
        // from the right.
        const int Middle = Client.bottom / 2;
        EXPECT_NE(PixelOf(C.Box->Handle(), 0, Middle), BoxColor);
        EXPECT_NE(PixelOf(C.Box->Handle(), Client.right - 1, Middle), BoxColor);
        EXPECT_EQ(PixelOf(C.Box->Handle(), 1, Middle), BoxColor);
        EXPECT_EQ(PixelOf(C.Box->Handle(), Client.right - 2, Middle), BoxColor);
        EXPECT_FALSE(Style & WS_TABSTOP);
        EXPECT_FALSE(Style & (WS_VSCROLL | WS_HSCROLL));
        EXPECT_EQ((Style & ES_MULTILINE) != 0, C.MultiLine);
        // A memo without ES_AUTOHSCROLL wraps its lines at word boundaries.
        if (C.MultiLine) {
            EXPECT_FALSE(Style & ES_AUTOHSCROLL);
        }

        LOGFONTW Font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(C.Box->Handle(), WM_GETFONT, 0, 0)), sizeof Font, &Font);
        // A negative height is the height of the characters themselves, without the leading above
        // them. At other DPIs the same 11 pixels are expected as -Scaled(11).
        EXPECT_EQ(Font.lfHeight, -11);
        EXPECT_STREQ(Font.lfFaceName, L"MS Sans Serif");
    }
}

TEST_F(TLayout, CaptionsAfterFormCreate)
{
    EXPECT_EQ(TextOf(FormHandle()), L"Tindrel2 - 1.2");
    EXPECT_EQ(Form->Caption(), "Tindrel2 - 1.2");
    // The caption keeps its "&", since the shortcut letter is taken from it; only the drawn text
    // leaves it out.
    EXPECT_EQ(Form->SpeedButtonInputFile->Caption(), "&Input file name");
    EXPECT_EQ(Form->SpeedButtonOutputFile->Caption(), "&Output file name");
    EXPECT_EQ(Form->SpeedButtonDoIt->Caption(), "&Do it !");
    EXPECT_EQ(Form->SpeedButtonExit->Caption(), "E&xit");
    EXPECT_EQ(TextOf(Form->EditInputFile->Handle()), L"");
    // The memo is empty until a run, although the text of a finished run starts with the credits:
    // they come with the run, not with the window.
    EXPECT_EQ(TextOf(Form->MemoFeedback->Handle()), L"");
}

// --- colours and the buttons' look ------------------------------------

using TLook = TWindowTest;

TEST_F(TLook, ColoursAnsweredToTheBoxes)
{
    for (TControl* Box : std::initializer_list<TControl*>{Form->EditInputFile, Form->EditOutputFile, Form->MemoFeedback}) {
        SCOPED_TRACE(Box->Name());
        // A memory context is enough here: the form's answer sets text and background colours on
        // whatever context it is given, and nothing is drawn.
        const HDC DC = CreateCompatibleDC(nullptr);
        // A read-only edit control asks its parent for colours with WM_CTLCOLORSTATIC, not
        // WM_CTLCOLOREDIT. The brush in the answer paints the box's background; it isn't the
        // test's, so only the context is deleted below.
        const auto Brush = reinterpret_cast<HBRUSH>(
            SendMessageW(FormHandle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(Box->Handle())));
        LOGBRUSH Info{};
        ASSERT_NE(Brush, nullptr);
        GetObjectW(Brush, sizeof Info, &Info);
        EXPECT_EQ(Info.lbColor, BoxColor);
        EXPECT_EQ(GetTextColor(DC), Yellow);
        EXPECT_EQ(GetBkColor(DC), BoxColor);
        DeleteDC(DC);
    }
}

TEST_F(TLook, PaintedColours)
{
    // The places inside the picture are taken from the button's own rectangle, so this test checks
    // colours only; where the picture lies is checked in the next test.
    const RECT Glyph = Form->SpeedButtonDoIt->GlyphRect();
    struct TCase {
        const char* Where;
        HWND Window;
        int X, Y;
        COLORREF Colour;
    };
    const TCase Cases[] = {
        {"form", FormHandle(), 2, 2, FormColor},
        {"flat button face", Form->SpeedButtonDoIt->Handle(), 3, 3, FormColor},
        {"button without picture", Form->SpeedButtonInputFile->Handle(), 130, 12, FormColor},
        {"edit box", Form->EditInputFile->Handle(), 200, 8, BoxColor},
        {"memo", Form->MemoFeedback->Handle(), 150, 70, BoxColor},
        // The picture's olive is see-through, its black outline is not.
        {"transparent olive", Form->SpeedButtonDoIt->Handle(), Glyph.left, Glyph.top, FormColor},
        {"picture outline", Form->SpeedButtonDoIt->Handle(), Glyph.left + 10, Glyph.top + 1, RGB(0, 0, 0)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Where);
        EXPECT_EQ(PixelOf(C.Window, C.X, C.Y), C.Colour);
    }
}

TEST_F(TLook, PictureAndCaptionPlaces)
{
    // The area is the button less a one-pixel border; the picture 4 pixels
    // into it, the caption 4 after the picture, each centred vertically
    // with an odd spare pixel above.
    TEXTMETRICW Metrics{};
    {
        const HDC DC = GetDC(FormHandle());
        // Text metrics belong to the font selected at the moment, so the form's font goes into the
        // context first, and the previous one is put back before the context is released.
        const HGDIOBJ Old = SelectObject(DC, Form->Font());
        GetTextMetricsW(DC, &Metrics);
        SelectObject(DC, Old);
        ReleaseDC(FormHandle(), DC);
    }
    // Height less 2 is the area inside the border. A 16 pixel picture in a button of 33 leaves 15
    // spare; 15 - 15 / 2 = 8 go above it, and the border's pixel makes the top 9. With 18 pixels,
    // 13 are spare, 7 go above, and the top is 8.
    const auto CentredTop = [](int Height, int Size) { return 1 + (Height - 2 - Size) - (Height - 2 - Size) / 2; };
    struct TCase {
        TSpeedButton* Button;
        int Height;
        SIZE Glyph;
    };
    for (const TCase& C : {TCase{Form->SpeedButtonDoIt, 33, {16, 16}}, TCase{Form->SpeedButtonExit, 33, {18, 18}},
                           TCase{Form->SpeedButtonInputFile, 25, {0, 0}}}) {
        SCOPED_TRACE(C.Button->Name());
        const RECT Glyph = C.Button->GlyphRect();
        const RECT Caption = C.Button->CaptionRect();
        if (C.Glyph.cx) {
            // One pixel of border and the margin of 4.
            EXPECT_EQ(Glyph.left, 5);
            EXPECT_EQ(Glyph.top, CentredTop(C.Height, C.Glyph.cy));
            EXPECT_EQ(Glyph.right - Glyph.left, C.Glyph.cx);
            EXPECT_EQ(Glyph.bottom - Glyph.top, C.Glyph.cy);
            EXPECT_EQ(Caption.left, Glyph.right + 4);
            EXPECT_EQ(C.Button->TransparentColor(), RGB(128, 128, 0));
        } else {
            EXPECT_EQ(Glyph.right, 0);
            // Without a picture the caption starts at the margin itself, and no spacing is added
            // for the missing picture.
            EXPECT_EQ(Caption.left, 5);
        }
        EXPECT_EQ(Caption.top, CentredTop(C.Height, Metrics.tmHeight));
        // The caption is drawn in yellow where the layer says.
        int YellowPixels = 0;
        for (int Y = Caption.top; Y < Caption.bottom; ++Y)
            for (int X = Caption.left; X < Caption.right; ++X)
                YellowPixels += PixelOf(C.Button->Handle(), X, Y) == Yellow;
        // How many pixels a caption covers depends on the font, and blended edge pixels don't
        // match exactly, so a low limit stands in for an exact count.
        EXPECT_GT(YellowPixels, 10);
        EXPECT_EQ(PixelOf(C.Button->Handle(), Caption.left - 1, Caption.top + 3) == Yellow, false);
    }
}

// Drives the button with messages sent straight to it, so each state is reached without the real
// pointer; TPointer below covers the system's part.
TEST_F(TLook, RaisedUnderThePointerSunkenAndShiftedWhileHeld)
{
    TSpeedButton& Button = *Form->SpeedButtonDoIt;
    const HWND Handle = Button.Handle();
    const RECT Glyph = Button.GlyphRect();
    RECT Client{};
    GetClientRect(Handle, &Client);
    const LPARAM Inside = MAKELPARAM(20, 10);
    const COLORREF Light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF Shadow = GetSysColor(COLOR_BTNSHADOW);

    EXPECT_EQ(PixelOf(Handle, 0, 0), FormColor) << "flat: no frame at rest";
    SendMessageW(Handle, WM_MOUSEMOVE, 0, Inside);
    EXPECT_TRUE(Button.IsMouseInControl());
    // Raised means a light line at the top left and a shadow line at the bottom right. Pressing
    // exchanges the two, which the same two corner pixels show.
    EXPECT_EQ(PixelOf(Handle, 0, 0), Light);
    EXPECT_EQ(PixelOf(Handle, Client.right - 1, Client.bottom - 1), Shadow);

    SendMessageW(Handle, WM_LBUTTONDOWN, MK_LBUTTON, Inside);
    EXPECT_TRUE(Button.IsDown());
    EXPECT_EQ(PixelOf(Handle, 0, 0), Shadow);
    EXPECT_EQ(PixelOf(Handle, Client.right - 1, Client.bottom - 1), Light);
    // At rest the black outline is at (10, 1) of the picture, as PaintedColours checks. Held down,
    // the same outline pixel has to be found at (11, 2).
    EXPECT_EQ(PixelOf(Handle, Glyph.left + 11, Glyph.top + 2), RGB(0, 0, 0)) << "picture one pixel right and down";
    EXPECT_EQ(GetCapture(), Handle);
    // The button is 153 pixels wide, so a release at x = 500 is outside it. That ends the press
    // without a click, and no conversion starts.
    SendMessageW(Handle, WM_LBUTTONUP, 0, MAKELPARAM(500, 10));
    EXPECT_FALSE(Button.IsDown());
    EXPECT_NE(GetFocus(), Handle) << "a speed button never takes the focus";
}

// --- other screen DPIs (a prefix of its own: with_dpi.sh) ---------------

// The DPI with_dpi.sh gave the run's prefix; 0 outside it.
int PrefixDpi()
{
    wchar_t Text[16] = {};
    const DWORD Length = GetEnvironmentVariableW(L"TINDREL2_DPI", Text, 16);
    // On success the call returns the length without the closing null; when the text doesn't fit
    // it returns the size needed, here 16 or more. Unset, empty, too long and not a number all end
    // as 0.
    return Length > 0 && Length < 16 ? _wtoi(Text) : 0;
}

// Pixels at 96 DPI as the screen's DPI makes them: every edge scaled, so
// that components which line up at 96 DPI still do.
int Scaled(int Pixels)
{
    // MulDiv rounds to the nearest whole number: at 144 DPI an edge at 145 becomes 217.5 and so
    // 218.
    return MulDiv(Pixels, PrefixDpi(), 96);
}

class TDpi : public TWindowTest {
protected:
    void SetUp() override
    {
        // Checked before the window is made. When it fails, Google Test skips the test body but
        // still calls TearDown, which finds only empty pointers to reset.
        ASSERT_GT(PrefixDpi(), 96) << "run through with_dpi.sh";
        TWindowTest::SetUp();
    }
};

TEST_F(TDpi, FormComponentsAndFontScaled)
{
    EXPECT_TRUE(IsProcessDPIAware()) << "the manifest declares the program aware of the system's DPI";
    ASSERT_EQ(ScreenDpi(), PrefixDpi()) << "the system took no DPI from the registry";
    RECT Client{};
    GetClientRect(FormHandle(), &Client);
    EXPECT_EQ(Client.right, Scaled(336));
    EXPECT_EQ(Client.bottom, Scaled(388));
    RECT Outer{};
    GetWindowRect(FormHandle(), &Outer);
    EXPECT_GE(Outer.left, 0);
    EXPECT_GE(Outer.top, 0);

    // Reads a font's height back from its handle, so the form's font and those the components use
    // are compared in the same way.
    const auto HeightOf = [](HFONT Font) {
        LOGFONTW Info{};
        GetObjectW(Font, sizeof Info, &Info);
        return Info.lfHeight;
    };
    EXPECT_EQ(HeightOf(Form->Font()), -Scaled(11));
    TEXTMETRICW Metrics{};
    {
        const HDC DC = GetDC(FormHandle());
        const HGDIOBJ Old = SelectObject(DC, Form->Font());
        GetTextMetricsW(DC, &Metrics);
        SelectObject(DC, Old);
        ReleaseDC(FormHandle(), DC);
    }
    for (const TComponentPlace& C : ComponentPlaces(*Form)) {
        SCOPED_TRACE(C.Name);
        const RECT R = PlaceOf(C.Control->Handle());
        // Each edge is scaled on its own and not computed as position plus scaled size, so a width
        // can differ by a pixel from the scaled width while neighbouring edges stay aligned.
        EXPECT_EQ(R.left, Scaled(C.Place.left));
        EXPECT_EQ(R.top, Scaled(C.Place.top));
        EXPECT_EQ(R.right, Scaled(C.Place.right));
        EXPECT_EQ(R.bottom, Scaled(C.Place.bottom));
        EXPECT_EQ(HeightOf(reinterpret_cast<HFONT>(SendMessageW(C.Control->Handle(), WM_GETFONT, 0, 0))),
                  -Scaled(11));
        // A line of text fits in each component, inside the border.
        RECT Inside{};
        GetClientRect(C.Control->Handle(), &Inside);
        EXPECT_LE(Metrics.tmHeight, Inside.bottom - 2);
    }
}

// The extent of a picture's first frame: where it is not its transparent
// colour (the bottom-left pixel's).
RECT PictureExtent(const wchar_t* Name, int Frames, SIZE& FrameSize)
{
    // Sizes of zero without LR_DEFAULTSIZE keep the picture's own dimensions, and a DIB section
    // keeps its own colours instead of the screen's, so the olive can be compared exactly.
    const auto Picture = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), Name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP Info{};
    GetObjectW(Picture, sizeof Info, &Info);
    // The frames lie side by side: a picture 32 wide with 2 frames has frames of 16. The caller
    // gets this size through the reference, and the returned rectangle is relative to the first
    // frame.
    FrameSize = SIZE{Info.bmWidth / Frames, Info.bmHeight};
    const HDC DC = CreateCompatibleDC(nullptr);
    const HGDIOBJ Old = SelectObject(DC, Picture);
    // The snapshot holds copies of the pixels, so the context and the picture can be released
    // before the extent is computed from it.
    const TSnapshot Pixels(DC, Info.bmWidth, Info.bmHeight);
    SelectObject(DC, Old);
    DeleteDC(DC);
    DeleteObject(Picture);
    return Pixels.Extent(RECT{0, 0, FrameSize.cx, FrameSize.cy}, Pixels.At(0, Info.bmHeight - 1));
}

TEST_F(TDpi, PicturesFramesAndCaptionsScaled)
{
    const COLORREF Olive = RGB(128, 128, 0);
    const COLORREF Light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF Shadow = GetSysColor(COLOR_BTNSHADOW);
    struct TCase {
        TSpeedButton* Button;
        const wchar_t* Picture;
    };
    for (const TCase& C : {TCase{Form->SpeedButtonDoIt, L"SpeedButtonDoIt"}, TCase{Form->SpeedButtonExit, L"SpeedButtonExit"}}) {
        SCOPED_TRACE(C.Button->Name());
        TSpeedButton& Button = *C.Button;
        Button.OnClick = [] {}; // pressed here only to be looked at
        const HWND Handle = Button.Handle();
        SIZE Frame{};
        const RECT Source = PictureExtent(C.Picture, 2, Frame);
        // The edges compared below say something about the stretching only if the drawn part takes
        // up a good share of the frame, so a nearly empty picture stops the test.
        ASSERT_GT(Source.right - Source.left, Frame.cx / 2) << "the picture fills its frame";

        // Picture and caption: scaled sizes and gaps, both inside the button.
        const RECT Glyph = Button.GlyphRect();
        const RECT Caption = Button.CaptionRect();
        RECT Client{};
        GetClientRect(Handle, &Client);
        // The margin grows with the DPI, the border doesn't: at 144 DPI this is 1 + 6 = 7.
        EXPECT_EQ(Glyph.left, 1 + Scaled(4));
        EXPECT_EQ(Glyph.right - Glyph.left, Scaled(Frame.cx));
        EXPECT_EQ(Glyph.bottom - Glyph.top, Scaled(Frame.cy));
        EXPECT_EQ(Caption.left, Glyph.right + Scaled(4));
        EXPECT_LE(Caption.right, Client.right - 1);
        EXPECT_GE(Caption.top, 1);
        EXPECT_LE(Caption.bottom, Client.bottom - 1);
        EXPECT_GE(Glyph.top, 1);
        EXPECT_LE(Glyph.bottom, Client.bottom - 1);

        // As painted, up and then held down: the whole frame of the picture
        // stretched to its place, no olive left, moved by one pixel (not
        // scaled) while held; the caption in yellow; the frame one pixel thin
        // at the scaled button's edges.
        const RECT Area{Glyph.left, Glyph.top, Glyph.right + 1, Glyph.bottom + 1};
        const LPARAM Inside = MAKELPARAM(Client.right / 2, Client.bottom / 2);
        SendMessageW(Handle, WM_MOUSEMOVE, 0, Inside);
        // Each snapshot is taken while its state lasts: the first under the pointer, the second
        // while held. The release that follows is outside the button and ends the press without a
        // click.
        const TSnapshot Up = TSnapshot::Of(Handle);
        SendMessageW(Handle, WM_LBUTTONDOWN, MK_LBUTTON, Inside);
        const TSnapshot Down = TSnapshot::Of(Handle);
        SendMessageW(Handle, WM_LBUTTONUP, 0, MAKELPARAM(Client.right + 50, 0));

        // Area reaches one pixel further right and down than the picture's place, so the picture
        // still fits in it when it moves by one pixel while held.
        const RECT Drawn = Up.Extent(Area, FormColor);
        // Stretching may round an edge of the picture to either side, hence the tolerance of one
        // pixel. The shift while held is compared exactly further down, since both states are
        // stretched alike.
        EXPECT_NEAR(Drawn.left, Glyph.left + Scaled(Source.left), 1);
        EXPECT_NEAR(Drawn.top, Glyph.top + Scaled(Source.top), 1);
        EXPECT_NEAR(Drawn.right, Glyph.left + Scaled(Source.right), 1);
        EXPECT_NEAR(Drawn.bottom, Glyph.top + Scaled(Source.bottom), 1);
        // Any pure olive pixel means the transparent colour was drawn along with the picture.
        EXPECT_EQ(Up.Count(Area, Olive), 0);
        const RECT Held = Down.Extent(Area, FormColor);
        EXPECT_EQ(Held.left, Drawn.left + 1);
        EXPECT_EQ(Held.top, Drawn.top + 1);
        EXPECT_EQ(Held.right, Drawn.right + 1);
        EXPECT_EQ(Held.bottom, Drawn.bottom + 1);
        EXPECT_EQ(Down.Count(Area, Olive), 0);
        EXPECT_GT(Up.Count(Caption, Yellow), Scaled(10));

        EXPECT_EQ(Up.At(0, 0), Light);
        EXPECT_EQ(Up.At(Client.right - 1, Client.bottom - 1), Shadow);
        // One pixel in from the corner the form's colour is back, so the frame hasn't become
        // thicker with the DPI.
        EXPECT_EQ(Up.At(1, 1), FormColor);
        EXPECT_EQ(Down.At(0, 0), Shadow);
        EXPECT_EQ(Down.At(Client.right - 1, Client.bottom - 1), Light);
        EXPECT_EQ(Down.At(Client.right - 2, Client.bottom - 2), FormColor);
    }
}

// --- clicks and shortcuts ---------------------------------------------

using TInput = TWindowTest;

TEST_F(TInput, ClickOnReleaseOverTheButtonDoubleClickIsTwo)
{
    int Clicks = 0;
    // Replaces the form's own handler, so the clicks are counted and no conversion runs.
    Form->SpeedButtonDoIt->OnClick = [&] { ++Clicks; };
    const HWND Handle = Form->SpeedButtonDoIt->Handle();
    // Without this class style the system reports the second press of a double click as another
    // plain WM_LBUTTONDOWN. That is why the last case below sends two ordinary presses and expects
    // two clicks.
    EXPECT_FALSE(GetClassLongW(Handle, GCL_STYLE) & CS_DBLCLKS);
    struct TCase {
        const char* What;
        LPARAM Release;
        int Presses;
        int Clicks;
    };
    const TCase Cases[] = {
        {"released over it", MAKELPARAM(20, 10), 1, 1},
        {"released outside", MAKELPARAM(20, 200), 1, 0},
        {"double click", MAKELPARAM(20, 10), 2, 2},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Clicks = 0;
        for (int I = 0; I < C.Presses; ++I) {
            SendMessageW(Handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
            SendMessageW(Handle, WM_LBUTTONUP, 0, C.Release);
        }
        EXPECT_EQ(Clicks, C.Clicks);
    }
}

TEST_F(TInput, ShortcutsAltAnyTimePlainLetterOnTheFormOnly)
{
    std::string Pressed;
    Form->SpeedButtonInputFile->OnClick = [&] { Pressed += 'I'; };
    Form->SpeedButtonOutputFile->OnClick = [&] { Pressed += 'O'; };
    Form->SpeedButtonDoIt->OnClick = [&] { Pressed += 'D'; };
    Form->SpeedButtonExit->OnClick = [&] { Pressed += 'X'; };
    // Bit 29 of LParam tells that the Alt key was down when the character was made.
    constexpr LPARAM Alt = 1 << 29;
    struct TCase {
        const char* What;
        bool FocusInEdit;
        UINT Message;
        wchar_t Key;
        const char* Pressed;
    };
    const TCase Cases[] = {
        {"Alt+D on the form", false, WM_SYSCHAR, L'd', "D"},
        {"Alt+X, upper case", false, WM_SYSCHAR, L'X', "X"},
        {"Alt+I in an edit box", true, WM_SYSCHAR, L'i', "I"},
        {"Alt+O in an edit box", true, WM_SYSCHAR, L'o', "O"},
        {"D on the form", false, WM_CHAR, L'd', "D"},
        {"O on the form, upper case", false, WM_CHAR, L'O', "O"},
        {"D in an edit box", true, WM_CHAR, L'd', ""},
        {"Alt+Q: no such button", false, WM_SYSCHAR, L'q', ""},
        {"Q: no such button", false, WM_CHAR, L'q', ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Pressed.clear();
        const HWND Target = C.FocusInEdit ? Form->EditInputFile->Handle() : FormHandle();
        SetFocus(Target);
        ASSERT_EQ(GetFocus(), Target);
        // The message goes to the window that has the focus, as a key press would. For an edit box
        // this means an Alt letter has to find its way from the box to the form's buttons, while a
        // plain letter must stay in the box.
        SendMessageW(Target, C.Message, C.Key, C.Message == WM_SYSCHAR ? Alt : 0);
        EXPECT_EQ(Pressed, C.Pressed);
    }
}

TEST_F(TInput, TabMovesTheFocusNowhere)
{
    for (const HWND Start : {FormHandle(), Form->EditInputFile->Handle(), Form->MemoFeedback->Handle()}) {
        SetFocus(Start);
        // Posted rather than sent, so the keys pass through the application's message loop, where
        // a window's Tab handling would take place.
        PostMessageW(Start, WM_KEYDOWN, VK_TAB, 0);
        PostMessageW(Start, WM_CHAR, L'\t', 0);
        TApplication::Current().ProcessMessages();
        EXPECT_EQ(GetFocus(), Start);
    }
}

TEST_F(TInput, ExitClosesTheWindow)
{
    ASSERT_TRUE(IsWindowVisible(FormHandle()));
    // The form's own click handler is left in place here, so the key goes all the way from the
    // shortcut to closing the form. The form is hidden by that, and its handle can still be asked.
    SendMessageW(FormHandle(), WM_SYSCHAR, L'x', 1 << 29);
    EXPECT_FALSE(IsWindowVisible(FormHandle()));
}

// --- the real pointer -------------------------------------------------

// The pointer moved and the left button pressed through the system's input
// queue, as a mouse does: the messages come from the system's hit testing,
// capture and leave tracking, not from the test.
class TPointer : public TWindowTest {
protected:
    // Puts the pointer at a point of Window's client area.
    static void MoveTo(HWND Window, POINT Point)
    {
        // SetCursorPos wants screen coordinates. Point is a copy, so the caller's point keeps its
        // client coordinates.
        ClientToScreen(Window, &Point);
        SetCursorPos(Point.x, Point.y);
    }
    static void LeftButton(bool Down)
    {
        INPUT Input{};
        Input.type = INPUT_MOUSE;
        // No movement is given, so the button goes down or up wherever MoveTo last left the
        // pointer.
        Input.mi.dwFlags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        SendInput(1, &Input, sizeof Input);
    }
    // Lets the input arrive: messages handled until Done holds (false if it never does).
    static bool Settle(const std::function<bool()>& Done)
    {
        // Up to 200 rounds with 10 milliseconds between them, so about two seconds. Done is asked
        // after the queue has been handled and before any waiting, so a state already reached
        // costs no delay.
        for (int I = 0; I < 200; ++I) {
            TApplication::Current().ProcessMessages();
            if (Done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(TPointer, RaisedUnderThePointerSunkenWhileHeldClickOnReleaseOverIt)
{
    TSpeedButton& Button = *Form->SpeedButtonDoIt;
    const HWND Handle = Button.Handle();
    int Clicks = 0;
    Button.OnClick = [&] { ++Clicks; };
    RECT Client{};
    GetClientRect(Handle, &Client);
    const POINT Over{Client.right / 2, Client.bottom / 2};
    const POINT Away{-40, Client.bottom / 2}; // the form, left of the button
    const RECT Glyph = Button.GlyphRect();
    const RECT Area{Glyph.left, Glyph.top, Glyph.right + 1, Glyph.bottom + 1};
    const COLORREF Light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF Shadow = GetSysColor(COLOR_BTNSHADOW);
    const auto Flat = [&](const TSnapshot& Seen) {
        return Seen.At(0, 0) == FormColor && Seen.At(Client.right - 1, Client.bottom - 1) == FormColor;
    };
    const auto Raised = [&](const TSnapshot& Seen) {
        return Seen.At(0, 0) == Light && Seen.At(Client.right - 1, Client.bottom - 1) == Shadow;
    };
    const auto Sunken = [&](const TSnapshot& Seen) {
        return Seen.At(0, 0) == Shadow && Seen.At(Client.right - 1, Client.bottom - 1) == Light;
    };

    struct TCase {
        const char* What;
        std::vector<POINT> Drag; // where the pointer goes while the button is held
        int Clicks;
    };
    const TCase Cases[] = {
        {"released over it", {}, 1},
        {"released outside", {Away}, 0},
        {"dragged out and back, released over it", {Away, Over}, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Clicks = 0;
        // Every case begins with the pointer off the button, whatever the case before left behind,
        // so that the move onto it is a real one.
        MoveTo(Handle, Away);
        ASSERT_TRUE(Settle([&] { return !Button.IsMouseInControl(); }));
        EXPECT_TRUE(Flat(TSnapshot::Of(Handle))) << "flat away from the pointer";

        MoveTo(Handle, Over);
        ASSERT_TRUE(Settle([&] { return Button.IsMouseInControl(); })) << "no move over the button arrived";
        const TSnapshot Hovered = TSnapshot::Of(Handle);
        EXPECT_TRUE(Raised(Hovered)) << "raised under the pointer";

        LeftButton(true);
        ASSERT_TRUE(Settle([&] { return Button.IsDown(); })) << "no press arrived";
        EXPECT_EQ(GetCapture(), Handle);
        const TSnapshot Held = TSnapshot::Of(Handle);
        EXPECT_TRUE(Sunken(Held)) << "sunken while held";
        // Both extents are measured in the same Area, so their difference is the picture's shift
        // alone and doesn't depend on its outline.
        const RECT Up = Hovered.Extent(Area, FormColor);
        const RECT Down = Held.Extent(Area, FormColor);
        EXPECT_EQ(Down.left, Up.left + 1) << "the picture one pixel right";
        EXPECT_EQ(Down.top, Up.top + 1) << "and one down";

        for (const POINT Point : C.Drag) {
            // Both points have the same height and differ in x alone, so comparing x is enough to
            // tell them apart.
            const bool Inside = Point.x == Over.x;
            MoveTo(Handle, Point);
            // While the button holds the capture it hears of moves outside it too, and its down
            // state follows the pointer: up when dragged off, down again when brought back.
            ASSERT_TRUE(Settle([&] { return Button.IsDown() == Inside; })) << "the pointer went " << Point.x;
            // Up outside, sunken again back inside. (Raised or flat outside:
            // whether the leave comes while the button holds the capture is
            // the system's affair.)
            EXPECT_EQ(Sunken(TSnapshot::Of(Handle)), Inside);
        }
        LeftButton(false);
        // The end of the capture is the sign that the release was handled. Clicks can't serve for
        // that, since a release outside the button is expected to leave the count at zero.
        ASSERT_TRUE(Settle([&] { return GetCapture() != Handle; })) << "no release arrived";
        EXPECT_FALSE(Button.IsDown());
        EXPECT_EQ(Clicks, C.Clicks);
        // An empty Drag means the pointer never left the button, so it is released over it, just
        // as when the last point is Over.
        const bool EndsOver = C.Drag.empty() || C.Drag.back().x == Over.x;
        ASSERT_TRUE(Settle([&] { return Button.IsMouseInControl() == EndsOver; }));
        EXPECT_TRUE(EndsOver ? Raised(TSnapshot::Of(Handle)) : Flat(TSnapshot::Of(Handle)));
    }
    // The pointer leaving without a press takes the frame away.
    MoveTo(Handle, Away);
    ASSERT_TRUE(Settle([&] { return !Button.IsMouseInControl(); })) << "no leave arrived";
    EXPECT_TRUE(Flat(TSnapshot::Of(Handle)));
    // The one click of the last case: moving off the button added none.
    EXPECT_EQ(Clicks, 1);
}

// --- conversions and the error box ------------------------------------

using TRun = TWindowTest;

TEST_F(TRun, PlainDRunsTheConversion)
{
    Form->SetInputFile(Utf8(Sample));
    Form->SetOutputFile(Utf8(Dir / "song.pch"));
    // This line must be gone afterwards, as the expected text starts with the credits.
    Form->MemoFeedback->AppendLine("from an earlier run");
    // The message is sent, not posted, so the conversion is finished when the call returns and the
    // results can be checked at once.
    SendMessageW(FormHandle(), WM_CHAR, L'd', 0);
    EXPECT_EQ(Form->MemoFeedback->Text(), FinishedRun(Utf8(Sample), Form->OutputFile()));
    // The number of each output goes in front of the file name, so "song.pch" becomes "1song.pch"
    // and so on. The example sample gives four outputs, and the check for a fifth makes sure that
    // it ends there.
    for (const char* Output : {"1song.pch", "2song.pch", "3song.pch", "4song.pch"})
        EXPECT_GT(fs::file_size(Dir / Output), 0u) << Output;
    EXPECT_FALSE(fs::exists(Dir / "5song.pch"));
}

// After the messages, which stay as they are: outputs of an earlier run
// beyond those of a short sample's run.
TEST_F(TRun, WarningsFollowTheMessages)
{
    Form->SetInputFile(Utf8(Sample));
    Form->SetOutputFile(Utf8(Dir / "song.pch"));
    SendMessageW(FormHandle(), WM_CHAR, L'd', 0);
    // If the first run didn't go through there are no older outputs to be warned about, so the
    // test stops here.
    ASSERT_EQ(Form->MemoFeedback->Text(), FinishedRun(Utf8(Sample), Form->OutputFile()));
    {
        // The block closes the stream, so the ten bytes are in the file before the run reads it.
        std::ofstream Short(Dir / "short.raw", std::ios::binary);
        Short << std::string(10, '\x40');
    }
    // The output name stays the same. The short sample's run writes "1song.pch" only, which leaves
    // "2song.pch" to "4song.pch" from the first run beside it.
    Form->SetInputFile(Utf8(Dir / "short.raw"));
    SendMessageW(FormHandle(), WM_CHAR, L'd', 0);
    const std::string Short = Utf8(Dir / "short.raw");
    EXPECT_EQ(Form->MemoFeedback->Text(), FinishedRun(Short, Form->OutputFile()));
    const std::vector<std::string> Shown = WarningsOfRun(Short, Form->OutputFile());
    // The comparison above takes its warnings from the engine as well, so it would also hold if
    // both sides had none. This one makes sure the warning about older outputs is really among
    // them.
    EXPECT_NE(std::find(Shown.begin(), Shown.end(),
                        Utf8(Dir / "2song.pch") + " to " + Utf8(Dir / "4song.pch") +
                            " are from an earlier run; this run wrote " + Utf8(Dir / "1song.pch")),
              Shown.end());
}

TEST_F(TRun, ErrorOfTheRunInTheBoxAndTheLoopGoesOn)
{
    TBoxSeen Seen;
    {
        const TWindowWatcher Watcher(Title(), [&](HWND Box) { Seen = LookAt(Box, FormHandle()); }, IDOK);
        // Neither file has been chosen yet, so the run stops at its first check. The call returns
        // only after the watcher has closed the box.
        SendMessageW(FormHandle(), WM_SYSCHAR, L'd', 1 << 29);
        ASSERT_TRUE(Watcher.Found()) << "no error box";
    }
    EXPECT_EQ(Seen.Text, L"Bug - an existing input file is needed (Process, line 36)");
    // The box belongs to the application's window and not to the form, so the form being disabled
    // isn't a matter of course and is checked on its own.
    EXPECT_EQ(Seen.Owner, TApplication::Current().Handle());
    EXPECT_FALSE(Seen.FormEnabled) << "the box is modal for the program's windows";
    EXPECT_EQ(Seen.Buttons, 1);
    EXPECT_TRUE(Seen.OkButton);
    EXPECT_TRUE(Seen.Icon);
    EXPECT_TRUE(IsWindowEnabled(FormHandle()));
    // The run failed before it wrote anything to the memo, not even the credits.
    EXPECT_EQ(Form->MemoFeedback->Text(), "");

    // The window stays usable: the next run goes through.
    Form->SetInputFile(Utf8(Sample));
    Form->SetOutputFile(Utf8(Dir / "song.pch"));
    SendMessageW(FormHandle(), WM_CHAR, L'd', 0);
    EXPECT_EQ(Form->MemoFeedback->Text(), FinishedRun(Utf8(Sample), Form->OutputFile()));
}

// A window whose own message handler raises: the one dispatch point shows
// the error, and the message counts as handled.
class TRaisingForm : public TForm {
protected:
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) override
    {
        // WM_APP is the first message number left to programs, so no message of the system's own
        // raises by accident. All others are handled as in any form.
        if (Message == WM_APP)
            throw std::runtime_error("Raised in a message handler");
        return TForm::HandleMessage(Message, WParam, LParam);
    }
};

TEST_F(TRun, ErrorBoxTextsAndFullStop)
{
    struct TCase {
        const char* What;
        std::function<void()> Raise;
        const wchar_t* Shown;
    };
    TRaisingForm Raising;
    const TCase Cases[] = {
        {"from a click", [&] {
             // The new handler stays on the button for the rest of this test; the next test gets a
             // fresh form.
             Form->SpeedButtonDoIt->OnClick = [] { throw std::runtime_error("File not found"); };
             SendMessageW(FormHandle(), WM_SYSCHAR, L'd', 1 << 29);
         }, L"File not found."},
        {"ending in a bracket", [] { TApplication::Current().ShowException("Bug - x (Process, line 36)"); },
         L"Bug - x (Process, line 36)"},
        {"from a window procedure", [&] { EXPECT_EQ(SendMessageW(Raising.Handle(), WM_APP, 0, 0), 0); },
         L"Raised in a message handler."},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TBoxSeen Seen;
        {
            const TWindowWatcher Watcher(Title(), [&](HWND Box) { Seen = LookAt(Box, FormHandle()); }, IDOK);
            // Returns once the watcher has closed the box, since all three ways of raising show it
            // from within the call.
            C.Raise();
            ASSERT_TRUE(Watcher.Found()) << "no error box";
        }
        EXPECT_EQ(Seen.Text, C.Shown);
    }
}

TEST(TTextRules, FullStop)
{
    // The rows agree with one comparison: a full stop is added if the last character comes after
    // "." in the character table. "/" is the next one and gets it; "-", just before, doesn't, and
    // neither do ")", "!" and "." itself. Empty text stays empty.
    const std::pair<const char*, const char*> Cases[] = {
        {"", ""}, {"File not found", "File not found."}, {"I/O error 32", "I/O error 32."},
        {"Bug - x (Process, line 36)", "Bug - x (Process, line 36)"}, {"Done.", "Done."}, {"Oops!", "Oops!"},
        {"a-", "a-"}, {"a/", "a/."}, {"caf\xc3\xa9", "caf\xc3\xa9."},
    };
    for (const auto& [Text, Shown] : Cases)
        EXPECT_EQ(WithFullStop(Text), Shown) << Text;
}

TEST(TTextRules, Title)
{
    // The title is what follows the last backslash, slash or colon, up to the first dot:
    // "tool.x.y" gives "tool" and ".hidden" gives nothing. The first letter stays as it is and the
    // rest becomes lower case, also outside ASCII.
    const std::pair<const char*, const char*> Cases[] = {
        {"C:\\Program Files\\Tindrel2\\Tindrel2.exe", "Tindrel2"},
        {"C:\\P\\TINDREL2.EXE", "Tindrel2"},
        {"D:mIXED.exe", "mixed"},
        {"C:/a.b/tool.x.y", "tool"},
        {"\\\\server\\share\\.hidden", ""},
        {"C:\\p\\\xc3\x84\xc3\x96Z.exe", "\xc3\x84\xc3\xb6z"},
    };
    for (const auto& [File, Title] : Cases)
        EXPECT_EQ(ApplicationTitleOfProgram(File), Title) << File;
    EXPECT_EQ(TApplication::Current().Title(), "tst_win32ui");
}

// --- resources --------------------------------------------------------

TEST(TResources, VersionRecordIconAndManifest)
{
    wchar_t Program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, Program, MAX_PATH);
    DWORD Ignored = 0;
    // The string serves as a plain byte buffer. Its size is zero when the program has no version
    // record, which the next check reports. The pointers from VerQueryValueW point into it, so it
    // has to live to the end of the test.
    std::string Record(GetFileVersionInfoSizeW(Program, &Ignored), '\0');
    ASSERT_FALSE(Record.empty());
    ASSERT_TRUE(GetFileVersionInfoW(Program, 0, static_cast<DWORD>(Record.size()), Record.data()));
    void* Value = nullptr;
    UINT Length = 0;
    ASSERT_TRUE(VerQueryValueW(Record.data(), L"\\", &Value, &Length));
    const auto* Fixed = static_cast<const VS_FIXEDFILEINFO*>(Value);
    // The major number is in the upper half and the minor one in the lower, so this is 1.0.
    EXPECT_EQ(Fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(Fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(Fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(Fixed->dwProductVersionLS, 0u);
    ASSERT_TRUE(VerQueryValueW(Record.data(), L"\\VarFileInfo\\Translation", &Value, &Length));
    // Four bytes are a single pair of language and code page. The key used below is built from the
    // same pair in hexadecimal: 0409 and 04E4, which is 1252.
    ASSERT_EQ(Length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(Value)[0], 0x0409);
    EXPECT_EQ(static_cast<const WORD*>(Value)[1], 1252);
    const std::pair<const wchar_t*, const wchar_t*> Fields[] = {
        {L"CompanyName", L"Glimmerhorn"}, {L"FileDescription", L""}, {L"FileVersion", L""},
        {L"InternalName", L""}, {L"LegalCopyright", L""}, {L"OriginalFilename", L""},
        {L"ProductName", L""}, {L"ProductVersion", L""},
    };
    for (const auto& [Field, Text] : Fields) {
        const std::wstring Key = std::wstring(L"\\StringFileInfo\\040904E4\\") + Field;
        Value = nullptr;
        Length = 0;
        const bool Found = VerQueryValueW(Record.data(), Key.c_str(), &Value, &Length) != FALSE;
        // A missing field and an empty one count as the same. The value is read only when a length
        // was reported, since the pointer may be null otherwise.
        EXPECT_EQ(Found && Length > 0 ? std::wstring(static_cast<const wchar_t*>(Value)) : std::wstring(), Text)
            << Key.c_str();
    }

    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    for (const int Size : {16, 32}) {
        const HICON Icon = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON, Size, Size, 0));
        ASSERT_NE(Icon, nullptr) << Size;
        ICONINFO Info{};
        GetIconInfo(Icon, &Info);
        BITMAP Colours{};
        GetObjectW(Info.hbmColor, sizeof Colours, &Colours);
        EXPECT_EQ(Colours.bmWidth, Size);
        // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted here in
        // addition to the icon.
        DeleteObject(Info.hbmColor);
        DeleteObject(Info.hbmMask);
        DestroyIcon(Icon);
    }
    // 24 is the resource type of manifests, and 1 is the id under which the system looks for a
    // program's own.
    EXPECT_NE(FindResourceW(Instance, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr) << "manifest";
}

// --- file dialogs -----------------------------------------------------

using TDialogs = TWindowTest;

TEST_F(TDialogs, SettingsHandedToTheSystem)
{
    struct TCase {
        TFileDialog* Dialog;
        const wchar_t* Filter;
        std::size_t FilterLength;
        const wchar_t* DefaultExt;
        DWORD Options;
    };
    // The nulls inside separate descriptions from patterns, so the usual string functions would
    // stop at the first one. The size counts the literal's closing null as well, and the
    // comparison therefore covers the double null that ends the list.
    static const wchar_t OpenFilter[] = L"Raw audio (*.raw)\0*.raw\0All files (*.)\0*.*\0";
    static const wchar_t SaveFilter[] = L"NM patch files (*.pch)\0*.pch\0All files (*.*)\0*.*\0";
    const TCase Cases[] = {
        {&Form->OpenDialog, OpenFilter, std::size(OpenFilter), L"raw",
         OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST},
        {&Form->SaveDialog, SaveFilter, std::size(SaveFilter), L"pch", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.DefaultExt);
        C.Dialog->SetFileName("C:\\P\\drum.raw");
        // Only the structure for the system is filled in; no dialog opens in this test.
        TFileDialogRequest Request(*C.Dialog, FormHandle());
        const OPENFILENAMEW& S = Request.Settings();
        EXPECT_EQ(S.hwndOwner, FormHandle());
        EXPECT_EQ(std::wstring(S.lpstrFilter, C.FilterLength), std::wstring(C.Filter, C.FilterLength));
        EXPECT_STREQ(S.lpstrDefExt, C.DefaultExt);
        // The flags for the dialog's style and for the hook are taken out first, so what remains
        // must be exactly the options listed.
        EXPECT_EQ(S.Flags & ~DWORD(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING), C.Options);
        EXPECT_FALSE(S.Flags & (OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR));
        EXPECT_EQ(S.nMaxFile, 260u);
        EXPECT_STREQ(S.lpstrFile, L"C:\\P\\drum.raw");
        EXPECT_EQ(S.lpstrTitle, nullptr);
        // The system counts filters from one, so this is the first.
        EXPECT_EQ(S.nFilterIndex, 1u);
        EXPECT_NE(S.lpfnHook, nullptr);
    }
}

TEST_F(TDialogs, OpenDialogPlacedModalAndConfirmed)
{
    // The dialog is confirmed with a bare file name, which is looked up in the current folder and
    // so has to lead to this test's sample.
    SetCurrentDirectoryW(Dir.c_str());
    RECT Outer{};
    bool FormEnabled = true;
    HWND Owner = nullptr;
    {
        const TWindowWatcher Watcher(L"Open", [&](HWND Dialog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // placed once laid out
            GetWindowRect(Dialog, &Outer);
            FormEnabled = IsWindowEnabled(FormHandle()) != FALSE;
            Owner = GetWindow(Dialog, GW_OWNER);
            // The file name box of a file dialog may be a combo box, cmb13, or a plain edit box,
            // edt1. The text goes to both ids, so whichever the dialog has receives it.
            SendMessageW(Dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"drum.raw"));
            SendMessageW(Dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(L"drum.raw"));
        }, IDOK);
        SendMessageW(FormHandle(), WM_SYSCHAR, L'i', 1 << 29);
        ASSERT_TRUE(Watcher.Found()) << "no Open dialog";
    }
    const int Width = Outer.right - Outer.left;
    const int Height = Outer.bottom - Outer.top;
    EXPECT_EQ(Outer.left, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2);
    // A third of the spare height goes above the dialog, not half: on a screen 768 high, a dialog
    // of 468 starts at 100.
    EXPECT_EQ(Outer.top, (GetSystemMetrics(SM_CYSCREEN) - Height) / 3);
    EXPECT_FALSE(FormEnabled);
    EXPECT_EQ(Owner, FormHandle());
    EXPECT_EQ(fs::path(Form->InputFile()), fs::path(Utf8(Sample)));
    EXPECT_EQ(Form->EditInputFile->Text(), Form->InputFile());
}

TEST_F(TDialogs, CancelChangesNothing)
{
    Form->SetOutputFile(Utf8(Dir / "kept.pch"));
    {
        // Nothing is done in the dialog; it is only cancelled as soon as it is seen.
        const TWindowWatcher Watcher(L"Save As", [](HWND) {}, IDCANCEL);
        SendMessageW(FormHandle(), WM_CHAR, L'o', 0);
        ASSERT_TRUE(Watcher.Found()) << "no Save As dialog";
    }
    EXPECT_EQ(Form->OutputFile(), Utf8(Dir / "kept.pch"));
    EXPECT_EQ(Form->EditOutputFile->Text(), Utf8(Dir / "kept.pch"));
    EXPECT_TRUE(IsWindowEnabled(FormHandle()));
}

TEST_F(TDialogs, FilterKeptForTheRunWhenConfirmed)
{
    SetCurrentDirectoryW(Dir.c_str());
    // What the dialog's file-type box showed when it opened, as index and text.
    struct TSeen {
        // Minus one can't be mistaken for the first entry, which has index 0 in the box.
        LRESULT Index = -1;
        std::wstring Text;
    };
    // One showing: looks at the file-type box, picks filter Pick, then the
    // dialog is confirmed with Name or cancelled.
    const auto Show = [&](const wchar_t* Title, wchar_t Key, int Pick, const wchar_t* Name, WPARAM Close) {
        TSeen Seen;
        const TWindowWatcher Watcher(Title, [&](HWND Dialog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // set up once laid out
            const HWND Types = GetDlgItem(Dialog, cmb1);
            Seen.Index = SendMessageW(Types, CB_GETCURSEL, 0, 0);
            wchar_t Text[64] = {};
            const auto Index = static_cast<WPARAM>(Seen.Index);
            // CB_GETLBTEXT takes no buffer size and writes the whole entry, so the length is asked
            // first: up to 63 characters fit together with the closing null.
            if (Seen.Index >= 0 && SendMessageW(Types, CB_GETLBTEXTLEN, Index, 0) < 64)
                SendMessageW(Types, CB_GETLBTEXT, Index, reinterpret_cast<LPARAM>(Text));
            Seen.Text = Text;
            // As a choice in the box would: the selection, then its notices.
            SendMessageW(Types, CB_SETCURSEL, static_cast<WPARAM>(Pick), 0);
            // CB_SETCURSEL changes the selection without telling the parent, so the dialog would
            // go on using the old filter if these notices didn't follow.
            for (const int Notice : {CBN_SELCHANGE, CBN_SELENDOK})
                SendMessageW(Dialog, WM_COMMAND, MAKEWPARAM(cmb1, Notice), reinterpret_cast<LPARAM>(Types));
            SendMessageW(Dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(Name));
            SendMessageW(Dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(Name));
        }, Close);
        // Seen is filled before the watcher posts the closing command, so it is complete by the
        // time this call returns.
        SendMessageW(FormHandle(), WM_SYSCHAR, Key, 1 << 29);
        EXPECT_TRUE(Watcher.Found()) << "no dialog";
        return Seen;
    };
    struct TCase {
        const wchar_t* Title;
        wchar_t Key;
        TFileDialog* Dialog;
        const wchar_t* Name;
        const wchar_t* First;
        const wchar_t* Second;
    };
    const TCase Cases[] = {
        {L"Open", L'i', &Form->OpenDialog, L"drum.raw", L"Raw audio (*.raw)", L"All files (*.)"},
        {L"Save As", L'o', &Form->SaveDialog, L"song.pch", L"NM patch files (*.pch)", L"All files (*.*)"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(Utf8FromWide(C.Title));
        // Three showings in a row: pick the second filter and confirm, then pick the first and
        // cancel, then only look. The third must open on the second filter again, or the cancelled
        // choice was kept.
        const TSeen First = Show(C.Title, C.Key, 1, C.Name, IDOK);
        EXPECT_EQ(First.Index, 0);
        EXPECT_EQ(First.Text, C.First);
        EXPECT_EQ(fs::path(C.Dialog->FileName()), Dir / C.Name);
        // Counted from zero as in the box, unlike nFilterIndex in the system's structure, so 1
        // means the second filter.
        EXPECT_EQ(C.Dialog->FilterIndex(), 1);

        // Opened again it starts on the second filter; a cancelled change is
        // not kept.
        const TSeen Second = Show(C.Title, C.Key, 0, C.Name, IDCANCEL);
        EXPECT_EQ(Second.Index, 1);
        EXPECT_EQ(Second.Text, C.Second);
        const TSeen Third = Show(C.Title, C.Key, 1, C.Name, IDCANCEL);
        EXPECT_EQ(Third.Index, 1);
        EXPECT_EQ(C.Dialog->FilterIndex(), 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Google Test takes its own options out of the arguments first, so the application is given
    // only what is left.
    testing::InitGoogleTest(&argc, argv);
    // One application object serves all tests and outlives them: the forms made in SetUp and the
    // tests reach it through TApplication::Current().
    TApplication Application(argc, argv, "");
    return RUN_ALL_TESTS();
}
