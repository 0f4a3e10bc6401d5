/*
 * Common parts of two dialogs: a derived constructor has the edits made, hands its header and grid
 * to placeBody, and gets the button row and the connections of Button3 and Btn_Help back. The run
 * itself goes through two helpers that answer with a bool instead of letting an exception out:
 * refusedWithoutRights first, then runWithProgress around the real work.
 */
#include "maintenance/ui/BackupDialogBase.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/ui/DatabaseChoice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BackupDialogBase::BackupDialogBase(Tdm &dm, TfmProgBarDlg *progress, int helpContext, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_progress(progress), m_helpContext(helpContext)
{
}

void BackupDialogBase::createFileNameEdit()
{
    BackupFileName = new QLineEdit(this);
    BackupFileName->setObjectName(QStringLiteral("BackupFileName"));
    BackupFileName->setMinimumWidth(440);
}

void BackupDialogBase::createLocationEdit()
{
    dbdir = new QLineEdit(this);
    dbdir->setObjectName(QStringLiteral("dbdir"));
    dbdir->setReadOnly(true);
}

void BackupDialogBase::placeBody(QWidget *header, QGridLayout *grid)
{
    QHBoxLayout *buttons = CreateButtonRow(this, ExeButton, QStringLiteral("実行"), QStringLiteral("ExeButton"), Button3,
                                          QStringLiteral("Button3"));
    Btn_Help = new QPushButton(QStringLiteral("ヘルプ"), this);
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    Btn_Help->setAutoDefault(false);
    buttons->addWidget(Btn_Help);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 10);
    body->addLayout(grid);
    body->addStretch(1);
    body->addLayout(buttons);
    PlaceHeaderAbove(this, header, body);

    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, &BackupDialogBase::Btn_HelpClick);
}

bool BackupDialogBase::refusedWithoutRights()
{
    if (!m_dm.hasNoWriteRight())
        return false;
    // When the rights test itself failed, it is not known that rights are missing, so this text is
    // left out.
    if (!m_dm.rightsTestFailed())
        ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
    // The dialog is closed from here on, so a caller that gets true must return at once.
    accept();
    return true;
}

bool BackupDialogBase::runWithProgress(const QString &step, const std::function<void(const std::function<void(int)> &progress)> &work)
{
    try {
        // The scope lives inside the try block: an exception destroys it before the handler runs,
        // so the error is reported after the progress scope has ended.
        ProgressDialogScope scope(m_progress, step);
        TfmProgBarDlg *dialog = scope.dialog();
        work([dialog](int percent) {
            if (dialog)
                dialog->QueryProgress(percent);
        });
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

void BackupDialogBase::Btn_HelpClick()
{
    if (openHelp)
        openHelp(m_helpContext);
}
