#pragma once

// The main window: choose the raw sample and the output name, run the
// conversion, read its messages.

#include "FileDialogs.h"
#include "Form.h"
#include "ui_FrmMain.h"

#include <string>

class TFormMain : public TForm, public Ui::TFormMain {
    Q_OBJECT

public:
    // The components EditInputFile, EditOutputFile, SpeedButtonDoIt,
    // SpeedButtonInputFile, SpeedButtonOutputFile, MemoFeedback and
    // SpeedButtonExit come from the window description; the dialogs follow.
    TOpenDialog OpenDialog{QStringLiteral("raw"), QStringLiteral("Raw audio (*.raw)|*.raw|All files (*.)|*.*")};
    TSaveDialog SaveDialog{QStringLiteral("pch"), QStringLiteral("NM patch files (*.pch)|*.pch|All files (*.*)|*.*")};

    explicit TFormMain(QWidget* Parent = nullptr);

    void SpeedButtonInputFileClick();
    void SpeedButtonOutputFileClick();
    void SpeedButtonDoItClick();
    void SpeedButtonExitClick();
    void FormCreate();

    void SetInputFile(const std::string& Name);
    void SetOutputFile(const std::string& Name);
    // The conversion's callback: Msg becomes the pane's new last line.
    void AddFeedback(const std::string& Msg);

    const std::string& InputFile() const { return FInputFile; }
    const std::string& OutputFile() const { return FOutputFile; }

private:
    void ChooseInputFile();
    void ChooseOutputFile();
    void RunConversion();

    std::string FInputFile;
    std::string FOutputFile;
};

// The program's one main window, created at start-up.
extern TFormMain* FormMain;
