#include "SpeedButton.h"

#include "Application.h"
#include "ButtonLayout.h"
#include "Pictures.h"
#include "QtColor.h"
#include "Shortcuts.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace {

// Raised: light above and left, shadow below and right; sunken the reverse.
void DrawFrame(QPainter& Painter, const QRect& R, bool Sunken)
{
    const QColor Light = Qt::white;
    const QColor Shadow(128, 128, 128);
    const QColor& TopLeft = Sunken ? Shadow : Light;
    const QColor& BottomRight = Sunken ? Light : Shadow;
    Painter.setPen(TopLeft);
    Painter.drawLine(R.left(), R.top(), R.right(), R.top());
    Painter.drawLine(R.left(), R.top(), R.left(), R.bottom());
    Painter.setPen(BottomRight);
    Painter.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    Painter.drawLine(R.right(), R.top(), R.right(), R.bottom());
}

std::u16string_view View(const QString& Text)
{
    return std::u16string_view(QStringView(Text).utf16(), static_cast<std::size_t>(Text.size()));
}

} // namespace

TSpeedButton::TSpeedButton(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::SetCaption(const std::string& Caption)
{
    FCaption = QString::fromStdString(Caption);
    UpdateShortcut();
    update();
}

void TSpeedButton::SetGlyph(const std::string& PictureName)
{
    SetGlyphFile(QStringLiteral(":/pictures/%1.bmp").arg(QString::fromStdString(PictureName)));
}

void TSpeedButton::SetGlyphFile(const QString& File)
{
    // Read once: the glyph is cut from it again when the number of glyphs
    // changes.
    FBitmap = File.isEmpty() ? QImage() : ReadPicture(File, "bmp").convertToFormat(QImage::Format_ARGB32);
    UpdateGlyph();
}

void TSpeedButton::SetNumGlyphs(int Count)
{
    FNumGlyphs = Count < 1 ? 1 : Count;
    UpdateGlyph();
}

void TSpeedButton::SetMargin(int Margin)
{
    FMargin = Margin;
    update();
}

void TSpeedButton::SetFlat(bool Flat)
{
    FFlat = Flat;
    update();
}

void TSpeedButton::SetFontColor(TColor Color)
{
    FFontColor = ToQColor(Color);
    update();
}

QChar TSpeedButton::ShortcutLetter() const
{
    const std::size_t Index = ShortcutIndex(View(FCaption));
    if (Index == std::u16string_view::npos)
        return QChar();
    return FCaption.at(static_cast<qsizetype>(Index)).toUpper();
}

void TSpeedButton::UpdateGlyph()
{
    FGlyph = QImage();
    if (!FBitmap.isNull()) {
        const QRgb Transparent = FBitmap.pixel(0, FBitmap.height() - 1);
        FGlyph = FBitmap.copy(0, 0, FBitmap.width() / FNumGlyphs, FBitmap.height());
        for (int Y = 0; Y < FGlyph.height(); ++Y)
            for (int X = 0; X < FGlyph.width(); ++X)
                if (FGlyph.pixel(X, Y) == Transparent)
                    FGlyph.setPixel(X, Y, qRgba(0, 0, 0, 0));
    }
    update();
}

void TSpeedButton::UpdateShortcut()
{
    if (FShortcutId != 0)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    const QChar Letter = ShortcutLetter();
    if (!Letter.isNull())
        FShortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(Letter.unicode()))));
}

QSize TSpeedButton::CaptionSize() const
{
    const QFontMetrics Metrics(font());
    return QSize(Metrics.horizontalAdvance(QString::fromStdU16String(CaptionShown(View(FCaption)))), Metrics.height());
}

TButtonContent TSpeedButton::Content() const
{
    const QRect Area = rect().adjusted(1, 1, -1, -1);
    const QSize Text = CaptionSize();
    return PlaceButtonContent(TExtent{Area.width(), Area.height()}, TExtent{FGlyph.width(), FGlyph.height()},
                              TExtent{Text.width(), Text.height()}, FMargin, ButtonSpacing);
}

QRect TSpeedButton::GlyphRect() const
{
    if (FGlyph.isNull())
        return QRect();
    const QPoint Area = rect().adjusted(1, 1, -1, -1).topLeft();
    const TPlace Place = Content().Glyph;
    return QRect(Area.x() + Place.Left, Area.y() + Place.Top, FGlyph.width(), FGlyph.height());
}

QRect TSpeedButton::CaptionRect() const
{
    const QPoint Area = rect().adjusted(1, 1, -1, -1).topLeft();
    const TPlace Place = Content().Caption;
    return QRect(QPoint(Area.x() + Place.Left, Area.y() + Place.Top), CaptionSize());
}

void TSpeedButton::Click()
{
    if (OnClick)
        DeliverEvent(OnClick);
}

bool TSpeedButton::event(QEvent* Event)
{
    if (Event->type() == QEvent::Shortcut
        && static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
        Click();
        return true;
    }
    return QWidget::event(Event);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QRect Frame = rect();
    if (FDown)
        DrawFrame(Painter, Frame, true);
    else if (FMouseInControl || !FFlat)
        DrawFrame(Painter, Frame, false);

    const QPoint Offset = FDown ? QPoint(1, 1) : QPoint(0, 0);
    if (!FGlyph.isNull())
        Painter.drawImage(GlyphRect().topLeft() + Offset, FGlyph);
    if (!FCaption.isEmpty()) {
        Painter.setPen(FFontColor);
        Painter.setFont(font());
        const QRect Text = CaptionRect().translated(Offset);
        Painter.drawText(QRect(Text.left(), Text.top(), width() - Text.left(), Text.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine,
                         QString::fromStdU16String(CaptionMarked(View(FCaption))));
    }
}

void TSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    FDragging = true;
    FDown = true;
    update();
}

void TSpeedButton::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging)
        return;
    const bool Down = rect().contains(Event->position().toPoint());
    if (Down != FDown) {
        FDown = Down;
        update();
    }
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !FDragging) {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    FDragging = false;
    FDown = false;
    update();
    if (rect().contains(Event->position().toPoint()))
        Click();
}

void TSpeedButton::enterEvent(QEnterEvent* Event)
{
    FMouseInControl = true;
    update();
    QWidget::enterEvent(Event);
}

void TSpeedButton::leaveEvent(QEvent* Event)
{
    FMouseInControl = false;
    update();
    QWidget::leaveEvent(Event);
}
