/*
 * Shows which database the seat is connected to and upgrades it on request. Each time the program
 * shows the dialog, the connection state is read again, and it decides both the text and whether
 * ExeButton can be pressed. A click tests the write right first, then runs the upgrade on the
 * connection m_dm holds, with two callbacks carrying its progress to the progress dialog.
 */
#include "data/ui/UpdateDatabaseDialog.h"

#include "data/ui/DatabaseChoice.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DatabaseUpgrade.h"
#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TfmUpdateDatabase::TfmUpdateDatabase(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_progress(progress)
{
    setObjectName(QStringLiteral("fmUpdateDatabase"));
    setWindowTitle(QStringLiteral("データベースの更新"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QWidget *header = CreatePictureHeader(this, QStyle::SP_BrowserReload,
                                          QStringLiteral("メンサルトで使用するデータベースを更新します。"), Dispanel1, 8);

    Label1 = new QLabel(QStringLiteral("現在の接続先"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    UpdateDBpath = new QLineEdit(this);
    UpdateDBpath->setObjectName(QStringLiteral("UpdateDBpath"));
    UpdateDBpath->setReadOnly(true);
    UpdateDBpath->setMinimumWidth(420);

    // ExeButton and CancelBtn are null until this call fills them, so the connects below must come
    // after it.
    QHBoxLayout *buttons = CreateButtonRow(this, ExeButton, QStringLiteral("実行"), QStringLiteral("ExeButton"), CancelBtn,
                                          QStringLiteral("CancelBtn"));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 10);
    body->addWidget(Label1);
    body->addWidget(UpdateDBpath);
    body->addStretch(1);
    body->addLayout(buttons);
    PlaceHeaderAbove(this, header, body);
    // The larger value wins in each direction: a hint of 450 x 210 gives 480 x 210.
    setFixedSize(sizeHint().expandedTo(QSize(480, 190)));

    connect(ExeButton, &QPushButton::clicked, this, &TfmUpdateDatabase::ExeButtonClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmUpdateDatabase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // do not read the state again.
    if (!event->spontaneous())
        FormShow();
}

void TfmUpdateDatabase::FormShow()
{
    if (!m_dm.sessionActive() || !m_dm.connected()) {
        Label1->setText(QStringLiteral("現在の接続先"));
        UpdateDBpath->setText(QStringLiteral("未接続"));
        ExeButton->setEnabled(false);
    } else if (m_dm.sessionSettings.SessionType == 1) {
        Label1->setText(QStringLiteral("現在の接続先（リモート）"));
        UpdateDBpath->setText(QStringLiteral("\\\\Remote\\") + m_dm.sessionSettings.RemoteDatabase);
        ExeButton->setEnabled(true);
    } else {
        Label1->setText(QStringLiteral("現在の接続先（ローカル）"));
        UpdateDBpath->setText(m_dm.sessionSettings.LocalDatabase);
        ExeButton->setEnabled(true);
    }
}

void TfmUpdateDatabase::ExeButtonClick()
{
    // When the rights test itself failed, false does not prove a missing right, so no message
    // about rights appears here.
    if (m_dm.probeWriteRight())
        UpgradeDatabase();
    else if (!m_dm.rightsTestFailed())
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("この操作を実行する権限がありません。"));
    accept();
}

void TfmUpdateDatabase::UpgradeDatabase()
{
    if (!m_dm.db())
        return;
    // Under exec() this already ends the dialog's event loop, but exec() returns only after the
    // click handler does, so the result set by accept() still counts.
    hide();
    UpgradeResult result;
    {
        // The block ends the scope before the result is shown; dialog may be null, which both
        // callbacks check.
        ProgressDialogScope scope(m_progress, QStringLiteral("バックアップ中"));
        TfmProgBarDlg *dialog = scope.dialog();
        UpgradeProgress progress;
        progress.step = [dialog](const QString &step, const QString &counter) {
            if (dialog) {
                dialog->setStep(step);
                dialog->setCounter(counter);
            }
        };
        progress.gauge = [dialog](int percent) {
            if (dialog)
                dialog->QueryProgress(percent);
            else
                LetEventsRun();
        };
        result = UpgradeWithSafetyBackup(*m_dm.db(), progress);
    }
    ShowUpgradeResult(result);
}
