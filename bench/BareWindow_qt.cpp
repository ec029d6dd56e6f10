// tindrel2-bare-window: the floor of the Qt window's start-up, a bare widget
// of the window's client size and title, shown; nothing else.
//
//   tindrel2-bare-window [--text]
//
// --text adds one line of text (a read-only line edit holding a file name),
// the least a window that shows text has on top: the fonts found and
// loaded, and the text laid out, before the window maps.

#include "Version.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[])
{
    const bool WithText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication Application(argc, argv);
    QWidget Window;
    // The title the window has, so that both lay out the same text.
    Window.setWindowTitle(QStringLiteral("Tindrel2 - ") + QLatin1String(ProgramVersion));
    Window.setFixedSize(336, 388);
    if (WithText) {
        auto* Line = new QLineEdit(QStringLiteral("/home/me/drum.raw"), &Window);
        Line->setReadOnly(true);
        Line->setGeometry(8, 48, 321, 19);
    }
    Window.show();
    return QApplication::exec();
}
