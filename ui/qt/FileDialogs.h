#pragma once

// The file dialogs: the toolkit's own dialog (never the desktop's), set up
// from a filter in the "text|pattern|text|pattern" form, whose patterns
// keep their Windows meaning ("*.*" lists every file).

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <string>

class TForm;

class TFileDialog {
public:
    // The chosen file: set it to pre-fill the dialog, read it after Execute.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& FileName) { FFileName = FileName; }
    const QString& DefaultExt() const { return FDefaultExt; }
    // The texts of the filter as the user sees them.
    const QStringList& FilterTexts() const { return FFilterTexts; }
    // The filter last confirmed, kept for the rest of the run.
    int FilterIndex() const { return FFilterIndex; }

    // Shows the dialog, modal for the whole program, over Owner; true when
    // the user confirmed a name. The working directory is then the chosen
    // file's folder.
    bool Execute(TForm& Owner);

protected:
    TFileDialog(QFileDialog::AcceptMode Mode, const std::string& DefaultExt, const std::string& Filter);

private:
    QFileDialog::AcceptMode FMode;
    QString FDefaultExt;
    QStringList FFilterTexts;
    QStringList FFilterPatterns;
    int FFilterIndex = 0;
    std::string FFileName;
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

// The patterns of one filter entry as the toolkit reads them: "*.*" is every file.
QString ToolkitPatterns(const QString& WindowsPatterns);
