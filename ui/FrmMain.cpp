#include "FrmMain.h"

#include "Application.h"
#include "Paths.h"
#include "Process.h"
#include "Version.h"
#include "Warnings.h"

#include <optional>
#include <utility>
#include <vector>

TFormMain* FormMain = nullptr;

namespace {

// Colour values as the window description gives them: red, green and blue
// in the low, middle and high byte.
constexpr TColor WindowColor = 9139318;   // red 118, green 116, blue 139
constexpr TColor BoxColor = 2621480;      // red 40, green 0, blue 40

void DescribeButton(TSpeedButton& Button, const std::string& Caption, const std::string& Glyph)
{
    Button.SetCaption(Caption);
    if (!Glyph.empty())
        Button.SetGlyph(Glyph);
    Button.SetNumGlyphs(2);
    Button.SetMargin(4);
    Button.SetFlat(true);
    Button.SetFontColor(clYellow);
}

template <class TBox>
void DescribeBox(TBox& Box)
{
    Box.SetColor(BoxColor);
    Box.SetFontColor(clYellow);
}

} // namespace

TFormMain::TFormMain()
{
    // The window description.
    SetName("FormMain");
    SetCaption("Tindrel2");
    SetClientSize(336, 388);
    SetColor(WindowColor);
    SetFont("MS Sans Serif", -11);

    EditInputFile = CreateComponent<TEdit>(*this, "EditInputFile", 8, 48, 321, 19);
    DescribeBox(*EditInputFile);
    EditOutputFile = CreateComponent<TEdit>(*this, "EditOutputFile", 8, 120, 321, 19);
    DescribeBox(*EditOutputFile);
    SpeedButtonDoIt = CreateComponent<TSpeedButton>(*this, "SpeedButtonDoIt", 8, 176, 153, 33);
    DescribeButton(*SpeedButtonDoIt, "&Do it !", "SpeedButtonDoIt");
    SpeedButtonInputFile = CreateComponent<TSpeedButton>(*this, "SpeedButtonInputFile", 8, 16, 137, 25);
    DescribeButton(*SpeedButtonInputFile, "&Input file name", "");
    SpeedButtonOutputFile = CreateComponent<TSpeedButton>(*this, "SpeedButtonOutputFile", 8, 88, 137, 25);
    DescribeButton(*SpeedButtonOutputFile, "&Output file name", "");
    MemoFeedback = CreateComponent<TMemo>(*this, "MemoFeedback", 8, 224, 321, 153);
    DescribeBox(*MemoFeedback);
    SpeedButtonExit = CreateComponent<TSpeedButton>(*this, "SpeedButtonExit", 176, 176, 153, 33);
    DescribeButton(*SpeedButtonExit, "E&xit", "SpeedButtonExit");

    SpeedButtonInputFile->OnClick = [this] { SpeedButtonInputFileClick(); };
    SpeedButtonOutputFile->OnClick = [this] { SpeedButtonOutputFileClick(); };
    SpeedButtonDoIt->OnClick = [this] { SpeedButtonDoItClick(); };
    SpeedButtonExit->OnClick = [this] { SpeedButtonExitClick(); };
    DeliverEvent([this] { FormCreate(); });
}

void TFormMain::FormCreate()
{
    MemoFeedback->Clear();
    EditInputFile->SetText("");
    EditOutputFile->SetText("");
    SetCaption(Caption() + " - " + ProgramVersion);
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
    Close();
}

void TFormMain::ChooseInputFile()
{
    OpenDialog.SetFileName(FInputFile);
    if (OpenDialog.Execute(*this))
        SetInputFile(OpenDialog.FileName());
}

void TFormMain::ChooseOutputFile()
{
    SaveDialog.SetFileName(FOutputFile);
    if (SaveDialog.Execute(*this))
        SetOutputFile(SaveDialog.FileName());
}

void TFormMain::SetInputFile(const std::string& Name)
{
    if (Name == FInputFile)
        return;
    FInputFile = Name;
    EditInputFile->SetText(FInputFile);
}

void TFormMain::SetOutputFile(const std::string& Name)
{
    if (Name == FOutputFile)
        return;
    FOutputFile = Name;
    EditOutputFile->SetText(FOutputFile);
}

void TFormMain::RunConversion()
{
    MemoFeedback->Clear();
    // The run's warnings follow its messages, which stay as they are: each
    // output it had to write in place, then what the run as a whole left
    // unsaid, such as the values the templates leave out.
    std::vector<std::string> Warnings;
    TRunEnd End;
    try {
        End = ProcessSample(FInputFile, FOutputFile, [this](const std::string& Msg) { AddFeedback(Msg); },
                            [&Warnings](const std::string& Path) { Warnings.push_back(InPlaceWarning(Path)); });
    } catch (...) {
        // An output the failure left cut is named before the error box.
        AddWarnings(Warnings);
        throw;
    }
    for (std::string& Warning : WarningsAfterRun(End, FInputFile, FOutputFile, false, std::nullopt))
        Warnings.push_back(std::move(Warning));
    AddWarnings(Warnings);
}

void TFormMain::AddWarnings(const std::vector<std::string>& Warnings)
{
    for (const std::string& Warning : Warnings)
        AddFeedback("Warning: " + Warning);
}

void TFormMain::AddFeedback(const std::string& Msg)
{
    MemoFeedback->AppendLine(Msg);
}
