#include "widgets/ui/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>

namespace {
std::function<QString(const QString &, const QString &)> &testAnswer()
{
    static std::function<QString(const QString &, const QString &)> answer;
    return answer;
}
} // namespace

void SetFolderBrowserForTests(std::function<QString(const QString &, const QString &)> answer)
{
    testAnswer() = std::move(answer);
}

QString BrowseForFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    const QString start = (!startFolder.isEmpty() && QDir(startFolder).exists()) ? startFolder : QString();
    if (testAnswer())
        return testAnswer()(title, start);
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, start,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}
