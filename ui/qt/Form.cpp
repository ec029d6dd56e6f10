#include "Form.h"

#include "QtColor.h"
#include "Shortcuts.h"
#include "SpeedButton.h"

#include <QKeyEvent>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <vector>

TForm::TForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void TForm::SetName(const std::string& Name)
{
    setObjectName(QString::fromStdString(Name));
}

std::string TForm::Caption() const
{
    return windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& Caption)
{
    setWindowTitle(QString::fromStdString(Caption));
}

void TForm::SetClientSize(int Width, int Height)
{
    setFixedSize(Width, Height);
}

QColor TForm::Color() const
{
    return palette().color(QPalette::Window);
}

void TForm::SetColor(TColor Color)
{
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, ToQColor(Color));
    setPalette(Palette);
}

void TForm::SetFont(const std::string& Name, int Height)
{
    QFont Font = font();
    Font.setFamilies({QString::fromStdString(Name)});
    Font.setPixelSize(Height < 0 ? -Height : Height);
    setFont(Font);
}

void TForm::setVisible(bool Visible)
{
    if (Visible && !FPlaced) {
        FPlaced = true;
        PlaceOnScreen();
    }
    QWidget::setVisible(Visible);
}

// The whole window centred on the screen, never off its top or left edge.
void TForm::PlaceOnScreen()
{
    const QScreen* Screen = screen();
    if (!Screen)
        return;
    // With the native window made, the frame is known where the platform
    // can tell it before the window shows.
    winId();
    const QRect Area = Screen->geometry();
    const QSize Outer = frameGeometry().size();
    move(Area.left() + std::max(0, (Area.width() - Outer.width()) / 2),
         Area.top() + std::max(0, (Area.height() - Outer.height()) / 2));
}

void TForm::keyPressEvent(QKeyEvent* Event)
{
    const QWidget* Focused = focusWidget();
    const bool PlainKey = !(Event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
    if (PlainKey && (!Focused || Focused == this) && Event->key() >= Qt::Key_A && Event->key() <= Qt::Key_Z) {
        const QList<TSpeedButton*> Buttons = findChildren<TSpeedButton*>();
        std::vector<TShortcutHolder> Holders;
        Holders.reserve(static_cast<std::size_t>(Buttons.size()));
        for (const TSpeedButton* Button : Buttons)
            Holders.push_back(TShortcutHolder{Button->ShortcutLetter().unicode(), Button->isVisibleTo(this),
                                              Button->isEnabledTo(this)});
        if (const auto Target = ShortcutTarget(Holders, static_cast<char32_t>(Event->key()))) {
            Buttons.at(static_cast<qsizetype>(*Target))->Click();
            return;
        }
    }
    QWidget::keyPressEvent(Event);
}

// Tab moves the focus nowhere: no control is a tab stop.
bool TForm::focusNextPrevChild(bool)
{
    return true;
}
