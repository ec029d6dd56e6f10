#pragma once

// A flat speed button: it paints no face of its own, shows a thin raised
// frame while the pointer is over it and a sunken one while it is held
// down, and never takes the keyboard focus. Its picture holds NumGlyphs
// frames side by side; the first is drawn, and the colour of the bitmap's
// bottom-left pixel is transparent.

#include "ButtonLayout.h"
#include "Colors.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class TSpeedButton : public QWidget {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* Parent = nullptr);

    // Runs on every click and on the caption's shortcut.
    std::function<void()> OnClick;

    // "&" marks the shortcut letter; "&&" is an ampersand.
    const QString& Caption() const { return FCaption; }
    void SetCaption(const std::string& Caption);
    // One of the program's own pictures, by name ("SpeedButtonDoIt").
    void SetGlyph(const std::string& PictureName);
    // A Windows bitmap file, as glyphs are.
    void SetGlyphFile(const QString& File);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Count);
    int Margin() const { return FMargin; }
    void SetMargin(int Margin);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Flat);
    const QColor& FontColor() const { return FFontColor; }
    void SetFontColor(TColor Color);

    // The letter after "&" in the caption, upper case, or 0 when none.
    QChar ShortcutLetter() const;
    // The picture as drawn (the first frame, transparent where the key
    // colour was); null without a picture.
    const QImage& Glyph() const { return FGlyph; }
    // Where picture and caption go when the button is up.
    QRect GlyphRect() const;
    QRect CaptionRect() const;
    bool IsDown() const { return FDown; }
    bool IsMouseInControl() const { return FMouseInControl; }

    // What a click does: the handler, delivered like any event.
    void Click();

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void UpdateGlyph();
    void UpdateShortcut();
    // The caption as shown, in the button's font.
    QSize CaptionSize() const;
    // Where picture and caption go in the drawing area.
    TButtonContent Content() const;

    QString FCaption;
    // The glyph file as read, every glyph side by side.
    QImage FBitmap;
    QImage FGlyph;
    int FNumGlyphs = 1;
    int FMargin = -1;
    bool FFlat = false;
    QColor FFontColor = Qt::black;
    bool FDragging = false;
    bool FDown = false;
    bool FMouseInControl = false;
    int FShortcutId = 0;
};
