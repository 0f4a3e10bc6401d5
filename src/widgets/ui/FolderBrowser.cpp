/*
 * Builds the folder browser and the save dialog on QFileDialog, with one shared icon provider that
 * names the kinds of entries in Japanese. Both open in the folder NearestExistingFolder gives, and
 * both answer a cancel with an empty text. The folder browser first looks for a test answer, and
 * when one is set no dialog is made.
 */
#include "widgets/ui/FolderBrowser.h"

#include "common/AppPaths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

std::function<QString(const QString &, const QString &)> &testAnswer()
{
    static std::function<QString(const QString &, const QString &)> answer;
    return answer;
}

// The kind column of the dialogs: Qt's catalogue leaves these words in English.
class JapaneseIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        // Folders are sorted out first: a folder named "data.old" has a suffix too and would be
        // shown as a kind of file.
        if (info.isDir())
            return QStringLiteral("フォルダ");
        const QString suffix = info.suffix();
        // Only the part after the last dot counts: "a.pdf" gives "PDF ファイル", "a.tar.gz" gives "GZ
        // ファイル".
        return suffix.isEmpty() ? QStringLiteral("ファイル") : suffix.toUpper() + QStringLiteral(" ファイル");
    }
};

JapaneseIconProvider &iconProvider()
{
    // QFileDialog does not take ownership of its icon provider, so this one outlives every dialog.
    static JapaneseIconProvider provider;
    return provider;
}

} // namespace

void SetFolderBrowserForTests(std::function<QString(const QString &, const QString &)> answer)
{
    testAnswer() = std::move(answer);
}

QString BrowseForFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    const QString start = NearestExistingFolder(startFolder);
    if (testAnswer())
        return testAnswer()(title, start);
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    dialog.setIconProvider(&iconProvider());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Qt gives paths with forward slashes; on Windows this turns them into backslashes.
    // ChooseSaveFileName returns Qt's form unchanged.
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QString ChooseSaveFileName(QWidget *parent, const QString &title, const QString &proposed, const QString &filter)
{
    // Only the folder part has to exist; the proposed name is put in separately by selectFile
    // below.
    QFileDialog dialog(parent, title, NearestExistingFolder(QFileInfo(proposed).absolutePath()), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setIconProvider(&iconProvider());
    dialog.selectFile(QFileInfo(proposed).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
