// The helpers of the window tests themselves: a scripted dialog confirmed
// before its folder is shown, and a box that no test waits for, end the
// test in bounded time with what went wrong, never in a hang. Each case
// runs a script of this program in a child process, since the scripts
// are meant to fail.

#include "FileDialogs.h"
#include "Form.h"
#include "UiTest.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Set in the child's environment: run the scripts, not the checks.
const char* const ScriptsVariable = "TINDREL2_MODAL_SCRIPTS";

// Qt Test's own watchdog in the child, and how long the parent waits for
// it: a child that hangs is ended by its watchdog well before that.
const QByteArray ChildFunctionTimeoutMs = "20000";
constexpr int ChildWaitMs = 60000;

void Touch(const QString& Path)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
}

} // namespace

// Scripts as window tests write them, each with its mistake.
class TModalScripts : public QObject {
    Q_OBJECT

private slots:
    // A box opens and nothing waits for it.
    void unexpectedBox()
    {
        QMessageBox::warning(nullptr, QStringLiteral("Tindrel2"), QStringLiteral("Nobody answers this box."));
    }

    // The dialog is confirmed at once after being sent to another folder,
    // its name box focused (so selectFile() leaves the pre-filled name in
    // it), before the folder is shown: Qt's own "File not found" box opens
    // inside the scripted confirm.
    void confirmedBeforeFolderShownFocused()
    {
        QTemporaryDir Here, There;
        const QString Sample = There.filePath("new.raw");
        Touch(Sample);
        Touch(Here.filePath("drum.raw"));
        TForm Owner;
        TOpenDialog Dialog("raw", "Raw audio (*.raw)|*.raw");
        Dialog.SetFileName(Here.filePath("drum.raw").toStdString());
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            QTRY_VERIFY_WITH_TIMEOUT(D->isActiveWindow(), UiWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), FileNameBox(D), UiWaitMs);
            D->selectFile(Sample);
            Confirm(D);
        });
        QVERIFY(Dialog.Execute(Owner));
    }

    // The same as soon as the dialog shows, focused or not yet.
    void confirmedBeforeFolderShown()
    {
        QTemporaryDir There;
        const QString Sample = There.filePath("new.raw");
        Touch(Sample);
        TForm Owner;
        TOpenDialog Dialog("raw", "Raw audio (*.raw)|*.raw");
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            D->selectFile(Sample);
            Confirm(D);
        });
        QVERIFY(Dialog.Execute(Owner));
        QCOMPARE(QString::fromStdString(Dialog.FileName()), Sample);
    }
};

class TTestModalGuard : public QObject {
    Q_OBJECT

private slots:
    void scripts_data()
    {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<bool>("MayPass");
        QTest::addColumn<QStringList>("Reported");
        const QString Guard = QStringLiteral("a modal window that no test waits for, closed: QMessageBox");
        QTest::newRow("a box nobody waits for")
            << "unexpectedBox" << false << QStringList{Guard + " \"Tindrel2\": Nobody answers this box."};
        QTest::newRow("confirmed before the folder is shown, name box focused")
            << "confirmedBeforeFolderShownFocused" << false << QStringList{Guard, "drum.raw File not found."};
        QTest::newRow("confirmed before the folder is shown") << "confirmedBeforeFolderShown" << true << QStringList{};
    }

    void scripts()
    {
        QFETCH(QString, Script);
        QFETCH(bool, MayPass);
        QFETCH(QStringList, Reported);
        QProcess Child;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QString::fromLatin1(ScriptsVariable), QStringLiteral("1"));
        Environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QString::fromLatin1(ChildFunctionTimeoutMs));
        Child.setProcessEnvironment(Environment);
        Child.setProcessChannelMode(QProcess::MergedChannels);
        Child.start(QCoreApplication::applicationFilePath(), {Script});
        QVERIFY(Child.waitForStarted());
        const bool Finished = Child.waitForFinished(ChildWaitMs);
        if (!Finished)
            Child.kill();
        const QString Output = QString::fromLocal8Bit(Child.readAll());
        QVERIFY2(Finished, qPrintable(Output));
        // Ended by itself, not by the watchdog (an abort) or a crash.
        QVERIFY2(Child.exitStatus() == QProcess::NormalExit, qPrintable(Output));
        QVERIFY2(Output.contains(QStringLiteral("Totals:")), qPrintable(Output));
        if (!MayPass)
            QVERIFY2(Child.exitCode() != 0, qPrintable(Output));
        QVERIFY2(Child.exitCode() == 0 || Child.exitCode() == 1, qPrintable(Output));
        for (const QString& Text : Reported)
            QVERIFY2(Output.contains(Text), qPrintable(Output));
    }
};

int main(int argc, char** argv)
{
    TOwnSettings Settings;
    TApplication Application(argc, argv, "the tests need a display");
    TModalGuard Guard;
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(ScriptsVariable)) {
        TModalScripts Scripts;
        return QTest::qExec(&Scripts, argc, argv);
    }
    TTestModalGuard Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_modalguard.moc"
