#include "FileDialogs.h"

#include "Form.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {

// The dialog window: placed as the program's dialogs are, and insisting on
// an existing folder for the name it returns.
class TFileDialogWindow : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList Files = selectedFiles();
        if (!Files.isEmpty()) {
            const QFileInfo Chosen(Files.first());
            if (!Chosen.isDir() && !QFileInfo(Chosen.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("%1\nThis folder does not exist.\nCheck the name and try again.")
                                         .arg(Chosen.absolutePath()));
                return;
            }
        }
        QFileDialog::accept();
    }

protected:
    // Horizontally centred, one third of the remaining height above.
    void showEvent(QShowEvent* Event) override
    {
        QFileDialog::showEvent(Event);
        if (Event->spontaneous())
            return;
        const QScreen* Screen = parentWidget() ? parentWidget()->screen() : screen();
        if (!Screen)
            return;
        const QRect Area = Screen->geometry();
        const QSize Outer = frameGeometry().size();
        move(Area.left() + (Area.width() - Outer.width()) / 2, Area.top() + (Area.height() - Outer.height()) / 3);
    }
};

// The combo box that lists the filters; the dialog names it so.
QComboBox* FilterBox(QFileDialog& Dialog)
{
    return Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

} // namespace

QString ToolkitPatterns(const QString& WindowsPatterns)
{
    QStringList Patterns;
    for (const QString& Pattern : WindowsPatterns.split(u';', Qt::SkipEmptyParts)) {
        const QString Trimmed = Pattern.trimmed();
        Patterns << (Trimmed == QLatin1String("*.*") ? QStringLiteral("*") : Trimmed);
    }
    return Patterns.join(u' ');
}

TFileDialog::TFileDialog(QFileDialog::AcceptMode Mode, const std::string& DefaultExt, const std::string& Filter)
    : FMode(Mode), FDefaultExt(QString::fromStdString(DefaultExt))
{
    const QStringList Parts = QString::fromStdString(Filter).split(u'|');
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        FFilterTexts << Parts.at(I);
        FFilterPatterns << Parts.at(I + 1);
    }
}

bool TFileDialog::Execute(TForm& Owner)
{
    TFileDialogWindow Dialog(&Owner);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(FMode);
    if (FMode == QFileDialog::AcceptOpen) {
        Dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        Dialog.setFileMode(QFileDialog::AnyFile);
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    Dialog.setDefaultSuffix(FDefaultExt);
    Dialog.setWindowModality(Qt::ApplicationModal);

    // The toolkit takes each filter's patterns from the brackets of its
    // text: it gets the real patterns in brackets of their own, and the
    // list then shows the texts alone.
    QStringList ToolkitFilters;
    for (qsizetype I = 0; I < FFilterTexts.size(); ++I)
        ToolkitFilters << FFilterTexts.at(I) + QStringLiteral(" (") + ToolkitPatterns(FFilterPatterns.at(I)) + u')';
    Dialog.setNameFilters(ToolkitFilters);
    if (FFilterIndex < ToolkitFilters.size())
        Dialog.selectNameFilter(ToolkitFilters.at(FFilterIndex));
    if (QComboBox* Box = FilterBox(Dialog))
        for (int I = 0; I < Box->count() && I < FFilterTexts.size(); ++I)
            Box->setItemText(I, FFilterTexts.at(I));

    if (FFileName.empty())
        Dialog.setDirectory(QDir::currentPath());
    else
        Dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(FFileName)));

    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;

    const QString Chosen = Dialog.selectedFiles().first();
    FFileName = QFile::encodeName(Chosen).toStdString();
    if (const QComboBox* Box = FilterBox(Dialog))
        FFilterIndex = Box->currentIndex();
    QDir::setCurrent(QFileInfo(Chosen).absolutePath());
    return true;
}

TOpenDialog::TOpenDialog(const std::string& DefaultExt, const std::string& Filter)
    : TFileDialog(QFileDialog::AcceptOpen, DefaultExt, Filter)
{
}

TSaveDialog::TSaveDialog(const std::string& DefaultExt, const std::string& Filter)
    : TFileDialog(QFileDialog::AcceptSave, DefaultExt, Filter)
{
}
