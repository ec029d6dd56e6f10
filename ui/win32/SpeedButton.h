#pragma once

// A flat speed button, a window class of its own: it paints no face, so
// the form shows through it; a thin raised frame while the pointer is over
// it, a sunken one with picture and caption one pixel right and down while
// the left button holds it. It never takes the keyboard focus. Its picture
// holds NumGlyphs frames side by side; the first is drawn, and the colour
// of the bitmap's bottom-left pixel is transparent.

#include "ButtonLayout.h"
#include "Colors.h"
#include "Form.h"
#include "Handles.h"

#include <functional>
#include <string>

class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TForm& Owner);

    // Runs on every click and on the caption's shortcut.
    std::function<void()> OnClick;

    void SetCaption(const std::string& Caption);
    std::string Caption() const;
    // The built-in picture of that name (a bitmap resource of the program).
    void SetGlyph(const std::string& PictureName);
    void SetNumGlyphs(int Count);
    void SetMargin(int Margin);
    void SetFlat(bool Flat);
    void SetFontColor(TColor Color);
    TColor FontColor() const { return FFontColor; }

    wchar_t ShortcutLetter() const override;
    void ShortcutPressed() override { Click(); }

    // What a click does: the handler, delivered like any event.
    void Click();

    // Client places of picture and caption while the button is up; the
    // picture's is empty without one.
    RECT GlyphRect() const;
    RECT CaptionRect() const;
    // The transparent colour taken from the picture; its frame size.
    COLORREF TransparentColor() const { return FTransparent; }
    SIZE GlyphSize() const;
    bool IsDown() const { return FDown; }
    bool IsMouseInControl() const { return FMouseInControl; }

protected:
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) override;

private:
    LRESULT WMPaint();
    LRESULT WMSetFont(WPARAM WParam, LPARAM LParam);
    LRESULT WMLButtonDown();
    LRESULT WMMouseMove(LPARAM LParam);
    LRESULT WMLButtonUp(LPARAM LParam);
    LRESULT WMCaptureChanged(LPARAM LParam);
    LRESULT WMMouseLeave();

    void PaintParentBackground(HDC DC) const;
    void SetDown(bool Down);
    bool Contains(LPARAM LParam) const;
    // The area inside the one-pixel border.
    RECT Area() const;
    // The caption as shown, in the form's font.
    SIZE TextSize() const;
    // Where picture and caption go in the area.
    TButtonContent Content() const;

    std::wstring FCaption;
    TBitmap FPicture;
    SIZE FPictureSize{};
    COLORREF FTransparent = CLR_INVALID;
    int FNumGlyphs = 1;
    int FMargin = -1;
    bool FFlat = false;
    TColor FFontColor = clBlack;
    HFONT FFont = nullptr; // the form's
    bool FDragging = false;
    bool FDown = false;
    bool FMouseInControl = false;
};
