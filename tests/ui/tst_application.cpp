// The application object: title rule, full-stop rule, and the error box
// that an error raised inside a handler ends in.

#include "Application.h"
#include "Errors.h"
#include "UiTest.h"

#include "platform/ExePath.h"

#include <QMessageBox>
#include <QWidget>

namespace {

// Checks three pieces of the application object: the title derived from a program path, the full
// stop added to messages, and the box that reports an error thrown in a handler. The two text
// rules are plain calls compared with table rows. The box tests arm a waiter first, then raise the
// error: the box runs its own loop, in which the waiter copies what it shows into TBoxSeen and
// clicks OK, so the checks run after the throwing call has returned.
struct TBoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
    // Starts as true, so that a box that was never read cannot pass the check for no parent.
    bool Owned = true;
};

// Reads the error box and closes it with its OK button.
std::unique_ptr<TWhenModal<QMessageBox>> ReadBox(TBoxSeen& Seen)
{
    // The waiter keeps a reference to Seen, so callers declare Seen first and it outlives the
    // waiter.
    return std::make_unique<TWhenModal<QMessageBox>>([&Seen](QMessageBox* Box) {
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        Seen.Buttons = Box->standardButtons();
        Seen.Modality = Box->windowModality();
        Seen.Owned = Box->parentWidget() != nullptr;
        // Without an OK button the box stays open, and the waiter then fails the test and closes
        // it.
        if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
            Ok->click();
    });
}

// A widget whose handler for a user event raises an error.
class TThrowingWidget : public QWidget {
public:
    int Handled = 0;

protected:
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::User) {
            ++Handled;
            throw TInOutError(ioAccessDenied);
        }
        return QWidget::event(Event);
    }
};

} // namespace

class TTestApplication : public QObject {
    Q_OBJECT

private slots:
    void titleRule_data()
    {
        QTest::addColumn<QString>("ProgramFile");
        QTest::addColumn<QString>("Title");
        QTest::newRow("plain") << "/usr/lib/tindrel2/Tindrel2" << "Tindrel2";
        QTest::newRow("capitals") << "/opt/TINDREL2.EXE" << "Tindrel2";
        QTest::newRow("first letter kept") << "/opt/mIXED" << "mixed";
        // The cut is made in the file name alone: the dot in the folder a.b does not count, and
        // tool.x.y gives tool.
        QTest::newRow("cut at first dot") << "/a.b/tool.x.y" << "tool";
        QTest::newRow("no folder") << "conv" << "conv";
        QTest::newRow("leading dot") << "/p/.hidden" << "";
        QTest::newRow("non-ASCII") << QString::fromUtf8("/p/\xc3\x84\xc3\x96Z.bin") << QString::fromUtf8("\xc3\x84\xc3\xb6z");
    }

    void titleRule()
    {
        QFETCH(QString, ProgramFile);
        QFETCH(QString, Title);
        QCOMPARE(ApplicationTitleOf(ProgramFile.toStdString()), Title);
    }

    void titleComesFromThisProgram()
    {
        QCOMPARE(TApplication::Current().Title(), ApplicationTitleOf(ExecutablePath()));
        // The fixed name ties the test to its executable, which must be called tst_application.
        QCOMPARE(TApplication::Current().Title(), QStringLiteral("tst_application"));
    }

    void fullStopRule_data()
    {
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("letter") << "File not found" << "File not found.";
        QTest::newRow("digit") << "I/O error 28" << "I/O error 28.";
        QTest::newRow("bracket") << "Bug - x (Process, line 36)" << "Bug - x (Process, line 36)";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation") << "Oops!" << "Oops!";
        // The next two rows sit on either side of the full stop in ASCII: hyphen 0x2D, full stop
        // 0x2E, slash 0x2F. Only the slash gets a stop added.
        QTest::newRow("hyphen below") << "a-" << "a-";
        QTest::newRow("slash above") << "a/" << "a/.";
        // The last byte is 0xA9. It has to count as above the full stop, although it is negative
        // where char is signed.
        QTest::newRow("high byte") << QString::fromUtf8("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9.");
    }

    void fullStopRule()
    {
        QFETCH(QString, Text);
        QFETCH(QString, Shown);
        QCOMPARE(QString::fromStdString(WithFullStop(Text.toStdString())), Shown);
    }

    void errorBoxFromHandler_data()
    {
        QTest::addColumn<int>("Kind");
        QTest::addColumn<QString>("Text");
        QTest::newRow("assertion") << 0 << "Bug - InfoCallback is needed. (Process, line 35)";
        QTest::newRow("I/O error") << 1 << "File not found.";
        // The handler throws a plain int, which is no error class of the program.
        QTest::newRow("unknown") << 2 << "An error of an unknown kind.";
    }

    void errorBoxFromHandler()
    {
        QFETCH(int, Kind);
        QFETCH(QString, Text);
        TBoxSeen Seen;
        const auto Box = ReadBox(Seen);
        bool After = false;
        DeliverEvent([Kind] {
            if (Kind == 0)
                throw TAssertionError("Bug - InfoCallback is needed.", "Process", 35);
            if (Kind == 1)
                throw TInOutError(ioFileNotFound);
            throw 42;
        });
        // Reached only if DeliverEvent returns normally instead of letting the exception through.
        After = true;
        QVERIFY(Box->Ran());
        QVERIFY(After);
        QCOMPARE(Seen.Text, Text);
        QCOMPARE(Seen.Title, TApplication::Current().Title());
        QCOMPARE(Seen.Icon, QMessageBox::Critical);
        QCOMPARE(Seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(Seen.Modality, Qt::ApplicationModal);
        QVERIFY(!Seen.Owned);
    }

    // An error raised in any event handler is caught where the event was
    // delivered, and the loop goes on with the next event.
    void errorInEventHandlerKeepsTheLoopGoing()
    {
        TThrowingWidget Widget;
        TBoxSeen Seen;
        const auto Box = ReadBox(Seen);
        QCoreApplication::postEvent(&Widget, new QEvent(QEvent::User));
        bool LaterEventRan = false;
        // The context object is Widget, and the timer may already fire inside the error box's own
        // loop.
        QTimer::singleShot(0, &Widget, [&] { LaterEventRan = true; });
        QTRY_VERIFY(LaterEventRan);
        QVERIFY(Box->Ran());
        QCOMPARE(Widget.Handled, 1);
        QCOMPARE(Seen.Text, QStringLiteral("File access denied."));
    }
};

TINDREL2_UI_TEST_MAIN(TTestApplication)
#include "tst_application.moc"
