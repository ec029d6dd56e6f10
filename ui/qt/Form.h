#pragma once

// The window class that forms derive from: a fixed dialog-style frame
// centred on the screen, a background colour and font of its own, and the
// shortcuts of its speed buttons on the plain letter while no control has
// the keyboard focus.

#include "Colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* Parent = nullptr);

    void SetName(const std::string& Name);
    std::string Caption() const;
    void SetCaption(const std::string& Caption);
    // Fixed: the user cannot resize the window.
    void SetClientSize(int Width, int Height);

    QColor Color() const;
    void SetColor(TColor Color);
    void SetFont(const std::string& Name, int Height);

    void Close() { close(); }

    void setVisible(bool Visible) override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void PlaceOnScreen();

    bool FPlaced = false;
};

// Makes a component as a child of Owner, which owns it, named and placed;
// the pointer returned observes it.
template <class TComponent>
TComponent* CreateComponent(TForm& Owner, const std::string& Name, int Left, int Top, int Width, int Height)
{
    auto* Component = new TComponent(&Owner);
    Component->setObjectName(QString::fromStdString(Name));
    Component->setGeometry(Left, Top, Width, Height);
    return Component;
}
