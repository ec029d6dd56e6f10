#include "SpeedButton.h"

#include "Application.h"
#include "ButtonLayout.h"
#include "Shortcuts.h"
#include "platform/PointerFromInteger.h"
#include "platform/WideText.h"

#include <windowsx.h>

namespace {

constexpr const wchar_t* ClassName = L"Tindrel2SpeedButton";

} // namespace

TSpeedButton::TSpeedButton(TForm& Owner) : TControl(Owner)
{
    // No CS_DBLCLKS: a double click arrives as two presses, two clicks.
    RegisterWindowClass(ClassName, CS_HREDRAW | CS_VREDRAW);
    CreateHandle(0, ClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}, Owner.Handle());
}

void TSpeedButton::SetCaption(const std::string& Caption)
{
    FCaption = WideFromUtf8Replacing(Caption);
    SetWindowTextW(Handle(), FCaption.c_str());
    InvalidateRect(Handle(), nullptr, FALSE);
}

std::string TSpeedButton::Caption() const
{
    return Utf8FromWide(FCaption);
}

void TSpeedButton::SetGlyph(const std::string& PictureName)
{
    const std::wstring Name = WideFromUtf8Replacing(PictureName);
    FPicture = TBitmap(static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), Name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    FPictureSize = SIZE{};
    FTransparent = CLR_INVALID;
    if (FPicture) {
        BITMAP Info{};
        GetObjectW(FPicture.Get(), sizeof Info, &Info);
        FPictureSize = SIZE{Info.bmWidth, Info.bmHeight};
        const TMemoryDC Source;
        const TSelection Selected(Source.Get(), FPicture.Get());
        FTransparent = GetPixel(Source.Get(), 0, Info.bmHeight - 1);
    }
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TSpeedButton::SetNumGlyphs(int Count)
{
    FNumGlyphs = Count < 1 ? 1 : Count;
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TSpeedButton::SetMargin(int Margin)
{
    FMargin = Margin;
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TSpeedButton::SetFlat(bool Flat)
{
    FFlat = Flat;
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TSpeedButton::SetFontColor(TColor Color)
{
    FFontColor = Color;
    InvalidateRect(Handle(), nullptr, FALSE);
}

wchar_t TSpeedButton::ShortcutLetter() const
{
    const std::size_t Index = ShortcutIndex(std::wstring_view(FCaption));
    return Index == std::wstring_view::npos ? L'\0' : ShortcutCase(FCaption[Index]);
}

void TSpeedButton::Click()
{
    if (OnClick)
        DeliverEvent(OnClick);
}

SIZE TSpeedButton::GlyphSize() const
{
    if (!FPicture)
        return SIZE{};
    return SIZE{ScaledToScreen(FPictureSize.cx / FNumGlyphs), ScaledToScreen(FPictureSize.cy)};
}

RECT TSpeedButton::Area() const
{
    RECT Client{};
    GetClientRect(Handle(), &Client);
    InflateRect(&Client, -1, -1);
    return Client;
}

SIZE TSpeedButton::TextSize() const
{
    if (FCaption.empty())
        return SIZE{};
    const std::wstring Shown = CaptionShown(std::wstring_view(FCaption));
    const TWindowDC DC(Handle());
    const TSelection Font(DC.Get(), FFont ? static_cast<HGDIOBJ>(FFont) : GetStockObject(DEFAULT_GUI_FONT));
    RECT Text{0, 0, 0, 0};
    DrawTextW(DC.Get(), Shown.c_str(), static_cast<int>(Shown.size()), &Text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return SIZE{Text.right - Text.left, Text.bottom - Text.top};
}

TButtonContent TSpeedButton::Content() const
{
    const RECT Inside = Area();
    const SIZE Glyph = GlyphSize();
    const SIZE Text = TextSize();
    return PlaceButtonContent(TExtent{Inside.right - Inside.left, Inside.bottom - Inside.top},
                              TExtent{Glyph.cx, Glyph.cy}, TExtent{Text.cx, Text.cy},
                              FMargin >= 0 ? ScaledToScreen(FMargin) : -1, ScaledToScreen(ButtonSpacing));
}

RECT TSpeedButton::GlyphRect() const
{
    const SIZE Glyph = GlyphSize();
    if (Glyph.cx == 0)
        return RECT{};
    const RECT Inside = Area();
    const TPlace Place = Content().Glyph;
    const int Left = Inside.left + Place.Left;
    const int Top = Inside.top + Place.Top;
    return RECT{Left, Top, Left + Glyph.cx, Top + Glyph.cy};
}

RECT TSpeedButton::CaptionRect() const
{
    const RECT Inside = Area();
    const SIZE Text = TextSize();
    const TPlace Place = Content().Caption;
    const int Left = Inside.left + Place.Left;
    const int Top = Inside.top + Place.Top;
    return RECT{Left, Top, Left + Text.cx, Top + Text.cy};
}

LRESULT TSpeedButton::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam)
{
    switch (Message) {
    case WM_PAINT:
        return WMPaint();
    case WM_ERASEBKGND:
        return 1; // painted with the rest in WM_PAINT
    case WM_SETFONT:
        return WMSetFont(WParam, LParam);
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FFont);
    case WM_LBUTTONDOWN:
        return WMLButtonDown();
    case WM_MOUSEMOVE:
        return WMMouseMove(LParam);
    case WM_LBUTTONUP:
        return WMLButtonUp(LParam);
    case WM_CAPTURECHANGED:
        return WMCaptureChanged(LParam);
    case WM_MOUSELEAVE:
        return WMMouseLeave();
    default:
        return TControl::HandleMessage(Message, WParam, LParam);
    }
}

// The form's background, as if the button were not there.
void TSpeedButton::PaintParentBackground(HDC DC) const
{
    const HWND Parent = GetParent(Handle());
    POINT Origin{0, 0};
    MapWindowPoints(Handle(), Parent, &Origin, 1);
    const TSavedDC Saved(DC);
    OffsetWindowOrgEx(DC, Origin.x, Origin.y, nullptr);
    SendMessageW(Parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), 0);
}

LRESULT TSpeedButton::WMPaint()
{
    const TPaintScope Paint(Handle());
    const HDC DC = Paint.Get();
    PaintParentBackground(DC);

    RECT Frame{};
    GetClientRect(Handle(), &Frame);
    if (FDown)
        DrawEdge(DC, &Frame, BDR_SUNKENOUTER, BF_RECT);
    else if (FMouseInControl || !FFlat)
        DrawEdge(DC, &Frame, BDR_RAISEDINNER, BF_RECT);

    const int Offset = FDown ? 1 : 0;
    if (FPicture) {
        const RECT Glyph = GlyphRect();
        const TMemoryDC Source(DC);
        const TSelection Selected(Source.Get(), FPicture.Get());
        GdiTransparentBlt(DC, Glyph.left + Offset, Glyph.top + Offset, Glyph.right - Glyph.left,
                       Glyph.bottom - Glyph.top, Source.Get(), 0, 0, FPictureSize.cx / FNumGlyphs, FPictureSize.cy,
                       FTransparent);
    }
    if (!FCaption.empty()) {
        const TSavedDC Saved(DC);
        if (FFont)
            SelectObject(DC, FFont);
        SetBkMode(DC, TRANSPARENT);
        SetTextColor(DC, static_cast<COLORREF>(FFontColor));
        RECT Text = CaptionRect();
        OffsetRect(&Text, Offset, Offset);
        Text.right = Frame.right;
        // The shortcut letter comes out underlined.
        const std::wstring Marked = CaptionMarked(std::wstring_view(FCaption));
        DrawTextW(DC, Marked.c_str(), static_cast<int>(Marked.size()), &Text, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
    return 0;
}

LRESULT TSpeedButton::WMSetFont(WPARAM WParam, LPARAM LParam)
{
    FFont = PointerFromInteger<HFONT>(WParam);
    if (LOWORD(LParam))
        InvalidateRect(Handle(), nullptr, FALSE);
    return 0;
}

bool TSpeedButton::Contains(LPARAM LParam) const
{
    RECT Client{};
    GetClientRect(Handle(), &Client);
    const POINT Point{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    return PtInRect(&Client, Point) != FALSE;
}

void TSpeedButton::SetDown(bool Down)
{
    if (Down == FDown)
        return;
    FDown = Down;
    InvalidateRect(Handle(), nullptr, FALSE);
}

LRESULT TSpeedButton::WMLButtonDown()
{
    FDragging = true;
    SetCapture(Handle());
    SetDown(true);
    return 0;
}

LRESULT TSpeedButton::WMMouseMove(LPARAM LParam)
{
    if (!FMouseInControl && Contains(LParam)) {
        TRACKMOUSEEVENT Track{};
        Track.cbSize = sizeof Track;
        Track.dwFlags = TME_LEAVE;
        Track.hwndTrack = Handle();
        TrackMouseEvent(&Track);
        FMouseInControl = true;
        InvalidateRect(Handle(), nullptr, FALSE);
    }
    if (FDragging)
        SetDown(Contains(LParam));
    return 0;
}

// The click: the left button let go over the button.
LRESULT TSpeedButton::WMLButtonUp(LPARAM LParam)
{
    if (!FDragging)
        return 0;
    FDragging = false;
    const bool Inside = Contains(LParam);
    ReleaseCapture();
    SetDown(false);
    if (!Inside && FMouseInControl) {
        FMouseInControl = false;
        InvalidateRect(Handle(), nullptr, FALSE);
    }
    if (Inside)
        Click();
    return 0;
}

// Capture taken away (a box popped up, say): no click comes of it.
LRESULT TSpeedButton::WMCaptureChanged(LPARAM LParam)
{
    if (FDragging && PointerFromInteger<HWND>(LParam) != Handle()) {
        FDragging = false;
        SetDown(false);
    }
    return 0;
}

LRESULT TSpeedButton::WMMouseLeave()
{
    FMouseInControl = false;
    InvalidateRect(Handle(), nullptr, FALSE);
    return 0;
}
