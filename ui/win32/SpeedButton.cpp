#include "SpeedButton.h"

#include "Application.h"
#include "WideText.h"

#include <windowsx.h>

namespace {

constexpr const wchar_t* ClassName = L"Tindrel2SpeedButton";

// Between the picture and the caption.
constexpr int Spacing = 4;

// Centred in Span, an odd spare pixel going before it.
int Centred(int Span, int Size)
{
    const int Spare = Span - Size;
    return Spare - Spare / 2;
}

} // namespace

TSpeedButton::TSpeedButton(TForm& Owner) : TControl(Owner)
{
    // No CS_DBLCLKS: a double click arrives as two presses, two clicks.
    RegisterWindowClass(ClassName, CS_HREDRAW | CS_VREDRAW);
    CreateHandle(0, ClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 0, 0}, Owner.Handle());
}

void TSpeedButton::SetCaption(const std::string& Caption)
{
    FCaption = Widen(Caption);
    SetWindowTextW(Handle(), FCaption.c_str());
    InvalidateRect(Handle(), nullptr, FALSE);
}

std::string TSpeedButton::Caption() const
{
    return Narrow(FCaption);
}

void TSpeedButton::SetGlyph(const std::string& PictureName)
{
    FPicture = TBitmap(static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), Widen(PictureName).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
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
    for (std::size_t I = 0; I + 1 < FCaption.size(); ++I) {
        if (FCaption[I] != L'&')
            continue;
        if (FCaption[I + 1] != L'&')
            return static_cast<wchar_t>(
                reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(FCaption[I + 1])))));
        ++I;
    }
    return 0;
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
    const TWindowDC DC(Handle());
    const TSelection Font(DC.Get(), FFont ? static_cast<HGDIOBJ>(FFont) : GetStockObject(DEFAULT_GUI_FONT));
    RECT Text{0, 0, 0, 0};
    DrawTextW(DC.Get(), FCaption.c_str(), static_cast<int>(FCaption.size()), &Text, DT_CALCRECT | DT_SINGLELINE);
    return SIZE{Text.right - Text.left, Text.bottom - Text.top};
}

int TSpeedButton::ContentLeft() const
{
    if (FMargin >= 0)
        return ScaledToScreen(FMargin);
    const RECT Inside = Area();
    const SIZE Glyph = GlyphSize();
    return Centred(Inside.right - Inside.left, (Glyph.cx ? Glyph.cx + ScaledToScreen(Spacing) : 0) + TextSize().cx);
}

RECT TSpeedButton::GlyphRect() const
{
    const SIZE Glyph = GlyphSize();
    if (Glyph.cx == 0)
        return RECT{};
    const RECT Inside = Area();
    const int Left = Inside.left + ContentLeft();
    const int Top = Inside.top + Centred(Inside.bottom - Inside.top, Glyph.cy);
    return RECT{Left, Top, Left + Glyph.cx, Top + Glyph.cy};
}

RECT TSpeedButton::CaptionRect() const
{
    const RECT Inside = Area();
    const SIZE Glyph = GlyphSize();
    const SIZE Text = TextSize();
    const int Left = Inside.left + ContentLeft() + (Glyph.cx ? Glyph.cx + ScaledToScreen(Spacing) : 0);
    const int Top = Inside.top + Centred(Inside.bottom - Inside.top, Text.cy);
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
        // The letter after "&" comes out underlined.
        DrawTextW(DC, FCaption.c_str(), static_cast<int>(FCaption.size()), &Text, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
    return 0;
}

LRESULT TSpeedButton::WMSetFont(WPARAM WParam, LPARAM LParam)
{
    FFont = reinterpret_cast<HFONT>(WParam);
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
    if (FDragging && reinterpret_cast<HWND>(LParam) != Handle()) {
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
