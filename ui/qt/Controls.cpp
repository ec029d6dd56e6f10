#include "Controls.h"

#include "QtColor.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTextCursor>

namespace {

// A box looks the same on every desktop: it is drawn by the toolkit's own
// style, in colours of its own (background, text, and black for the frame
// line), not by a style sheet, whose machinery costs the window about
// 450 KiB before it shows. The style belongs to the box; where the
// program's style is that style already (as with no desktop's own), the
// box uses it instead of a copy.
void UseOwnStyle(QWidget& Box)
{
    if (QApplication::style()->name().compare(QStringLiteral("Fusion"), Qt::CaseInsensitive) == 0)
        return;
    QStyle* Style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!Style)
        return;
    Style->setParent(&Box);
    Box.setStyle(Style);
}

void ApplyBoxColors(QWidget& Box, TColor Color, TColor FontColor)
{
    QPalette Palette = Box.palette();
    Palette.setColor(QPalette::Base, ToQColor(Color));
    Palette.setColor(QPalette::Text, ToQColor(FontColor));
    Palette.setColor(QPalette::WindowText, Qt::black);
    Box.setPalette(Palette);
}

} // namespace

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // No frame of the style's: paintEvent draws a one-pixel line in the
    // margin kept for it.
    UseOwnStyle(*this);
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    UpdateLook();
}

void TEdit::SetColor(TColor Color)
{
    FColor = Color;
    UpdateLook();
}

void TEdit::SetFontColor(TColor Color)
{
    FFontColor = Color;
    UpdateLook();
}

void TEdit::SetText(const std::string& Text)
{
    setText(QFile::decodeName(QByteArray::fromStdString(Text)));
}

std::string TEdit::Text() const
{
    return QFile::encodeName(text()).toStdString();
}

void TEdit::UpdateLook()
{
    ApplyBoxColors(*this, FColor, FFontColor);
}

void TEdit::paintEvent(QPaintEvent* Event)
{
    QLineEdit::paintEvent(Event);
    QPainter Painter(this);
    Painter.setPen(Qt::black);
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
    // A plain line is drawn in the text colour of the frame, black.
    UseOwnStyle(*this);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    UpdateLook();
}

void TMemo::SetColor(TColor Color)
{
    FColor = Color;
    UpdateLook();
}

void TMemo::SetFontColor(TColor Color)
{
    FFontColor = Color;
    UpdateLook();
}

void TMemo::AppendLine(const std::string& Text)
{
    QTextCursor Cursor(document());
    Cursor.movePosition(QTextCursor::End);
    Cursor.insertText(QString::fromLocal8Bit(Text) + u'\n');
}

std::string TMemo::Text() const
{
    return toPlainText().toLocal8Bit().toStdString();
}

void TMemo::UpdateLook()
{
    ApplyBoxColors(*this, FColor, FFontColor);
}
