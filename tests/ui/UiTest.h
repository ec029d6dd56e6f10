#pragma once

// Helpers of the window tests: the program's own application object, and
// a way to act on a modal box or dialog while its loop runs.

#include "Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Runs Action once on the next modal window of class T that shows, from
// inside that window's own loop, as long as this object lives. A window
// that Action leaves open is rejected, so that no test can hang on it.
template <class T>
class TWhenModal {
public:
    explicit TWhenModal(std::function<void(T*)> Action) : FPoll(std::make_unique<QTimer>())
    {
        FPoll->setInterval(5);
        QObject::connect(FPoll.get(), &QTimer::timeout, FPoll.get(), [this, Action = std::move(Action)] {
            T* Window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!Window || !Window->isVisible())
                return;
            FPoll->stop();
            FRan = true;
            QPointer<T> Guard(Window);
            Action(Window);
            if (Guard && Guard->isVisible()) {
                qWarning("TWhenModal: the action left the window open; closing it");
                if (auto* Dialog = qobject_cast<QDialog*>(Guard.data()))
                    Dialog->reject();
                else
                    Guard->close();
            }
        });
        FPoll->start();
    }

    TWhenModal(const TWhenModal&) = delete;
    TWhenModal& operator=(const TWhenModal&) = delete;

    bool Ran() const { return FRan; }

private:
    std::unique_ptr<QTimer> FPoll;
    bool FRan = false;
};

// Confirms a file dialog as its Open or Save button does.
inline void Confirm(QFileDialog* Dialog)
{
    static_cast<QDialog*>(Dialog)->accept();
}

#define TINDREL2_UI_TEST_MAIN(TestClass)                                  \
    int main(int argc, char** argv)                                       \
    {                                                                     \
        TApplication Application(argc, argv, "the tests need a display"); \
        TestClass Test;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&Test, argc, argv);                           \
    }
