// The main window: layout, look and captions, the handlers, the keyboard,
// real conversions from "&Do it !", and the error boxes.

#include "FrmMain.h"
#include "Paths.h"
#include "Process.h"
#include "UiTest.h"
#include "Warnings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string>

namespace {

// What the pane holds once a run has passed its input check. The errorBoxes row with a missing
// output folder expects these two lines alone, so they are shown before the first output is
// opened; Finished adds the closing line that only a complete run reaches.
const QString Credits = QStringLiteral("Glimmerhorn.\nModified to have some visuals by Vessaly.\n");
const QString Finished = Credits + QStringLiteral("Finished!\n");

// Gives an empty array for a file that cannot be opened as well as for an empty one, so two
// missing files compare equal. A caller that compares contents has to check first that one side is
// not empty.
QByteArray ReadAll(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray();
    return File.readAll();
}

// The form and the engine take file names as std::string in the file system's own encoding, so
// paths pass through here on the way in. WarningsOfRun turns the engine's strings back with
// QFile::decodeName.
std::string Name(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

// A fresh window, shown and active, and a folder for the run's files with
// the example sample in it.
struct TFixture {
    // The order of these members matters: Sample is built from Dir, and destruction runs in
    // reverse, so the window is gone before the folder is deleted with the files in it.
    QTemporaryDir Dir;
    QString Sample = Dir.filePath("drum.raw");
    std::unique_ptr<TFormMain> Form = std::make_unique<TFormMain>();

    TFixture()
    {
        QFile::copy(QStringLiteral(TINDREL2_SOURCE_DIR "/examples/drum.raw"), Sample);
        Form->show();
    }

    // show() only asks for the window; the window system activates it later. Tests that send keys
    // or look at the focus wait here first, and get false if activation does not come in time.
    bool Active() { return QTest::qWaitForWindowActive(Form.get()); }
    // The warnings that follow the messages of a run of Input into the
    // window's output name, as the engine's own run of Input gives them
    // (in a folder of its own, its outputs' names looked up at the
    // window's): the rows then depend on no warning's wording or rules,
    // which the warnings' own tests hold.
    QStringList WarningsOfRun(const QString& Input) const
    {
        // The run made only for its result writes into this folder, which is deleted on return.
        // The window's own outputs stay untouched and can still be compared afterwards.
        const QTemporaryDir Own;
        const TRunEnd End = ProcessSampleIn(GetAppPath(), Name(Input), Name(Own.filePath("run")), [](const std::string&) {});
        QStringList Warnings;
        // The form's output name goes in here, not the name of the run above, since the warnings
        // depend on which outputs lie beside it. Call this only after SetOutputFile and after the
        // window's own run, while its files are still on disk.
        for (const std::string& Warning : WarningsAfterRun(End, Name(Input), Form->OutputFile(), false, std::nullopt))
            Warnings << QFile::decodeName(QByteArray::fromStdString(Warning));
        return Warnings;
    }
    // The pane after a finished run of Input (the example sample unless
    // told): its messages, then the run's warnings.
    QString FinishedRun(const QString& Input = {}) const
    {
        // With the example sample and no warnings this is just Finished. Each warning adds one
        // line, so the order of the list is part of what a test compares.
        QString Pane = Finished;
        for (const QString& Warning : WarningsOfRun(Input.isEmpty() ? Sample : Input))
            Pane += QStringLiteral("Warning: ") + Warning + QStringLiteral("\n");
        return Pane;
    }
    QString Pane() const { return Form->MemoFeedback->toPlainText(); }
    // The number goes in front of the base name: Output(2) is "2song.pch" and Output(2,
    // "check.pch") is "2check.pch", both in the fixture's folder. The window's names "song" and
    // "song.pch" lead to the same outputs.
    QString Output(int J, const QString& Base = QStringLiteral("song.pch")) const
    {
        return Dir.filePath(QString::number(J) + Base);
    }
};

// What the error box showed, read and closed with its OK button.
struct TBoxSeen {
    // The starting values differ from what an error box is expected to show (a critical icon,
    // application modal), so a field that was never filled in cannot pass.
    bool Shown = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
};

// Handed out by pointer because TWhenModal cannot be copied and its timer's handler holds its
// address. The caller keeps the result alive until the box has shown, and Seen must outlive it, as
// the action writes through the reference.
std::unique_ptr<TWhenModal<QMessageBox>> ReadBox(TBoxSeen& Seen)
{
    return std::make_unique<TWhenModal<QMessageBox>>([&Seen](QMessageBox* Box) {
        Seen.Shown = true;
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        Seen.Buttons = Box->standardButtons();
        Seen.Modality = Box->windowModality();
        // Last, because the click ends the box's loop. It also leaves the box hidden when the
        // action returns, which TWhenModal requires; otherwise it would fail the test.
        Box->button(QMessageBox::Ok)->click();
    });
}

// A colour as the window's colour values give it: red, green and blue in
// the low, middle and high byte.
int ColorValue(const QColor& Color)
{
    // Shifts bind tighter than the bitwise or, so no brackets are needed. For (118, 116, 139) this
    // is 118 + 116 * 256 + 139 * 65536 = 9139318, and for (40, 0, 40) it is 40 + 40 * 65536 =
    // 2621480, the two numbers the tests compare with.
    return Color.red() | Color.green() << 8 | Color.blue() << 16;
}

// X and Y count pixels of the image. They match the widget coordinates the tests pass in as long
// as the screen's pixel ratio is 1.
QColor At(const QImage& Image, int X, int Y)
{
    return QColor(Image.pixel(X, Y));
}

} // namespace

// QTest runs each private slot as a test and calls it once per row where a slot of the same name
// ending in _data exists. Tests share no window or files, as each builds its own TFixture; the
// process's current folder is shared, so dialogs() puts it back at its end.
class TTestFrmMain : public QObject {
    Q_OBJECT

private slots:
    void window()
    {
        TFixture F;
        // The size, the minimum and the maximum are all the same, which is what keeps the user
        // from resizing the window.
        QCOMPARE(F.Form->size(), QSize(336, 388));
        QCOMPARE(F.Form->minimumSize(), QSize(336, 388));
        QCOMPARE(F.Form->maximumSize(), QSize(336, 388));
        const Qt::WindowFlags Flags = F.Form->windowFlags();
        QVERIFY(!(Flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(Flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(Flags & Qt::WindowCloseButtonHint);
        QVERIFY(Flags & Qt::WindowSystemMenuHint);
        QCOMPARE(F.Form->Color(), QColor(118, 116, 139));
        QCOMPARE(ColorValue(F.Form->Color()), 9139318);

        // font() tells what was asked for, QFontInfo what the system found for it. The family may
        // differ between the two, but the height must be 11 pixels in both, or captions would no
        // longer fit the fixed layout.
        const QFont Font = F.Form->font();
        QCOMPARE(Font.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(Font.pixelSize(), 11);
        QCOMPARE(QFontInfo(Font).pixelSize(), 11);
        // Linux lacks the font: the nearest sans-serif at hand stands in.
        const QStringList StandIns{"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial", "DejaVu Sans"};
        QVERIFY2(StandIns.contains(QFontInfo(Font).family()), qPrintable(QFontInfo(Font).family()));

        // Centred on the screen.
        const QRect Screen = F.Form->screen()->geometry();
        // The frame with its title bar is centred, not the client area. The halves are whole
        // numbers: a frame 336 wide on a screen 1920 wide starts at (1920 - 336) / 2 = 792.
        const QRect Frame = F.Form->frameGeometry();
        QCOMPARE(Frame.left(), Screen.left() + (Screen.width() - Frame.width()) / 2);
        QCOMPARE(Frame.top(), Screen.top() + (Screen.height() - Frame.height()) / 2);
    }

    void components_data()
    {
        // Caption and Picture are compared for the speed buttons only, so they stay empty in the
        // rows of the boxes. For a button, an invalid QSize() says that it has no picture.
        QTest::addColumn<QString>("Component");
        QTest::addColumn<QRect>("Place");
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QSize>("Picture");
        QTest::newRow("SpeedButtonInputFile") << "SpeedButtonInputFile" << QRect(8, 16, 137, 25)
                                              << "&Input file name" << QSize();
        QTest::newRow("EditInputFile") << "EditInputFile" << QRect(8, 48, 321, 19) << "" << QSize();
        QTest::newRow("SpeedButtonOutputFile") << "SpeedButtonOutputFile" << QRect(8, 88, 137, 25)
                                               << "&Output file name" << QSize();
        QTest::newRow("EditOutputFile") << "EditOutputFile" << QRect(8, 120, 321, 19) << "" << QSize();
        QTest::newRow("SpeedButtonDoIt") << "SpeedButtonDoIt" << QRect(8, 176, 153, 33) << "&Do it !"
                                         << QSize(16, 16);
        QTest::newRow("SpeedButtonExit") << "SpeedButtonExit" << QRect(176, 176, 153, 33) << "E&xit"
                                         << QSize(18, 18);
        QTest::newRow("MemoFeedback") << "MemoFeedback" << QRect(8, 224, 321, 153) << "" << QSize();
    }

    void components()
    {
        QFETCH(QString, Component);
        QFETCH(QRect, Place);
        QFETCH(QString, Caption);
        QFETCH(QSize, Picture);
        TFixture F;
        // Looked up by object name, so each component has to carry the name its row gives.
        auto* Widget = F.Form->findChild<QWidget*>(Component);
        QVERIFY(Widget);
        QCOMPARE(Widget->geometry(), Place);
        // Only the Tab bit is tested. A box that takes the focus by a click still passes, and
        // tabMovesFocusNowhere() relies on exactly that.
        QCOMPARE(Widget->focusPolicy() & Qt::TabFocus, 0);
        // The whole window is drawn, not the component alone, so that Place can be used directly
        // as image coordinates and a transparent button shows the window's colour.
        const QImage Look = F.Form->grab().toImage();
        if (auto* Button = qobject_cast<TSpeedButton*>(Widget)) {
            QCOMPARE(Button->Caption(), Caption);
            // An invalid QSize is (-1, -1), while a missing picture reports (0, 0), hence the
            // translation.
            QCOMPARE(Button->Glyph().size(), Picture.isValid() ? Picture : QSize(0, 0));
            QVERIFY(Button->Flat());
            QCOMPARE(Button->Margin(), 4);
            QCOMPARE(Button->NumGlyphs(), 2);
            QCOMPARE(Button->FontColor(), QColor(Qt::yellow));
            QCOMPARE(Button->font(), F.Form->font());
            // No face of its own: the window shows through.
            QCOMPARE(At(Look, Place.right() - 2, Place.top() + 2), QColor(118, 116, 139));
        } else {
            // A flat single-line border around the box colour 2621480.
            QCOMPARE(At(Look, Place.left(), Place.top() + Place.height() / 2), QColor(Qt::black));
            // QRect::right() is the last column inside the rectangle: 8 + 321 - 1 = 328 for the
            // edit boxes. The border is therefore expected within the component's own area, and
            // three pixels further in lies the plain box colour.
            QCOMPARE(At(Look, Place.right(), Place.top() + Place.height() / 2), QColor(Qt::black));
            QCOMPARE(At(Look, Place.right() - 3, Place.bottom() - 3), QColor(40, 0, 40));
            QCOMPARE(ColorValue(At(Look, Place.right() - 3, Place.bottom() - 3)), 2621480);
            QCOMPARE(Widget->font(), F.Form->font());
        }
    }

    void boxesAreReadOnlyYellowAndWrap()
    {
        TFixture F;
        for (QLineEdit* Edit : {F.Form->EditInputFile, F.Form->EditOutputFile}) {
            QVERIFY(Edit->isReadOnly());
            // Read-only stops the user, not setText(). The wide letters give the colour count
            // below enough pixels to find.
            Edit->setText(QStringLiteral("WWWW"));
        }
        QPlainTextEdit* Memo = F.Form->MemoFeedback;
        QVERIFY(Memo->isReadOnly());
        QCOMPARE(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // Text is yellow on the boxes' colour.
        F.Form->AddFeedback("WWWWWWWWWWWWWWWWWWWW");
        const QImage Look = F.Form->grab().toImage();
        for (const QRect Box : {F.Form->EditInputFile->geometry(), F.Form->MemoFeedback->geometry()}) {
            // Counts the clearly yellow pixels in the first 60 by 19 of each box. The limits leave
            // room for smoothed letter edges, while the box colour (40, 0, 40) and the black
            // border both fail the test for red. More than 10 of the 1140 pixels is enough to
            // prove text without depending on the exact font.
            int Yellow = 0;
            for (int Y = Box.top(); Y < Box.top() + 19; ++Y)
                for (int X = Box.left(); X < Box.left() + 60; ++X)
                    Yellow += At(Look, X, Y).red() > 200 && At(Look, X, Y).green() > 200 && At(Look, X, Y).blue() < 80;
            QVERIFY2(Yellow > 10, qPrintable(QString::number(Yellow)));
        }

        // A message wider than the pane takes several lines, broken at words.
        Memo->clear();
        const std::string Long = "Please ensure the template files are in the application directory, "
                                 "all four of them, under their own names";
        F.Form->AddFeedback(Long);
        const QTextBlock First = Memo->document()->firstBlock();
        QCOMPARE(First.text(), QString::fromStdString(Long));
        QVERIFY(First.layout()->lineCount() > 1);
        // The last line is left out, since it ends with the text and not at a break. On the others
        // the space at which the text was broken still counts as part of the line, so a last
        // character other than a space means that a word was cut.
        for (int I = 0; I + 1 < First.layout()->lineCount(); ++I) {
            const QTextLine Line = First.layout()->lineAt(I);
            QCOMPARE(First.text().at(Line.textStart() + Line.textLength() - 1), u' ');
        }
    }

    void formCreate()
    {
        TFixture F;
        QCOMPARE(F.Form->windowTitle(), QStringLiteral("Tindrel2 - 1.2"));
        QCOMPARE(F.Form->EditInputFile->text(), QString());
        QCOMPARE(F.Form->EditOutputFile->text(), QString());
        QCOMPARE(F.Pane(), QString());
        QVERIFY(F.Form->InputFile().empty());
        QVERIFY(F.Form->OutputFile().empty());
        // The caption is formatted from the current one.
        F.Form->FormCreate();
        // The fixture's window already carries the version once, so another call adds it again:
        // FormCreate() is not free of effect when repeated.
        QCOMPARE(F.Form->windowTitle(), QStringLiteral("Tindrel2 - 1.2 - 1.2"));
    }

    // The same name again leaves the box alone; another name, even in
    // another letter case only, replaces it.
    void setFileNames_data()
    {
        QTest::addColumn<bool>("Output");
        QTest::newRow("SetInputFile") << false;
        QTest::newRow("SetOutputFile") << true;
    }

    void setFileNames()
    {
        QFETCH(bool, Output);
        TFixture F;
        TFormMain& Form = *F.Form;
        QLineEdit* Edit = Output ? Form.EditOutputFile : Form.EditInputFile;
        // These two lambdas choose the input or the output side, so the same steps run for both
        // rows.
        auto Set = [&](const std::string& N) { Output ? Form.SetOutputFile(N) : Form.SetInputFile(N); };
        auto Field = [&] { return Output ? Form.OutputFile() : Form.InputFile(); };

        Set("/data/drum.raw");
        QCOMPARE(Edit->text(), QStringLiteral("/data/drum.raw"));
        QCOMPARE(Field(), std::string("/data/drum.raw"));
        // Written into the box behind the form's back. If setting an unchanged name wrote to the
        // box again, the marker would be gone two lines on.
        Edit->setText(QStringLiteral("marker"));
        Set("/data/drum.raw");
        QCOMPARE(Edit->text(), QStringLiteral("marker"));
        Set("/data/DRUM.raw");
        QCOMPARE(Edit->text(), QStringLiteral("/data/DRUM.raw"));
        QCOMPARE(Field(), std::string("/data/DRUM.raw"));
        // The name of the other side must still be empty, which shows that the two setters do not
        // touch each other's field.
        QCOMPARE((Output ? Form.InputFile() : Form.OutputFile()), std::string());
    }

    void addFeedback()
    {
        TFixture F;
        F.Form->AddFeedback("one");
        QCOMPARE(F.Pane(), QStringLiteral("one\n"));
        F.Form->AddFeedback("two words");
        F.Form->AddFeedback("");
        // Every message ends with its own line break, so an empty one leaves a blank line instead
        // of vanishing.
        QCOMPARE(F.Pane(), QStringLiteral("one\ntwo words\n\n"));
    }

    // Clicked: the pane is cleared, then the real conversion runs with the
    // templates beside this program; a second run replaces the outputs.
    void doItRunsTheConversion()
    {
        TFixture F;
        F.Form->SetInputFile(Name(F.Sample));
        F.Form->SetOutputFile(Name(F.Dir.filePath("song")));
        F.Form->AddFeedback("an earlier line");
        // The conversion runs inside the click, so the pane is complete when this returns and no
        // wait is needed.
        QTest::mouseClick(F.Form->SpeedButtonDoIt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
        QCOMPARE(F.Pane(), F.FinishedRun());

        // The same outputs as the engine makes of the same names by itself.
        ProcessSampleIn(GetAppPath(), Name(F.Sample), Name(F.Dir.filePath("check.pch")), [](const std::string&) {});
        for (int J = 1; J <= 4; ++J) {
            const QByteArray Made = ReadAll(F.Output(J));
            // Checked before the comparison, because ReadAll() gives an empty array for both sides
            // if neither file was written.
            QVERIFY2(!Made.isEmpty(), qPrintable(F.Output(J)));
            QCOMPARE(Made, ReadAll(F.Output(J, "check.pch")));
        }
        QVERIFY(!QFile::exists(F.Output(5)));

        // Emptied so that the second run has to write the file anew; left alone, the old contents
        // would pass the comparison even if nothing had been written.
        QFile::resize(F.Output(1), 0);
        QTest::mouseClick(F.Form->SpeedButtonDoIt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
        QCOMPARE(F.Pane(), F.FinishedRun());
        QCOMPARE(ReadAll(F.Output(1)), ReadAll(F.Output(1, "check.pch")));
        QCOMPARE(F.Form->InputFile(), Name(F.Sample));
        QCOMPARE(F.Form->OutputFile(), Name(F.Dir.filePath("song")));
    }

    // After the run's messages, which stay as they are, what they leave
    // unsaid: an empty sample, outputs of an earlier run beyond this one's.
    void warningsFollowTheMessages_data()
    {
        // The folder is only known once the fixture exists, so the rows hold marks that the test
        // fills in: %s for the sample, %0 for the first output, %1 for the second and %4 for the
        // fourth.
        QTest::addColumn<QByteArray>("Bytes");
        QTest::addColumn<QStringList>("Warnings");
        QTest::newRow("ten bytes") << QByteArray(10, '\x40')
                                   << QStringList{"%1 to %4 are from an earlier run; this run wrote %0"};
        QTest::newRow("empty") << QByteArray()
                               << QStringList{"the sample '%s' is empty, so no value is filled in",
                                              "%1 to %4 are from an earlier run; this run wrote %0"};
    }

    void warningsFollowTheMessages()
    {
        QFETCH(QByteArray, Bytes);
        QFETCH(QStringList, Warnings);
        TFixture F;
        F.Form->SetInputFile(Name(F.Sample));
        F.Form->SetOutputFile(Name(F.Dir.filePath("song")));
        // The run of the full sample comes first because it leaves four outputs behind. The small
        // sample then writes only the first, so the second to the fourth are the ones reported as
        // older.
        QTest::mouseClick(F.Form->SpeedButtonDoIt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
        QCOMPARE(F.Pane(), F.FinishedRun());

        const QString Small = F.Dir.filePath("small.raw");
        QFile File(Small);
        QVERIFY(File.open(QIODevice::WriteOnly));
        QCOMPARE(File.write(Bytes), Bytes.size());
        File.close();
        F.Form->SetInputFile(Name(Small));
        QTest::mouseClick(F.Form->SpeedButtonDoIt, Qt::LeftButton, Qt::NoModifier, QPoint(20, 16));
        QCOMPARE(F.Pane(), F.FinishedRun(Small));
        // Those of the row among them, in their order.
        const QStringList Shown = F.WarningsOfRun(Small);
        qsizetype At = 0;
        for (QString Warning : Warnings) {
            Warning.replace("%s", Small).replace("%0", F.Output(1)).replace("%1", F.Output(2))
                .replace("%4", F.Output(4));
            // The search starts where the last match was, so the row's warnings must come in their
            // order, while others may stand between them. A missing one gives -1 and ends the test
            // on the next line.
            At = Shown.indexOf(Warning, At);
            QVERIFY2(At >= 0, qPrintable(Warning));
        }
    }

    // Alt with the letter always; the plain letter only while no box has
    // the focus, as from start-up. In either letter case.
    void keyboard_data()
    {
        QTest::addColumn<int>("Modifiers");
        QTest::addColumn<bool>("FocusInBox");
        QTest::addColumn<bool>("Runs");
        QTest::newRow("D after start-up") << int(Qt::NoModifier) << false << true;
        QTest::newRow("Shift+D after start-up") << int(Qt::ShiftModifier) << false << true;
        QTest::newRow("Alt+D after start-up") << int(Qt::AltModifier) << false << true;
        QTest::newRow("D in the memo") << int(Qt::NoModifier) << true << false;
        QTest::newRow("Alt+D in the memo") << int(Qt::AltModifier) << true << true;
        QTest::newRow("Ctrl+D") << int(Qt::ControlModifier) << false << false;
    }

    void keyboard()
    {
        QFETCH(int, Modifiers);
        QFETCH(bool, FocusInBox);
        QFETCH(bool, Runs);
        TFixture F;
        QVERIFY(F.Active());
        QCOMPARE(QApplication::focusWidget(), nullptr);
        F.Form->SetInputFile(Name(F.Sample));
        F.Form->SetOutputFile(Name(F.Dir.filePath("song.pch")));
        F.Form->AddFeedback("before");
        if (FocusInBox) {
            // A text edit gets its mouse events through its viewport, so the click goes there, yet
            // the focus lands on the edit itself.
            QTest::mouseClick(F.Form->MemoFeedback->viewport(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), F.Form->MemoFeedback);
        }
        // Sent to the window's handle, not to a widget, so that the key takes the path of a real
        // one, shortcuts included, and reaches whichever widget has the focus.
        QTest::keyClick(F.Form->windowHandle(), Qt::Key_D, Qt::KeyboardModifiers(Modifiers));
        QCOMPARE(F.Pane(), Runs ? F.FinishedRun() : QStringLiteral("before\n"));
        // The disk has to agree with the pane: where the key must not run the conversion, no
        // output may exist either.
        QCOMPARE(QFile::exists(F.Output(1)), Runs);
    }

    void tabMovesFocusNowhere()
    {
        TFixture F;
        QVERIFY(F.Active());
        QTest::keyClick(F.Form->windowHandle(), Qt::Key_Tab);
        // Tab must neither give the focus to a component when none has it nor, further down, take
        // it away from a box that was clicked.
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QTest::mouseClick(F.Form->EditInputFile, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), F.Form->EditInputFile);
        QTest::keyClick(F.Form->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), F.Form->EditInputFile);
    }

    // I and O open their dialogs, X closes the window.
    void shortcutsOfTheOtherButtons_data()
    {
        QTest::addColumn<int>("Key");
        QTest::addColumn<int>("Modifiers");
        QTest::addColumn<int>("Dialog");
        QTest::newRow("I") << int(Qt::Key_I) << int(Qt::NoModifier) << int(QFileDialog::AcceptOpen);
        QTest::newRow("Alt+O") << int(Qt::Key_O) << int(Qt::AltModifier) << int(QFileDialog::AcceptSave);
        QTest::newRow("X") << int(Qt::Key_X) << int(Qt::NoModifier) << -1;
        QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier) << -1;
    }

    void shortcutsOfTheOtherButtons()
    {
        QFETCH(int, Key);
        QFETCH(int, Modifiers);
        QFETCH(int, Dialog);
        TFixture F;
        QVERIFY(F.Active());
        // Matches no row, neither an accept mode nor the -1 of the rows without a dialog, so a
        // dialog that never opens fails the comparison.
        int Seen = -2;
        // Set up for the X rows too, where Ran() must stay false. In the others, reject() ends the
        // dialog's loop, and only then does keyClick() below return.
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            Seen = D->acceptMode();
            D->reject();
        });
        QTest::keyClick(F.Form->windowHandle(), Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
        if (Dialog < 0) {
            QVERIFY(!F.Form->isVisible());
            QVERIFY(!Script.Ran());
        } else {
            QCOMPARE(Seen, Dialog);
            QVERIFY(F.Form->isVisible());
        }
    }

    // A confirmed dialog sets the name; a cancelled one changes nothing.
    void dialogs_data()
    {
        QTest::addColumn<bool>("Output");
        QTest::addColumn<bool>("Confirm");
        QTest::newRow("input, confirmed") << false << true;
        QTest::newRow("input, cancelled") << false << false;
        QTest::newRow("output, confirmed") << true << true;
        QTest::newRow("output, cancelled") << true << false;
    }

    void dialogs()
    {
        QFETCH(bool, Output);
        QFETCH(bool, Confirm);
        // Confirming a dialog changes the process's current folder. It is noted before anything
        // happens, as the expected value for a cancelled dialog and to be restored at the end.
        const QString Saved = QDir::currentPath();
        TFixture F;
        QTemporaryDir Other;
        const QString Chosen = Other.filePath(Output ? "new.pch" : "new.raw");
        // The open dialog needs a file that exists. In the save rows it exists as well, so a
        // question about overwriting would be a modal window no test waits for, and TModalGuard
        // would close it and fail the test.
        QFile::copy(F.Sample, Chosen);
        F.Form->SetInputFile(Name(F.Sample));
        F.Form->SetOutputFile(Name(F.Dir.filePath("song.pch")));
        F.Form->AddFeedback("kept");
        QLineEdit* Edit = Output ? F.Form->EditOutputFile : F.Form->EditInputFile;
        const QString Before = Edit->text();

        QString Prefilled;
        TWhenModal<QFileDialog> Script([&](QFileDialog* D) {
            // Folder and name box are joined and read before ChooseFile() changes both. The result
            // must be the full path the form showed when the button was clicked.
            Prefilled = D->directory().absoluteFilePath(FileNameBox(D)->text());
            ChooseFile(D, Chosen);
            // A failed check inside ChooseFile() returns from that function only, so the action
            // goes on and has to ask for itself. Rejecting the dialog then ends its loop and lets
            // the test finish. The column's variable hides the helper of the same name, hence the
            // leading colons.
            if (Confirm && !QTest::currentTestFailed())
                ::Confirm(D);
            else
                D->reject();
        });
        QTest::mouseClick(Output ? F.Form->SpeedButtonOutputFile : F.Form->SpeedButtonInputFile, Qt::LeftButton);
        QVERIFY(Script.Ran());
        QCOMPARE(Prefilled, Before);
        QCOMPARE(Edit->text(), Confirm ? Chosen : Before);
        QCOMPARE(Output ? F.Form->OutputFile() : F.Form->InputFile(), Name(Confirm ? Chosen : Before));
        // The current folder is reported with symbolic links resolved, and the temporary folder
        // may lie behind one, so the expected path is resolved too.
        QCOMPARE(QDir::currentPath(), Confirm ? QDir(Other.path()).canonicalPath() : Saved);
        QCOMPARE(F.Pane(), QStringLiteral("kept\n"));
        QDir::setCurrent(Saved);
    }

    // The error reaches the box, not the loop: the window then still works,
    // the pane keeps what came before the failure and the names stay.
    void errorBoxes_data()
    {
        QTest::addColumn<QString>("Input");
        QTest::addColumn<QString>("Output");
        QTest::addColumn<QString>("Text");
        QTest::addColumn<QString>("PaneAfter");
        // The input rows leave the pane empty: it was cleared at the click, and the input check
        // failed before the first message. In the last row the check passes, and the failure comes
        // after the credits.
        QTest::newRow("no input") << "" << "song.pch"
                                  << "Bug - an existing input file is needed (Process, line 36)" << "";
        QTest::newRow("input is a folder") << "." << "song.pch"
                                           << "Bug - an existing input file is needed (Process, line 36)" << "";
        QTest::newRow("output folder missing") << "drum.raw" << "no-such-folder/song.pch" << "Invalid filename."
                                               << Credits;
    }

    void errorBoxes()
    {
        QFETCH(QString, Input);
        QFETCH(QString, Output);
        QFETCH(QString, Text);
        QFETCH(QString, PaneAfter);
        TFixture F;
        // An empty name has to stay empty. Passed through filePath() it would become the folder's
        // path, and the row would test the same as the one below it.
        const std::string In = Input.isEmpty() ? std::string() : Name(F.Dir.filePath(Input));
        const std::string Out = Name(F.Dir.filePath(Output));
        F.Form->SetInputFile(In);
        F.Form->SetOutputFile(Out);
        F.Form->AddFeedback("an earlier line");
        const QString InBox = F.Form->EditInputFile->text(), OutBox = F.Form->EditOutputFile->text();

        TBoxSeen Seen;
        // Made before the click, because the click does not return until the box is closed.
        // Declared after Seen, it is also destroyed before it.
        const auto Box = ReadBox(Seen);
        QVERIFY(F.Active());
        QTest::mouseClick(F.Form->SpeedButtonDoIt, Qt::LeftButton);
        QVERIFY(Seen.Shown);
        QCOMPARE(Seen.Text, Text);
        QCOMPARE(Seen.Title, TApplication::Current().Title());
        QCOMPARE(Seen.Icon, QMessageBox::Critical);
        QCOMPARE(Seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(Seen.Modality, Qt::ApplicationModal);
        QCOMPARE(F.Pane(), PaneAfter);
        QCOMPARE(F.Form->InputFile(), In);
        QCOMPARE(F.Form->OutputFile(), Out);
        QCOMPARE(F.Form->EditInputFile->text(), InBox);
        QCOMPARE(F.Form->EditOutputFile->text(), OutBox);

        // Still usable, and has the input back: a good run from the keyboard.
        F.Form->SetInputFile(Name(F.Sample));
        F.Form->SetOutputFile(Name(F.Dir.filePath("song.pch")));
        // The window system gives the activation back in its own time after the box has closed, so
        // the key has to wait for it. Alt+D is used because it works wherever the focus is.
        QVERIFY(F.Active());
        QCOMPARE(QApplication::activeWindow(), F.Form.get());
        QTest::keyClick(F.Form->windowHandle(), Qt::Key_D, Qt::AltModifier);
        QCOMPARE(F.Pane(), F.FinishedRun());
    }

    void exitCloses()
    {
        TFixture F;
        QTest::mouseClick(F.Form->SpeedButtonExit, Qt::LeftButton);
        QVERIFY(!F.Form->isVisible());
    }
};

// The order inside the main function matters: the settings folders go into the environment before
// the application reads it, and the guard comes after the application, since its timer needs one.
// Because the class is declared in a source file, its generated code is included below it.
TINDREL2_UI_TEST_MAIN(TTestFrmMain)
#include "tst_frmmain.moc"
