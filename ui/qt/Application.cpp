#include "Application.h"

#include "Pictures.h"
#include "platform/ExePath.h"

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Collects what the toolkit says while it connects to the display, so that
// a failure can be told in one plain line instead of its own abort.
class TStartupMessages {
public:
    explicit TStartupMessages(std::string Line) : FNoDisplayLine(std::move(Line))
    {
        Instance() = this;
        FPrevious = qInstallMessageHandler(&TStartupMessages::Handle);
    }

    ~TStartupMessages()
    {
        qInstallMessageHandler(FPrevious);
        Instance() = nullptr;
        for (const auto& [Type, Text] : FHeld)
            qt_message_output(Type, QMessageLogContext(), Text);
    }

    TStartupMessages(const TStartupMessages&) = delete;
    TStartupMessages& operator=(const TStartupMessages&) = delete;

private:
    static TStartupMessages*& Instance()
    {
        static TStartupMessages* Current = nullptr;
        return Current;
    }

    static void Handle(QtMsgType Type, const QMessageLogContext&, const QString& Text)
    {
        TStartupMessages* Self = Instance();
        if (Type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", Self->FNoDisplayLine.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        Self->FHeld.emplace_back(Type, Text);
    }

    std::string FNoDisplayLine;
    QtMessageHandler FPrevious = nullptr;
    std::vector<std::pair<QtMsgType, QString>> FHeld;
};

} // namespace

// The pictures live in this library's resources, which a static library
// must register itself; the toolkit's macro wants no namespace around it.
static void RegisterResources()
{
    Q_INIT_RESOURCE(Tindrel2);
}

TApplicationCore::TApplicationCore(int& Argc, char** Argv, TApplication& Owner)
    : QApplication(Argc, Argv), FOwner(Owner)
{
}

bool TApplicationCore::notify(QObject* Receiver, QEvent* Event)
{
    bool Result = true;
    DeliverEvent([&] { Result = QApplication::notify(Receiver, Event); });
    return Result;
}

TApplication::TApplication(int& Argc, char** Argv, const std::string& NoDisplayHint)
    : FTitle(ApplicationTitleOf(ExecutablePath()))
{
    {
        TStartupMessages Messages(FTitle.toStdString() + ": there is no display to open the window on; "
                                  + NoDisplayHint);
        FCore = std::make_unique<TApplicationCore>(Argc, Argv, *this);
    }
    RegisterResources();
    FCore->setApplicationName(FTitle);
    FCore->setDesktopFileName(QStringLiteral("tindrel2"));

    QIcon Icon;
    Icon.addPixmap(QPixmap::fromImage(ReadPicture(QStringLiteral(":/pictures/Tindrel2-16.png"), "png")));
    Icon.addPixmap(QPixmap::fromImage(ReadPicture(QStringLiteral(":/pictures/Tindrel2-32.png"), "png")));
    FCore->setWindowIcon(Icon);

    // The window asks for "MS Sans Serif", which Linux lacks: the closest of
    // the sans-serif fonts at hand stands in for it.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arimo"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
}

TApplication::~TApplication()
{
    FMainForm.reset();
}

int TApplication::Run()
{
    if (FMainForm)
        FMainForm->show();
    return FCore->exec();
}

void TApplication::HandleException(std::exception_ptr Error)
{
    ShowException(ErrorText(std::move(Error)));
}

void TApplication::ShowException(const std::string& Text)
{
    QMessageBox Box(QMessageBox::Critical, FTitle, QString::fromLocal8Bit(WithFullStop(Text)),
                    QMessageBox::Ok);
    Box.setWindowModality(Qt::ApplicationModal);
    // The box belongs to no window, so nothing hands the input back to the
    // one that was active: it is done here.
    const QPointer<QWidget> Active = QApplication::activeWindow();
    Box.exec();
    if (Active && Active->isVisible())
        Active->activateWindow();
}

TApplication& TApplication::Current()
{
    auto* Core = qobject_cast<TApplicationCore*>(QCoreApplication::instance());
    if (!Core)
        std::abort(); // handlers run only inside this program's application
    return Core->Owner();
}

void DeliverEvent(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (...) {
        TApplication::Current().HandleException(std::current_exception());
    }
}

QString ApplicationTitleOf(const std::string& ProgramFile)
{
    return QString::fromStdString(::ApplicationTitleOf(ProgramFile, [](const std::string& Text) {
        return QString::fromStdString(Text).toLower().toStdString();
    }));
}
