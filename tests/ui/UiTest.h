#pragma once

// Helpers of the window tests: the program's own application object with
// settings of the run's own, a way to act on a modal box or dialog while
// its loop runs, a guard that answers any modal window no test waits for,
// and a way to put a file into a file dialog and wait until it shows it.

#include "Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// How long a test waits for a window to show what it set.
constexpr int UiWaitMs = 5000;

// The waiters are timers of this name among the application's children,
// each with the class of window it waits for; the guard looks them up there.
inline const char* const WaiterName = "TWhenModal";
inline const char* const WaiterClass = "WindowClass";
// Set on a window while a waiter's action works on it.
inline const char* const ScriptedWindow = "ScriptedByTest";

// Closes a modal window as its Cancel or close button does.
inline void CloseWindow(QWidget* Window)
{
    if (auto* Dialog = qobject_cast<QDialog*>(Window))
        Dialog->reject();
    else
        Window->close();
}

// Runs Action once on the next modal window of class T that shows, from
// inside that window's own loop, as long as this object lives. An action
// that leaves the window open fails the test, and the window is closed,
// so that no test can hang on it.
template <class T>
class TWhenModal {
public:
    explicit TWhenModal(std::function<void(T*)> Action) : FPoll(std::make_unique<QTimer>(qApp))
    {
        FPoll->setObjectName(WaiterName);
        FPoll->setProperty(WaiterClass, QByteArray(T::staticMetaObject.className()));
        FPoll->setInterval(5);
        QObject::connect(FPoll.get(), &QTimer::timeout, FPoll.get(), [this, Action = std::move(Action)] {
            T* Window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!Window || !Window->isVisible() || Window->property(ScriptedWindow).toBool())
                return;
            FPoll->stop();
            FRan = true;
            QPointer<T> Guard(Window);
            Window->setProperty(ScriptedWindow, true);
            Action(Window);
            if (Guard && Guard->isVisible()) {
                QTest::qFail("the scripted action left its window open; closed", __FILE__, __LINE__);
                CloseWindow(Guard.data());
            }
        });
        FPoll->start();
    }

    TWhenModal(const TWhenModal&) = delete;
    TWhenModal& operator=(const TWhenModal&) = delete;

    bool Ran() const { return FRan; }

private:
    // Owned here; the application is its parent only so that the guard
    // finds it, and outlives every test.
    std::unique_ptr<QTimer> FPoll;
    bool FRan = false;
};

// What a window showed, for the failure message of the guard.
inline QString DescribeWindow(const QWidget* Window)
{
    QString Text = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(Window->metaObject()->className()),
                                                   Window->windowTitle());
    if (const auto* Box = qobject_cast<const QMessageBox*>(Window)) {
        Text += QStringLiteral(": ") + Box->text();
        if (!Box->informativeText().isEmpty())
            Text += u' ' + Box->informativeText();
    } else if (const auto* Dialog = qobject_cast<const QFileDialog*>(Window)) {
        Text += QStringLiteral(" in ") + Dialog->directory().absolutePath();
    }
    return Text.replace(u'\n', u' ');
}

// Answers every modal window that no waiter expects, a box that opens
// inside a scripted dialog included, and fails the running test with what
// the window showed: such a window would otherwise wait for a click that
// never comes.
class TModalGuard {
public:
    TModalGuard()
    {
        FPoll.setInterval(20);
        QObject::connect(&FPoll, &QTimer::timeout, &FPoll, [] { Check(); });
        FPoll.start();
    }

private:
    static bool Expected(const QWidget* Window)
    {
        if (Window->property(ScriptedWindow).toBool())
            return true;
        const auto Waiters = qApp->findChildren<QTimer*>(QString::fromLatin1(WaiterName), Qt::FindDirectChildrenOnly);
        for (const QTimer* Waiter : Waiters)
            if (Waiter->isActive() && Window->inherits(Waiter->property(WaiterClass).toByteArray().constData()))
                return true;
        return false;
    }

    static void Check()
    {
        QWidget* Window = QApplication::activeModalWidget();
        if (!Window || !Window->isVisible() || Expected(Window))
            return;
        const QString What = DescribeWindow(Window);
        CloseWindow(Window);
        QTest::qFail(qPrintable(QStringLiteral("a modal window that no test waits for, closed: ") + What), __FILE__,
                     __LINE__);
    }

    QTimer FPoll;
};

// Confirms a file dialog as its Open or Save button does.
inline void Confirm(QFileDialog* Dialog)
{
    static_cast<QDialog*>(Dialog)->accept();
}

// The name box of a file dialog; the dialog names it so.
inline QLineEdit* FileNameBox(QFileDialog* Dialog)
{
    return Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Opens Path's folder in the dialog and types its name, as a user would,
// then waits until the dialog shows that folder and name and takes Chosen
// (Path with the default suffix, say) as its choice. Whether the name box
// has the keyboard focus yet (the window system activates the dialog in
// its own time) does not matter: QFileDialog::selectFile() would leave a
// focused box as it is. The caller returns when the test has failed.
inline void ChooseFile(QFileDialog* Dialog, const QString& Path, const QString& Chosen)
{
    const QFileInfo File(Path);
    QLineEdit* Box = FileNameBox(Dialog);
    QVERIFY(Box);
    Dialog->setDirectory(File.absolutePath());
    Box->setText(File.fileName());
    QTRY_COMPARE_WITH_TIMEOUT(Dialog->directory().absolutePath(), File.absolutePath(), UiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Box->text(), File.fileName(), UiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Dialog->selectedFiles(), QStringList{Chosen}, UiWaitMs);
}

inline void ChooseFile(QFileDialog* Dialog, const QString& Path)
{
    ChooseFile(Dialog, Path, QFileInfo(Path).absoluteFilePath());
}

// The toolkit keeps its settings (the file dialogs' history and last
// folder among them) under the user's configuration folder: a test run
// gets folders of its own, made before the application starts, so that it
// neither changes what the user's dialogs show nor meets an earlier run's.
class TOwnSettings {
public:
    TOwnSettings()
    {
        if (!FHome.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder for the settings\n");
            std::exit(1);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FHome.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FHome.filePath(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(FHome.filePath(QStringLiteral("data"))));
    }

private:
    QTemporaryDir FHome;
};

#define TINDREL2_UI_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                       \
    {                                                                     \
        TOwnSettings Settings;                                            \
        TApplication Application(argc, argv, "the tests need a display"); \
        TModalGuard Guard;                                                \
        TestClass Test;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&Test, argc, argv);                           \
    }
