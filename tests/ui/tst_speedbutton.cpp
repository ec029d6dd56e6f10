// The flat speed button: shortcut letter, picture frames and transparency,
// placement of picture and caption, the look of its states, and clicks.

#include "Form.h"
#include "SpeedButton.h"
#include "UiTest.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

const QColor Background(118, 116, 139);
// The same colour as Background, with red in the low byte: 118 + 116 * 256 + 139 * 65536 =
// 9139318. The form is painted with this value and the looks are compared with the other, so
// change both together.
constexpr TColor BackgroundValue = 9139318;

// A button on a form of the window's colour, shown on the offscreen screen.
struct TFixture {
    TForm Form;
    // Made with Form as its parent and never deleted by the fixture.
    TSpeedButton* Button;

    TFixture(QSize Size, const QString& Caption, const QString& Glyph)
    {
        Form.SetColor(BackgroundValue);
        Form.resize(200, 100);
        Button = new TSpeedButton(&Form);
        Button->setGeometry(QRect(QPoint(10, 10), Size));
        Button->SetCaption(Caption.toStdString());
        Button->SetNumGlyphs(2);
        Button->SetGlyphFile(Glyph);
        Button->SetMargin(4);
        Button->SetFlat(true);
        Button->SetFontColor(clYellow);
        // Shown last, with the button fully set up. The Alt gesture in clicks() also needs the
        // form's window handle, which exists once the form has been shown.
        Form.show();
    }

    // One fixed opaque format lets pixels be compared directly with qRgb() values and whole looks
    // with each other. Pixel positions match widget coordinates as long as the device pixel ratio
    // is 1.
    QImage Look() const { return Button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Delivers the event straight to the widget, before returning, wherever Pos lies. That is how a
// move or release outside the button still reaches it, as in a real drag with the button held.
void SendMouse(QWidget* Widget, QEvent::Type Type, QPoint Pos)
{
    // The last button argument is the state after the event: a release leaves nothing held, while
    // a press, double click or move has the left button down.
    QMouseEvent Event(Type, Pos, Widget->mapToGlobal(Pos), Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &Event);
}

// The thresholds leave room for smoothed text edges around clYellow, yet reject the background
// (118, 116, 139) and the olive (128, 128, 0) of the pictures.
bool IsYellowish(QRgb Pixel)
{
    return qRed(Pixel) > 160 && qGreen(Pixel) > 160 && qBlue(Pixel) < 100;
}

} // namespace

// Each case builds its own button or fixture, so no button state carries over from one case or row
// to the next.
class TTestSpeedButton : public QObject {
    Q_OBJECT

private slots:
    void shortcutLetter_data()
    {
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QString>("Letter");
        // Letters are expected in upper case whatever the caption has, as "E&xit" gives X below.
        QTest::newRow("first") << "&Do it !" << "D";
        QTest::newRow("inside") << "E&xit" << "X";
        QTest::newRow("doubled ampersand") << "Salt && &pepper" << "P";
        QTest::newRow("only doubled") << "a&&b" << "";
        QTest::newRow("none") << "plain" << "";
    }

    void shortcutLetter()
    {
        QFETCH(QString, Caption);
        QFETCH(QString, Letter);
        TSpeedButton Button;
        Button.SetCaption(Caption.toStdString());
        // A null QChar would turn into a string of one zero character, which differs from "", so
        // it is mapped to an empty string first.
        QCOMPARE(Button.ShortcutLetter().isNull() ? QString() : QString(Button.ShortcutLetter()), Letter);
    }

    // The first frame is drawn; the bottom-left pixel's colour is transparent
    // wherever it occurs, whatever that colour is.
    void glyphFirstFrameAndTransparency()
    {
        QTemporaryDir Dir;
        // Two frames of 4 x 4 side by side, which is why the glyph below must come out 4 pixels
        // wide.
        QImage Bitmap(8, 4, QImage::Format_RGB32);
        Bitmap.fill(Qt::red);                                  // second frame
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 4; ++X)
                Bitmap.setPixel(X, Y, qRgb(255, 255, 255));    // first frame, white
        Bitmap.setPixel(1, 1, qRgb(128, 128, 0));             // olive, kept here
        Bitmap.setPixel(2, 2, qRgb(0, 0, 255));
        const QString File = Dir.filePath("glyph.bmp");
        QVERIFY(Bitmap.save(File, "BMP"));

        TSpeedButton Button;
        Button.SetNumGlyphs(2);
        Button.SetGlyphFile(File);
        const QImage& Glyph = Button.Glyph();
        QCOMPARE(Glyph.size(), QSize(4, 4));
        // (0, 3) is the bottom-left pixel itself; (3, 0) is the far corner, which shares its white
        // and so must vanish too.
        QCOMPARE(qAlpha(Glyph.pixel(0, 3)), 0);
        QCOMPARE(qAlpha(Glyph.pixel(3, 0)), 0);
        // qRgb() has full alpha, so this also checks that the pixel stayed opaque.
        QCOMPARE(Glyph.pixel(1, 1), qRgb(128, 128, 0));
        QCOMPARE(Glyph.pixel(2, 2), qRgb(0, 0, 255));
    }

    void windowPictures_data()
    {
        QTest::addColumn<QString>("File");
        QTest::addColumn<QSize>("Size");
        // The sizes are those of one frame; the bitmap itself is twice as wide.
        QTest::newRow("loudspeaker") << ":/pictures/SpeedButtonDoIt.bmp" << QSize(16, 16);
        QTest::newRow("doorway") << ":/pictures/SpeedButtonExit.bmp" << QSize(18, 18);
    }

    void windowPictures()
    {
        QFETCH(QString, File);
        QFETCH(QSize, Size);
        const QImage Bitmap(File);
        QCOMPARE(Bitmap.size(), QSize(Size.width() * 2, Size.height()));
        QCOMPARE(Bitmap.colorCount(), 16);
        QCOMPARE(Bitmap.pixel(0, Bitmap.height() - 1), qRgb(128, 128, 0));
        TSpeedButton Button;
        Button.SetNumGlyphs(2);
        Button.SetGlyphFile(File);
        QCOMPARE(Button.Glyph().size(), Size);
    }

    // The area is the button less one pixel; picture 4 inside it, caption 4
    // after the picture (or 4 inside without one), both centred vertically
    // with an odd spare pixel above.
    void placement_data()
    {
        QTest::addColumn<QSize>("ButtonSize");
        QTest::addColumn<QString>("Glyph");
        QTest::addColumn<QRect>("GlyphRect");
        QTest::addColumn<int>("CaptionLeft");
        // With one pixel off each side, 31 of the 33 rows remain. A 16 pixel picture leaves 15
        // spare, 8 of them above, so its top is 1 + 8 = 9. Its left is 1 + 4 = 5, and the caption
        // starts at 5 + 16 + 4 = 25.
        QTest::newRow("Do it") << QSize(153, 33) << ":/pictures/SpeedButtonDoIt.bmp" << QRect(5, 9, 16, 16) << 25;
        QTest::newRow("Exit") << QSize(153, 33) << ":/pictures/SpeedButtonExit.bmp" << QRect(5, 8, 18, 18) << 27;
        QTest::newRow("no picture") << QSize(137, 25) << "" << QRect() << 5;
    }

    void placement()
    {
        QFETCH(QSize, ButtonSize);
        QFETCH(QString, Glyph);
        QFETCH(QRect, GlyphRect);
        QFETCH(int, CaptionLeft);
        TFixture F(ButtonSize, "&Caption", Glyph);
        QCOMPARE(F.Button->GlyphRect(), GlyphRect);
        const QRect Caption = F.Button->CaptionRect();
        QCOMPARE(Caption.left(), CaptionLeft);
        const int Spare = ButtonSize.height() - 2 - Caption.height();
        // Spare - Spare / 2 rounds the upper share up: 15 spare rows give 8 above and 7 below.
        QCOMPARE(Caption.top(), 1 + Spare - Spare / 2);

        // Drawn where placed: the picture's opaque pixels, yellow caption text,
        // and the background through everything else.
        const QImage Look = F.Look();
        const QImage& Picture = F.Button->Glyph();
        for (int Y = 0; Y < Picture.height(); ++Y)
            for (int X = 0; X < Picture.width(); ++X) {
                // Where the picture is transparent, the form's colour must show through.
                const QRgb Want = qAlpha(Picture.pixel(X, Y)) ? Picture.pixel(X, Y) : Background.rgb();
                QCOMPARE(QColor(Look.pixel(GlyphRect.left() + X, GlyphRect.top() + Y)), QColor(Want));
            }
        int Yellow = 0;
        for (int Y = Caption.top(); Y <= Caption.bottom(); ++Y)
            for (int X = Caption.left(); X <= Caption.right(); ++X)
                Yellow += IsYellowish(Look.pixel(X, Y));
        // A count rather than exact pixels, so the check does not depend on the shapes of the
        // font.
        QVERIFY(Yellow > 10);
        // Three columns of the gap just left of the caption, 21 to 23 for "Do it", whose picture
        // ends at column 20.
        for (int X = Caption.left(); X < Caption.left() + 3; ++X)
            QCOMPARE(QColor(Look.pixel(X - 4, Caption.top())), Background);
        QCOMPARE(QColor(Look.pixel(ButtonSize.width() - 3, 2)), Background);
    }

    // Flat: no frame at rest, a raised one under the pointer, a sunken one
    // with picture and caption one pixel right and down while held.
    void states()
    {
        TFixture F(QSize(153, 33), "&Do it !", ":/pictures/SpeedButtonDoIt.bmp");
        const QPoint Inside(20, 15);
        const QRgb White = qRgb(255, 255, 255), Shadow = qRgb(128, 128, 128);
        const QPoint TopLeft(0, 0), BottomRight(152, 32);

        QImage Look = F.Look();
        QCOMPARE(QColor(Look.pixel(TopLeft)), Background);
        QCOMPARE(QColor(Look.pixel(BottomRight)), Background);
        // Kept as the reference for the shifted picture and for the final return to rest.
        const QImage Rest = Look;

        QEnterEvent Enter(Inside, Inside, F.Button->mapToGlobal(Inside));
        QApplication::sendEvent(F.Button, &Enter);
        Look = F.Look();
        QCOMPARE(Look.pixel(TopLeft), White);
        QCOMPARE(Look.pixel(BottomRight), Shadow);

        SendMouse(F.Button, QEvent::MouseButtonPress, Inside);
        QVERIFY(F.Button->IsDown());
        Look = F.Look();
        QCOMPARE(Look.pixel(TopLeft), Shadow);
        QCOMPARE(Look.pixel(BottomRight), White);
        // Read while the button is down but used as the resting place: the loop adds the one pixel
        // shift itself, so GlyphRect() must not include it.
        const QRect Glyph = F.Button->GlyphRect();
        for (int Y = Glyph.top(); Y <= Glyph.bottom(); ++Y)
            for (int X = Glyph.left(); X <= Glyph.right(); ++X)
                QCOMPARE(Look.pixel(X + 1, Y + 1), Rest.pixel(X, Y));

        SendMouse(F.Button, QEvent::MouseButtonRelease, Inside);
        QVERIFY(!F.Button->IsDown());
        // The release alone leaves the pointer over the button, so a leave must follow before the
        // resting look can return.
        QEvent Leave(QEvent::Leave);
        QApplication::sendEvent(F.Button, &Leave);
        QCOMPARE(F.Look(), Rest);
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("Gesture");
        QTest::addColumn<int>("Clicks");
        QTest::newRow("press and release") << "click" << 1;
        QTest::newRow("released outside") << "outside" << 0;
        QTest::newRow("out and back in") << "back" << 1;
        // Qt sends the second press as a double click event, and it has to count like an ordinary
        // press.
        QTest::newRow("double click") << "double" << 2;
        QTest::newRow("Alt with the letter") << "alt" << 1;
        QTest::newRow("other mouse button") << "right" << 0;
    }

    void clicks()
    {
        QFETCH(QString, Gesture);
        QFETCH(int, Clicks);
        TFixture F(QSize(153, 33), "&Do it !", ":/pictures/SpeedButtonDoIt.bmp");
        int Count = 0;
        F.Button->OnClick = [&Count] { ++Count; };
        // The button is 153 wide, so x = 200 is past its right edge.
        const QPoint Inside(20, 15), Outside(200, 15);
        // A new row needs a branch here: a name that matches none sends nothing and Count stays 0.
        if (Gesture == "click") {
            SendMouse(F.Button, QEvent::MouseButtonPress, Inside);
            SendMouse(F.Button, QEvent::MouseButtonRelease, Inside);
        } else if (Gesture == "outside" || Gesture == "back") {
            SendMouse(F.Button, QEvent::MouseButtonPress, Inside);
            SendMouse(F.Button, QEvent::MouseMove, Outside);
            // Still held, but the button must come up as soon as the pointer is outside.
            QVERIFY(!F.Button->IsDown());
            const QPoint End = Gesture == "back" ? Inside : Outside;
            SendMouse(F.Button, QEvent::MouseMove, End);
            SendMouse(F.Button, QEvent::MouseButtonRelease, End);
        } else if (Gesture == "double") {
            SendMouse(F.Button, QEvent::MouseButtonPress, Inside);
            SendMouse(F.Button, QEvent::MouseButtonRelease, Inside);
            SendMouse(F.Button, QEvent::MouseButtonDblClick, Inside);
            SendMouse(F.Button, QEvent::MouseButtonRelease, Inside);
        } else if (Gesture == "alt") {
            // The key goes to the window, not to the button, and the window has to be active for a
            // shortcut to fire. Key_D matches the "&D" of the caption.
            QVERIFY(QTest::qWaitForWindowActive(&F.Form));
            QTest::keyClick(F.Form.windowHandle(), Qt::Key_D, Qt::AltModifier);
        } else if (Gesture == "right") {
            QTest::mouseClick(F.Button, Qt::RightButton, Qt::NoModifier, Inside);
        }
        QCOMPARE(Count, Clicks);
    }

    // A click on the button must leave the keyboard focus where it was.
    void neverTakesFocus()
    {
        TSpeedButton Button;
        QCOMPARE(Button.focusPolicy(), Qt::NoFocus);
    }
};

TINDREL2_UI_TEST_MAIN(TTestSpeedButton)
#include "tst_speedbutton.moc"
