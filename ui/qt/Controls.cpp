#include "Controls.h"

#include <QFile>
#include <QTextCursor>

namespace {

// The style of a box: its colours and a one-pixel black border, nothing
// of the desktop's theme. The old sheet goes first: a sheet that replaces
// another on a text area makes it drop the font it has from the form.
void ApplyBoxStyle(QWidget& Box, const char* Class, TColor Color, TColor FontColor)
{
    Box.setStyleSheet(QString());
    Box.setStyleSheet(QStringLiteral("%1 { background-color: rgb(%2, %3, %4); color: rgb(%5, %6, %7); "
                                     "border: 1px solid black; }")
                          .arg(QLatin1String(Class))
                          .arg(RedOf(Color))
                          .arg(GreenOf(Color))
                          .arg(BlueOf(Color))
                          .arg(RedOf(FontColor))
                          .arg(GreenOf(FontColor))
                          .arg(BlueOf(FontColor)));
}

} // namespace

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent)
{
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
    ApplyBoxStyle(*this, "QLineEdit", FColor, FFontColor);
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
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
    ApplyBoxStyle(*this, "QPlainTextEdit", FColor, FFontColor);
}
