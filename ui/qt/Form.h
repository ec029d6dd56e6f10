#pragma once

// The window class that forms derive from: a fixed dialog-style frame
// centred on the screen, a background colour and font of its own, and the
// shortcuts of its speed buttons on the plain letter while no control has
// the keyboard focus.

#include <QColor>
#include <QString>
#include <QWidget>

class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ Color WRITE setColor)
    Q_PROPERTY(QString fontName READ FontName WRITE setFontName)
    Q_PROPERTY(int fontHeight READ FontHeight WRITE setFontHeight)

public:
    explicit TForm(QWidget* Parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Caption) { setWindowTitle(Caption); }

    QColor Color() const;
    void setColor(const QColor& Color);
    QString FontName() const { return font().family(); }
    void setFontName(const QString& Name);
    // Negative: the character height in pixels, as the window's font asks.
    int FontHeight() const { return -font().pixelSize(); }
    void setFontHeight(int Height);

    void setVisible(bool Visible) override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void PlaceOnScreen();

    bool FPlaced = false;
};
