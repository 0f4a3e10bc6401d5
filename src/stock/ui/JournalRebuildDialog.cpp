/*
 * Asks before a stock journal rebuild and then runs it with this dialog hidden and a progress
 * window in its place. Button1Click goes on to RunRebuild only with a database that is not just
 * being opened, the write right and a yes to AskJournalRebuild. RunRebuild hands the rebuild
 * callbacks that move the progress window and pass on a request to abort, which travels through
 * the shared run flags.
 */
#include "stock/ui/JournalRebuildDialog.h"

#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "stock/JournalRebuild.h"
#include "widgets/ui/HeaderPanel.h"
#include "widgets/ui/Services.h"
#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmFoodsHistory::TfmFoodsHistory(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmFoodsHistory"));
    setWindowTitle(QString::fromUtf16(JournalRebuildText::Caption));
    Dispanel1 = new HeaderPanel(QString::fromUtf16(JournalRebuildText::Heading), this);
    auto *text = new QLabel(QStringLiteral("伝票の入出庫履歴（階層展開）を処理します。\n"
                                           "伝票入力開始後に「在庫管理をする」とした場合に実行します。\n"
                                           "既に棚卸しを行っている場合は誤差が発生します。\n"
                                           "「在庫管理をしない」設定になっている場合はすべての履歴を削除します。"),
                            this);
    text->setObjectName(QStringLiteral("Memo"));
    Button1 = new QPushButton(QStringLiteral("実行"), this);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    // Enter cancels unless the other button has the focus, so a stray key does not start the
    // rebuild.
    Button2->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfmFoodsHistory::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Dispanel1);
    layout->addWidget(text, 1);
    layout->addLayout(buttons);
    setMinimumWidth(422);
}

void TfmFoodsHistory::Button1Click()
{
    Db *db = m_services.dm.db();
    if (db && !m_services.dm.flags.DatabaseOpening) {
        if (m_services.dm.hasNoWriteRight())
            ShowWarning(QString::fromUtf16(JournalRebuildText::NoRight));
        else if (AskJournalRebuild(*db))
            RunRebuild();
    }
    // Reached on each path, also after a refusal or without a database, so OK does not tell the
    // caller that a rebuild ran.
    accept();
}

void TfmFoodsHistory::RunRebuild()
{
    Db &db = *m_services.dm.db();
    RunFlags &flags = m_services.dm.flags;
    BusyGuard busy(flags);
    // With the busy flag already held elsewhere, nothing is hidden or changed.
    if (!busy.acquired())
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    // An abort left over from earlier work must not count against this run.
    flags.ProgressAborted = false;
    hide();
    {
        ProgressDialogScope scope(m_services.progress, QString::fromUtf16(JournalRebuildText::StepBackup));
        TfmProgBarDlg *dialog = scope.dialog();
        JournalRebuildHooks hooks;
        hooks.step = [dialog](const QString &step) {
            if (dialog)
                dialog->setStep(step);
            LetEventsRun();
        };
        hooks.progress = [dialog](int done, int total) {
            if (!dialog)
                return;
            // The maximum goes first so that the value fits the range, and is at least 1 because a
            // range of 0 to 0 turns a QProgressBar into a busy indicator. 40 of 250 reads
            // "40/250"; a total of 0 leaves the counter empty.
            dialog->Gauge1->setMaximum(std::max(total, 1));
            dialog->setProgress(done);
            dialog->setCounter(total > 0 ? QStringLiteral("%1/%2").arg(done).arg(total) : QString());
        };
        hooks.salesPhase = [dialog](bool on) {
            if (dialog)
                dialog->Button1->setVisible(on);
        };
        hooks.aborted = [&flags] { return QueryProgress(flags); };
        hooks.finished = [dialog] {
            if (dialog)
                dialog->finish();
        };
        RunJournalRebuild(db, today ? today() : QDate::currentDate(), hooks);
    }
    flags.ProgressAborted = false;
    if (flags.ShowElapsedTime)
        SetStatusPanelText(0, QString::number(elapsed.elapsed() / 1000.0));
}
