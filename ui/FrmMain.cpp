#include "FrmMain.h"

#include "Application.h"
#include "Process.h"

#include <QFile>
#include <QTextCursor>

TFormMain* FormMain = nullptr;

namespace {

const char* const Version = "1.2";

QString FileNameText(const std::string& Name)
{
    return QFile::decodeName(QByteArray::fromStdString(Name));
}

} // namespace

TFormMain::TFormMain(QWidget* Parent) : TForm(Parent)
{
    setupUi(this);
    SpeedButtonInputFile->OnClick = [this] { SpeedButtonInputFileClick(); };
    SpeedButtonOutputFile->OnClick = [this] { SpeedButtonOutputFileClick(); };
    SpeedButtonDoIt->OnClick = [this] { SpeedButtonDoItClick(); };
    SpeedButtonExit->OnClick = [this] { SpeedButtonExitClick(); };
    DeliverEvent([this] { FormCreate(); });
}

void TFormMain::FormCreate()
{
    MemoFeedback->clear();
    EditInputFile->setText(QString());
    EditOutputFile->setText(QString());
    SetCaption(QStringLiteral("%1 - %2").arg(Caption(), QLatin1String(Version)));
}

void TFormMain::SpeedButtonInputFileClick()
{
    ChooseInputFile();
}

void TFormMain::SpeedButtonOutputFileClick()
{
    ChooseOutputFile();
}

void TFormMain::SpeedButtonDoItClick()
{
    RunConversion();
}

void TFormMain::SpeedButtonExitClick()
{
    close();
}

void TFormMain::ChooseInputFile()
{
    OpenDialog.SetFileName(FInputFile);
    if (OpenDialog.Execute(this))
        SetInputFile(OpenDialog.FileName());
}

void TFormMain::ChooseOutputFile()
{
    SaveDialog.SetFileName(FOutputFile);
    if (SaveDialog.Execute(this))
        SetOutputFile(SaveDialog.FileName());
}

void TFormMain::SetInputFile(const std::string& Name)
{
    if (Name == FInputFile)
        return;
    FInputFile = Name;
    EditInputFile->setText(FileNameText(FInputFile));
}

void TFormMain::SetOutputFile(const std::string& Name)
{
    if (Name == FOutputFile)
        return;
    FOutputFile = Name;
    EditOutputFile->setText(FileNameText(FOutputFile));
}

void TFormMain::RunConversion()
{
    MemoFeedback->clear();
    ProcessSample(FInputFile, FOutputFile, [this](const std::string& Msg) { AddFeedback(Msg); });
}

void TFormMain::AddFeedback(const std::string& Msg)
{
    QTextCursor Cursor(MemoFeedback->document());
    Cursor.movePosition(QTextCursor::End);
    Cursor.insertText(QString::fromLocal8Bit(Msg) + u'\n');
}
