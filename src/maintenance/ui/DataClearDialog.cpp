/*
 * Deletes old slips up to a chosen month in two stages. Button1 surveys the slips and fills the
 * grid; a settled result enables Button2, which checks rights and date, asks for confirmation and
 * runs the clear with its safety backup. Both stages work on m_clearUpTo, which
 * DelDateTimePickerChange derives from the picker, disabling Button2 each time. After the clear
 * the survey runs again, and the outcome is then told from three things: whether it was refused,
 * whether it finished, and whether a backup name was set.
 */
#include "maintenance/ui/DataClearDialog.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/StringGrid.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TfmDataClear::TfmDataClear(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent, const QDate &today)
    : QDialog(parent), m_dm(dm), m_progress(progress), m_today(today)
{
    setObjectName(QStringLiteral("fmDataClear"));
    setWindowTitle(QStringLiteral("データ整理"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *dateBox = new QGroupBox(QStringLiteral("伝票削除指定日"), this);
    DelDateTimePicker = new DateBox(today, dateBox);
    DelDateTimePicker->setObjectName(QStringLiteral("DelDateTimePicker"));
    DelDateTimePicker->setDisplayFormat(QStringLiteral("yyyy年MM月"));
    DelDateTimePicker->setCalendarPopup(true);
    auto *dateLabel = new QLabel(QStringLiteral("削除年月："), dateBox);
    dateLabel->setBuddy(DelDateTimePicker);
    Label17 = new QLabel(dateBox);
    Label17->setObjectName(QStringLiteral("Label17"));
    auto *dateRow = new QHBoxLayout(dateBox);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(DelDateTimePicker);
    dateRow->addSpacing(16);
    dateRow->addWidget(Label17, 1);

    auto *slips = new QGroupBox(QStringLiteral("伝票"), this);
    Grid = new StringGrid(slips);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setFixedCols(1);
    Grid->setColumns({GridColumn(QString(), 100), GridColumn(QStringLiteral("入力期間"), 190),
                      GridColumn(QStringLiteral("入力枚数"), 80).right(), GridColumn(QStringLiteral("未完了伝票"), 80).right(),
                      GridColumn(QStringLiteral("ロック枚数"), 80).right()});
    Grid->setReadOnly(true);
    // Row 0 is the heading and rows 1 to 9 hold the nine kinds.
    Grid->setRowCount(10);
    // This order must match the order of the rows SurveyDataClear returns: SurveySlips fills the
    // grid by position alone, result row i into grid row i + 1.
    const QStringList labels{QStringLiteral("売上伝票"), QStringLiteral("入金伝票"), QStringLiteral("請求書"),
                             QStringLiteral("仕入伝票"), QStringLiteral("支払伝票"), QStringLiteral("支払書"),
                             QStringLiteral("入出庫伝票"), QStringLiteral("棚卸伝票"), QStringLiteral("入出庫履歴")};
    for (int i = 0; i < labels.size(); ++i)
        Grid->setCellText(i + 1, 0, labels[i]);
    auto *slipsLayout = new QVBoxLayout(slips);
    slipsLayout->addWidget(Grid);

    Button1 = new QPushButton(QStringLiteral("伝票チェック"), this);
    Button2 = new QPushButton(QStringLiteral("伝票削除   実行"), this);
    Button4 = new QPushButton(QStringLiteral("閉じる"), this);
    Btn_Help = new QPushButton(QStringLiteral("ヘルプ"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    Button2->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Help);
    buttons->addWidget(Button4);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dateBox);
    layout->addWidget(slips, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(620, 420);

    connect(DelDateTimePicker, &QDateEdit::dateChanged, this, &TfmDataClear::DelDateTimePickerChange);
    connect(Button1, &QPushButton::clicked, this, &TfmDataClear::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmDataClear::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Help, &QPushButton::clicked, this, [this] {
        if (openHelp)
            openHelp(HelpContext);
    });
    // Connecting sends no signal for the date the picker already shows, so m_clearUpTo and its
    // label get their first value here.
    DelDateTimePickerChange();
}

void TfmDataClear::DelDateTimePickerChange()
{
    // The picker shows only year and month but still holds a full date, so the limit is always
    // derived and the picker's date never used directly.
    m_clearUpTo = ClearUpToOf(DelDateTimePicker->date());
    Label17->setText(ClearUpToLabel(m_clearUpTo));
    // A survey speaks only for the month it was run on; a new month needs a new one.
    Button2->setEnabled(false);
}

void TfmDataClear::Button1Click()
{
    if (SurveySlips()) {
        Button2->setEnabled(true);
        m_allSettled = true;
    }
}

// Gives false for a missing database or an error as well as for unsettled slips, so true always
// means that a survey was completed.
bool TfmDataClear::SurveySlips()
{
    Db *db = m_dm.db();
    if (!db)
        return false;
    try {
        ProgressDialogScope scope(m_progress, QStringLiteral("伝票チェック"));
        const DataClearSurveyResult r = SurveyDataClear(*db, m_clearUpTo);
        for (int i = 0; i < r.rows.size(); ++i) {
            const DataClearRange &row = r.rows[i];
            Grid->setCellText(i + 1, 1, row.periodText());
            Grid->setCellText(i + 1, 2, QString::number(row.count));
            Grid->setCellText(i + 1, 3, row.unsettledText());
            // The survey result supplies nothing for the last column; it is kept blank.
            Grid->setCellText(i + 1, 4, QString());
        }
        return r.settled();
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

void TfmDataClear::Button2Click()
{
    Db *db = m_dm.db();
    if (!db)
        return;
    if (m_dm.hasNoWriteRight()) {
        if (!m_dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    if (!m_allSettled) {
        ShowWarning(QString::fromUtf16(DataClearText::Unsettled));
        return;
    }
    try {
        // Checked before the confirmation, so the user is not asked about a date that is refused
        // anyway. DataClearRefused has to be caught ahead of the general handler, as it carries
        // its own message for the user.
        CheckDataClearDate(*db, m_clearUpTo, m_today);
    } catch (const DataClearRefused &e) {
        ShowWarning(e.message());
        return;
    } catch (...) {
        ReportCurrentException();
        return;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::OkCancel,
                    QStringLiteral("指定日までの伝票を削除します。二度と復活することはできません。よろしいですか？"))
        != MsgAnswer::Ok)
        return;

    // Started after the confirmation, so the user's time to answer is not counted. It is read
    // after the second survey, which is therefore included.
    QElapsedTimer timer;
    timer.start();
    // Set by RunDataClear. If the run fails and this is still empty, the failure is put down to
    // the backup; otherwise to the clear.
    QString backup;
    bool cleared = false;
    bool refused = false;
    try {
        ProgressDialogScope scope(m_progress, QStringLiteral("バックアップ中"), QString(), 100, true);
        TfmProgBarDlg *dialog = scope.dialog();
        RunFlags &flags = m_dm.flags;
        QueryProgressScope cancel(*db, flags);
        RunDataClear(*db, m_clearUpTo, m_today, backup, [&](int step, const QString &text) {
            if (dialog) {
                dialog->setStep(text);
                dialog->setCounter(QStringLiteral("%1/14").arg(step));
                // Integer percent of 14 steps: step 1 gives 7, step 7 gives 50, step 14 gives 100.
                dialog->setProgress(step * 100 / 14);
            }
            // Asked at every step, with or without a progress dialog; the answer goes back to
            // RunDataClear. The flags are the same ones given to the scope above, which stays
            // alive for the whole run.
            return QueryProgress(flags);
        });
        cleared = true;
    } catch (const DataClearRefused &e) {
        refused = true;
        ShowWarning(e.message());
    } catch (...) {
        ReportCurrentException();
    }
    // Runs after success, refusal and failure alike, so the grid shows what the database holds
    // now. Its result is not needed here.
    SurveySlips();
    // The reason was already shown in the handler; the failure texts below would add a wrong one.
    if (refused)
        return;
    if (cleared) {
        // Milliseconds to seconds: 12345 is shown as 12.345.
        StatusBar1->showMessage(QString::number(double(timer.elapsed()) / 1000));
        ShowInformation(QStringLiteral("指定日までの伝票整理(削除)が完了しました。"));
    } else if (backup.isEmpty()) {
        ShowWarning(QStringLiteral("データ整理前のバックアップに失敗しました。"));
    } else {
        // The clear ran in one transaction: nothing of it was kept, so the safety backup is not needed
        // to put anything back.
        ShowWarning(QStringLiteral("データ整理(削除)に失敗しました。"));
    }
}
