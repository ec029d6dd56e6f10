// The text boxes: names and messages in and out as the program's strings,
// and a look that survives changing the colours.

#include "Controls.h"
#include "Form.h"
#include "UiTest.h"

// Drives the edit and memo boxes directly, without the main window. Text goes in as UTF-8 bytes
// and is read back twice: as the characters the widget shows and as the program's own string,
// which must have the same bytes. The last test puts both boxes on a form to see that colours
// leave the font, place and focus rules alone.
class TTestControls : public QObject {
    Q_OBJECT

private slots:
    void editText_data()
    {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<QString>("Shown");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("plain") << QByteArray("/data/drum.raw") << QStringLiteral("/data/drum.raw");
        QTest::newRow("outside ASCII") << QByteArray("/data/caf\xc3\xa9.raw")
                                       << QString::fromUtf8("/data/caf\xc3\xa9.raw");
    }

    void editText()
    {
        QFETCH(QByteArray, Text);
        QFETCH(QString, Shown);
        TEdit Edit;
        Edit.SetText(Text.toStdString());
        QCOMPARE(Edit.text(), Shown);
        QCOMPARE(Edit.Text(), Text.toStdString());
    }

    void memoLines()
    {
        TMemo Memo;
        Memo.AppendLine("one");
        // Each append ends its line, so an empty message leaves a blank line.
        Memo.AppendLine("");
        Memo.AppendLine("caf\xc3\xa9");
        QCOMPARE(Memo.toPlainText(), QString::fromUtf8("one\n\ncaf\xc3\xa9\n"));
        QCOMPARE(Memo.Text(), std::string("one\n\ncaf\xc3\xa9\n"));
        Memo.Clear();
        QCOMPARE(Memo.Text(), std::string());
    }

    // Colours set one after the other, as the window does: the boxes keep
    // the form's font.
    void coloursKeepTheFormsFont()
    {
        TForm Form;
        Form.SetFont("MS Sans Serif", -11);
        auto* Edit = CreateComponent<TEdit>(Form, "Edit", 8, 8, 100, 19);
        auto* Memo = CreateComponent<TMemo>(Form, "Memo", 8, 40, 100, 60);
        // The second round sets colours that are already set, so a change that builds on the
        // earlier look would show.
        for (int Round = 0; Round < 2; ++Round) {
            // 2621480 is 40 + 40 * 65536: red 40, green 0, blue 40.
            Edit->SetColor(2621480);
            Edit->SetFontColor(clYellow);
            Memo->SetColor(2621480);
            Memo->SetFontColor(clYellow);
        }
        // Showing a widget polishes it, which can still change its font, so the comparison comes
        // afterwards.
        Form.show();
        QCOMPARE(Edit->objectName(), QStringLiteral("Edit"));
        QCOMPARE(Memo->geometry(), QRect(8, 40, 100, 60));
        QCOMPARE(Edit->font(), Form.font());
        QCOMPARE(Memo->font(), Form.font());
        QVERIFY(Edit->isReadOnly());
        QVERIFY(Memo->isReadOnly());
        QCOMPARE(Edit->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(Memo->focusPolicy(), Qt::ClickFocus);
    }
};

TINDREL2_UI_TEST_MAIN(TTestControls)
#include "tst_controls.moc"
