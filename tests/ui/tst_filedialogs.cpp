// The file dialogs: settings, the filters as shown and as applied, the
// kept filter, placement, pre-filling, the checks on confirm, and the
// working directory afterwards.

#include "FileDialogs.h"
#include "Form.h"
#include "UiTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// Runs the open and save dialogs for real and drives them from inside. Each test arms a waiter,
// then calls Execute, which blocks in the dialog's loop until the waiter's action has accepted or
// rejected it; the result, file name, filter and working directory are checked after that. What
// the dialog looked like is copied into TDialogSeen while it is open. Tests that can move the
// working directory hold a TKeepWorkingDirectory, since that directory belongs to the whole
// process.
const std::string OpenFilter = "Raw audio (*.raw)|*.raw|All files (*.)|*.*";
// The parts between the bars come in pairs, the text to show and then its pattern. The patterns
// decide what is listed, so the label "(*.)" in the open filter does not matter.
const std::string SaveFilter = "NM patch files (*.pch)|*.pch|All files (*.*)|*.*";

// Several defaults are the opposite of what the tests expect, such as Native and FilterIndex, so a
// dialog that was never looked at fails the checks.
struct TDialogSeen {
    QStringList FilterTexts;
    int FilterIndex = -1;
    QStringList ModelFilters;
    QString DefaultSuffix;
    QFileDialog::AcceptMode Mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode FileMode = QFileDialog::AnyFile;
    bool Native = true;
    bool ConfirmsOverwrite = true;
    Qt::WindowModality Modality = Qt::NonModal;
    QPoint Place;
    QSize Size;
    QString Directory;
    QString TypedName;
};

// Finds the list by the object name Qt's own dialog gives it; null if the dialog has no such
// child.
QComboBox* Filters(QFileDialog* Dialog)
{
    return Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Takes a snapshot at once, without waiting. A missing list gives index -1 and no texts instead of
// a crash.
void Look(QFileDialog* Dialog, TDialogSeen& Seen)
{
    QComboBox* Box = Filters(Dialog);
    for (int I = 0; Box && I < Box->count(); ++I)
        Seen.FilterTexts << Box->itemText(I);
    Seen.FilterIndex = Box ? Box->currentIndex() : -1;
    if (const auto* Model = Dialog->findChild<QFileSystemModel*>())
        Seen.ModelFilters = Model->nameFilters();
    Seen.DefaultSuffix = Dialog->defaultSuffix();
    Seen.Mode = Dialog->acceptMode();
    Seen.FileMode = Dialog->fileMode();
    // Both options are worded as "do not", hence the negation here and for the overwrite question.
    Seen.Native = !Dialog->testOption(QFileDialog::DontUseNativeDialog);
    Seen.ConfirmsOverwrite = !Dialog->testOption(QFileDialog::DontConfirmOverwrite);
    Seen.Modality = Dialog->windowModality();
    Seen.Place = Dialog->frameGeometry().topLeft();
    Seen.Size = Dialog->frameGeometry().size();
    Seen.Directory = Dialog->directory().absolutePath();
    Seen.TypedName = FileNameBox(Dialog) ? FileNameBox(Dialog)->text() : QString();
}

// The user picks filter Index in the list, as a click on it would; then
// the list shows it and the folder's view applies Patterns.
void PickFilter(QFileDialog* Dialog, int Index, const QStringList& Patterns)
{
    QComboBox* Box = Filters(Dialog);
    QVERIFY(Box);
    Box->setCurrentIndex(Index);
    // setCurrentIndex() does not emit activated(), the signal of a user's choice that the dialog
    // acts on. Without this line the list would change but the folder's view would keep the old
    // patterns.
    emit Box->activated(Index);
    const auto* Model = Dialog->findChild<QFileSystemModel*>();
    QVERIFY(Model);
    QTRY_COMPARE_WITH_TIMEOUT(Box->currentIndex(), Index, UiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Model->nameFilters(), Patterns, UiWaitMs);
}

// Opening for writing creates the file, or empties one that exists; the destructor closes it.
void Touch(const QString& Path)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
}

// Keeps the working directory of the test process as it found it.
struct TKeepWorkingDirectory {
    // Read when the object is made, so it must be declared before anything in the test changes the
    // directory. The destructor also runs when a failed check returns early.
    QString Saved = QDir::currentPath();
    ~TKeepWorkingDirectory() { QDir::setCurrent(Saved); }
};

} // namespace

class TTestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("Windows");
        QTest::addColumn<QString>("Toolkit");
        // The toolkit takes the dot literally: "*.*" would miss a name without one, so it becomes
        // "*".
        QTest::newRow("every file") << "*.*" << "*";
        QTest::newRow("one suffix") << "*.raw" << "*.raw";
        // Semicolons become spaces and each pattern is translated by itself.
        QTest::newRow("several") << "*.raw;*.*" << "*.raw *";
    }

    void patterns()
    {
        QFETCH(QString, Windows);
        QFETCH(QString, Toolkit);
        QCOMPARE(ToolkitPatterns(Windows), Toolkit);
    }

    void settings_data()
    {
        QTest::addColumn<bool>("Save");
        QTest::addColumn<QStringList>("Texts");
        QTest::addColumn<QStringList>("FirstPatterns");
        QTest::addColumn<QString>("Suffix");
        QTest::newRow("open") << false << QStringList{"Raw audio (*.raw)", "All files (*.)"} << QStringList{"*.raw"}
                              << "raw";
        QTest::newRow("save") << true << QStringList{"NM patch files (*.pch)", "All files (*.*)"}
                              << QStringList{"*.pch"} << "pch";
    }

    void settings()
    {
        QFETCH(bool, Save);
        QFETCH(QStringList, Texts);
        QFETCH(QStringList, FirstPatterns);
        QFETCH(QString, Suffix);
        TForm Owner;
        TOpenDialog Open("raw", OpenFilter);
        TSaveDialog SaveDialog("pch", SaveFilter);
        // The two dialogs are different types, so one side is cast to the common base and the
        // other then converts by itself. Both are built, but only the chosen one is run.
        TFileDialog& Dialog = Save ? static_cast<TFileDialog&>(SaveDialog) : Open;

        TDialogSeen Seen, Second;
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            Look(D, Seen);
            // Index 1 is the second filter of either dialog, whose "*.*" must reach the view as
            // "*".
            PickFilter(D, 1, QStringList{"*"});
            Look(D, Second);
            D->reject();
        });
        QVERIFY(!Dialog.Execute(Owner));
        QVERIFY(Script.Ran());
        QCOMPARE(Seen.FilterTexts, Texts);
        QCOMPARE(Seen.FilterIndex, 0);
        QCOMPARE(Seen.ModelFilters, FirstPatterns);
        QCOMPARE(Second.ModelFilters, QStringList{"*"}); // "*.*": every file, with or without a dot
        QCOMPARE(Seen.DefaultSuffix, Suffix);
        QVERIFY(!Seen.Native);
        QCOMPARE(Seen.Modality, Qt::ApplicationModal);
        QCOMPARE(Seen.Mode, Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(Seen.FileMode, Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (Save)
            QVERIFY(!Seen.ConfirmsOverwrite);

        const QRect Screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(Seen.Place.x(), Screen.left() + (Screen.width() - Seen.Size.width()) / 2);
        // Centred across, but with a third of the spare height above it: on a screen 1080 high, a
        // dialog of 480 starts at 200.
        QCOMPARE(Seen.Place.y(), Screen.top() + (Screen.height() - Seen.Size.height()) / 3);
        QCOMPARE(Dialog.FilterIndex(), 0); // a cancelled choice of filter is not kept
    }

    // Confirming takes the name, keeps the filter for the next time and
    // moves the working directory to the file's folder.
    void confirmKeepsFilterAndMovesWorkingDirectory()
    {
        TKeepWorkingDirectory Keep;
        QTemporaryDir Dir;
        const QString Sample = Dir.filePath("drum.raw");
        Touch(Sample);
        TForm Owner;
        TOpenDialog Dialog("raw", OpenFilter);
        {
            TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
                // PickFilter and ChooseFile return only from themselves when a check fails, so the
                // action goes on and has to ask whether the test has failed. It then leaves the
                // dialog open, the waiter rejects it, and Execute returns false.
                PickFilter(D, 1, QStringList{"*"});
                ChooseFile(D, Sample);
                if (!QTest::currentTestFailed())
                    Confirm(D);
            });
            QVERIFY(Dialog.Execute(Owner));
        }
        QCOMPARE(QString::fromStdString(Dialog.FileName()), Sample);
        QCOMPARE(Dialog.FilterIndex(), 1);
        // The system reports the working directory with symbolic links resolved, so the expected
        // path is resolved too.
        QCOMPARE(QDir::currentPath(), QDir(Dir.path()).canonicalPath());

        // Opened again: pre-filled with the name, the kept filter chosen.
        TDialogSeen Seen;
        // The block above has ended the first waiter, so only this one can act on the second
        // dialog.
        TWhenModal<QFileDialog> Again([&](QFileDialog* D) {
            Look(D, Seen);
            D->reject();
        });
        QVERIFY(!Dialog.Execute(Owner));
        QCOMPARE(Seen.FilterIndex, 1);
        QCOMPARE(Seen.ModelFilters, QStringList{"*"});
        QCOMPARE(Seen.Directory, QDir(Dir.path()).absolutePath());
        QCOMPARE(Seen.TypedName, QStringLiteral("drum.raw"));
        // Cancelling leaves the name from the confirmed run in place.
        QCOMPARE(QString::fromStdString(Dialog.FileName()), Sample);
    }

    // The window system gives the dialog the keyboard focus in its own
    // time; a name chosen before or after that is taken alike.
    void chooseWithOrWithoutFocus_data()
    {
        QTest::addColumn<bool>("Focused");
        QTest::newRow("name box focused") << true;
        QTest::newRow("name box not focused") << false;
    }

    void chooseWithOrWithoutFocus()
    {
        QFETCH(bool, Focused);
        TKeepWorkingDirectory Keep;
        QTemporaryDir Dir;
        const QString Sample = Dir.filePath("drum.raw");
        Touch(Sample);
        TForm Owner;
        TOpenDialog Dialog("raw", OpenFilter);
        // Pre-fills another name in another folder, so ChooseFile has something to replace in
        // both.
        Dialog.SetFileName(QDir::current().filePath("previous.raw").toStdString());
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            // Focus is settled only once the window is active. Clearing it earlier could be undone
            // when the activation arrives.
            QTRY_VERIFY_WITH_TIMEOUT(D->isActiveWindow(), UiWaitMs);
            if (Focused) {
                QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), FileNameBox(D), UiWaitMs);
            } else {
                FileNameBox(D)->clearFocus();
                QVERIFY(!FileNameBox(D)->hasFocus());
            }
            ChooseFile(D, Sample);
            if (!QTest::currentTestFailed())
                Confirm(D);
        });
        QVERIFY(Dialog.Execute(Owner));
        QCOMPARE(QString::fromStdString(Dialog.FileName()), Sample);
    }

    void saveAddsDefaultSuffix()
    {
        TKeepWorkingDirectory Keep;
        QTemporaryDir Dir;
        QDir::setCurrent(Dir.path());
        TForm Owner;
        TSaveDialog Dialog("pch", SaveFilter);
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            // The box keeps showing "song", while the dialog's choice is already song.pch, so the
            // expected choice is passed separately.
            ChooseFile(D, Dir.filePath("song"), Dir.filePath("song.pch"));
            if (!QTest::currentTestFailed())
                Confirm(D);
        });
        QVERIFY(Dialog.Execute(Owner));
        QCOMPARE(QString::fromStdString(Dialog.FileName()), QDir(Dir.path()).filePath("song.pch"));
    }

    void saveReplacesWithoutAsking()
    {
        TKeepWorkingDirectory Keep;
        QTemporaryDir Dir;
        const QString Existing = Dir.filePath("old.pch");
        Touch(Existing);
        TForm Owner;
        TSaveDialog Dialog("pch", SaveFilter);
        Dialog.SetFileName(Existing.toStdString());
        bool Asked = false;
        // Armed only to notice a question. If one came up, rejecting it would let the test end
        // with Asked set instead of hanging.
        TWhenModal<QMessageBox> Question([&](QMessageBox* Box) {
            Asked = true;
            Box->reject();
        });
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            // The name comes from SetFileName, so nothing is typed; the action only waits until
            // the dialog has taken it.
            QTRY_COMPARE_WITH_TIMEOUT(D->selectedFiles(), QStringList{Existing}, UiWaitMs);
            Confirm(D);
        });
        QVERIFY(Dialog.Execute(Owner));
        QVERIFY(!Asked);
        QCOMPARE(QString::fromStdString(Dialog.FileName()), Existing);
    }

    // A name in a folder that does not exist, or an input that does not
    // exist, is refused with a box and the dialog stays open.
    void confirmChecks_data()
    {
        QTest::addColumn<bool>("Save");
        QTest::addColumn<QString>("Typed");
        QTest::newRow("save, missing folder") << true << "no-such-folder/song.pch";
        QTest::newRow("open, missing folder") << false << "no-such-folder/drum.raw";
        QTest::newRow("open, missing file") << false << "missing.raw";
    }

    void confirmChecks()
    {
        QFETCH(bool, Save);
        QFETCH(QString, Typed);
        TKeepWorkingDirectory Keep;
        QTemporaryDir Dir;
        // A folder other than the dialog's /tmp, so that a move of the working directory on a
        // refused name would show at the end.
        QDir::setCurrent(Dir.path());
        TForm Owner;
        TOpenDialog Open("raw", OpenFilter);
        TSaveDialog SaveDialog("pch", SaveFilter);
        TFileDialog& Dialog = Save ? static_cast<TFileDialog&>(SaveDialog) : Open;
        Dialog.SetFileName("/tmp/previous.raw");

        bool Refused = false, StayedOpen = false;
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            // Lives inside the outer action because the refusal box opens within Confirm(D). That
            // box runs a further loop, in which this second timer fires while the first action is
            // still waiting.
            TWhenModal<QMessageBox> Warning([&](QMessageBox* Box) {
                Refused = true;
                Box->accept();
            });
            FileNameBox(D)->setText(Typed);
            QTRY_COMPARE_WITH_TIMEOUT(D->directory().absolutePath(), QStringLiteral("/tmp"), UiWaitMs);
            // Makes sure the pre-filled previous.raw has not come back over the typed name before
            // it is confirmed.
            QTRY_COMPARE_WITH_TIMEOUT(FileNameBox(D)->text(), Typed, UiWaitMs);
            Confirm(D);
            // Read between the refusal and the reject() below, which closes the dialog in any
            // case.
            StayedOpen = D->isVisible();
            D->reject();
        });
        QVERIFY(!Dialog.Execute(Owner));
        QVERIFY(Refused);
        QVERIFY(StayedOpen);
        // A refused name must not replace the earlier one.
        QCOMPARE(Dialog.FileName(), std::string("/tmp/previous.raw"));
        QCOMPARE(QDir::currentPath(), QDir(Dir.path()).canonicalPath());
    }
};

TINDREL2_UI_TEST_MAIN(TTestFileDialogs)
#include "tst_filedialogs.moc"
