#pragma once

// The system's own Open and Save As dialogs, set up from a filter in the
// "text|pattern|text|pattern" form. Each is modal for the form that shows
// it, opens centred across the screen with one third of the remaining
// height above it, and keeps the filter last confirmed for the run. The
// working directory is left where the dialog put it. The system's dialog
// library is loaded when a dialog first opens, not before the window shows.

#include "Handles.h"

#include <windows.h>
#include <commdlg.h>

#include <array>
#include <string>

class TForm;

class TFileDialog {
public:
    // A chosen name holds at most this many characters, the terminator not counted.
    static constexpr std::size_t MaxName = 259;

    // The chosen file: set it to pre-fill the dialog, read it after Execute.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& FileName) { FFileName = FileName; }
    const std::string& DefaultExt() const { return FDefaultExt; }
    const std::string& Filter() const { return FFilter; }
    // The filter last confirmed (0 = the first), kept for the rest of the run.
    int FilterIndex() const { return FFilterIndex; }
    // The dialog's options.
    DWORD Options() const { return FOptions; }

    // Shows the dialog over Owner; true when the user confirmed a name.
    bool Execute(TForm& Owner);

protected:
    TFileDialog(bool Save, DWORD Options, const std::string& DefaultExt, const std::string& Filter);

private:
    bool FSave;
    DWORD FOptions;
    std::string FDefaultExt;
    std::string FFilter;
    int FFilterIndex = 0;
    std::string FFileName;
    TLibrary FLibrary; // comdlg32, from the first Execute on
};

// Picks an existing file.
class TOpenDialog : public TFileDialog {
public:
    TOpenDialog(const std::string& DefaultExt, const std::string& Filter);
};

// Picks a name in an existing folder; an existing file is replaced without asking.
class TSaveDialog : public TFileDialog {
public:
    TSaveDialog(const std::string& DefaultExt, const std::string& Filter);
};

// What one showing of a dialog hands to the system: the settings and the
// texts and buffer they point into, kept together for as long as the
// dialog is open.
class TFileDialogRequest {
public:
    TFileDialogRequest(const TFileDialog& Dialog, HWND Owner);
    TFileDialogRequest(const TFileDialogRequest&) = delete;
    TFileDialogRequest& operator=(const TFileDialogRequest&) = delete;

    OPENFILENAMEW& Settings() { return FSettings; }
    // The name in the buffer, in UTF-8.
    std::string ChosenName() const;

private:
    std::wstring FFilter;
    std::wstring FDefaultExt;
    std::wstring FInitialFolder;
    std::array<wchar_t, TFileDialog::MaxName + 1> FBuffer{};
    OPENFILENAMEW FSettings{};
};

// "text|pattern|..." as the system wants it: each part ended by a NUL, the
// whole by a second one.
std::wstring SystemFilter(const std::string& Filter);

// Where a dialog of Size goes on Screen: centred across, one third of the
// remaining height above it.
POINT DialogPlace(const RECT& Screen, SIZE Size);
