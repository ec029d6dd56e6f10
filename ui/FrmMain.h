#pragma once

// The main window: choose the raw sample and the output name, run the
// conversion, read its messages. Written once; Form.h, Controls.h,
// SpeedButton.h and FileDialogs.h come from the window layer of the
// platform (Qt on Linux, the Win32 API on Windows), which offers the same
// small interface on both.

#include "Controls.h"
#include "FileDialogs.h"
#include "Form.h"
#include "SpeedButton.h"

#include <string>
#include <vector>

class TFormMain : public TForm {
public:
    // Components, in the order of the window description; each is owned
    // by the form.
    TEdit* EditInputFile = nullptr;
    TEdit* EditOutputFile = nullptr;
    TSpeedButton* SpeedButtonDoIt = nullptr;
    TSpeedButton* SpeedButtonInputFile = nullptr;
    TSpeedButton* SpeedButtonOutputFile = nullptr;
    TMemo* MemoFeedback = nullptr;
    TSpeedButton* SpeedButtonExit = nullptr;
    TOpenDialog OpenDialog{"raw", "Raw audio (*.raw)|*.raw|All files (*.)|*.*"};
    TSaveDialog SaveDialog{"pch", "NM patch files (*.pch)|*.pch|All files (*.*)|*.*"};

    TFormMain();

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
    // Each of the run's warnings as a line of the pane.
    void AddWarnings(const std::vector<std::string>& Warnings);

    std::string FInputFile;
    std::string FOutputFile;
};

// The program's one main window, created at start-up.
extern TFormMain* FormMain;
