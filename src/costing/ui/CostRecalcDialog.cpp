/*
 * Lets the user choose the steps of a cost-ledger update, runs them and reports the outcome.
 * ExeButtonClick() checks the write right, opens the progress scope and calls the member
 * UpdateCostLedger(), which turns the boxes into options and passes them to the free function of
 * the same name with two progress callbacks. The log button reads from the folder that the run was
 * given. clock and logFolder are looked at when a button is pressed, so they may be set at any
 * time after construction.
 */
#include "costing/ui/CostRecalcDialog.h"

#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "costing/CostLedgerLog.h"
#include "costing/CostLedgerStore.h"
#include "costing/ui/LogForm.h"
#include "data/DataModule.h"
#include "widgets/ui/HeaderPanel.h"
#include "common/WorkInProgress.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one, the button that starts the run included.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfmCostRecalc::TfmCostRecalc(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_progress(progress)
{
    setObjectName(QStringLiteral("fmCostRecalc"));
    setWindowTitle(QStringLiteral("原価台帳更新"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Dispanel1 = new HeaderPanel(QStringLiteral("更新内容"), this);
    Dispanel1->setObjectName(QStringLiteral("Dispanel1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setContentsMargins(8, 2, 8, 2);
    CheckBox1 = checkBox(this, "CheckBox1", QStringLiteral("1) 材料台帳：最終仕入単価を標準単価に代入する。"));
    CheckBox2 = checkBox(this, "CheckBox2", QStringLiteral("2) 原価台帳：材料台帳の単価を原価台帳に反映する。"));
    RadioButton1 = new QRadioButton(QStringLiteral("標準単価"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("最終仕入単価"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    CheckBox3 = checkBox(this, "CheckBox3", QStringLiteral("3) 階層構造を集計し更新する。"));
    Button3 = button(this, "Button3", QStringLiteral("ログ"));
    ExeButton = button(this, "ExeButton", QStringLiteral("実行"));
    // Matches the three boxes, which start unticked; UpdateExeButton() runs only when one of them
    // is toggled.
    ExeButton->setEnabled(false);
    CancelBtn = button(this, "CancelBtn", QStringLiteral("閉じる"));

    auto *radios = new QHBoxLayout;
    radios->setContentsMargins(24, 0, 0, 0);
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(ExeButton);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(Dispanel1);
    layout->addWidget(Label1);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addLayout(radios);
    layout->addWidget(CheckBox3);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(425, 233)));
    // Needs the final size set just above: for a dialog of 425x233, rect().center() is (212, 116),
    // which is taken off the centre of the parent's window.
    if (parent)
        move(parent->window()->geometry().center() - rect().center());

    for (QCheckBox *box : {CheckBox1, CheckBox2, CheckBox3})
        connect(box, &QCheckBox::toggled, this, &TfmCostRecalc::UpdateExeButton);
    connect(ExeButton, &QPushButton::clicked, this, &TfmCostRecalc::ExeButtonClick);
    connect(Button3, &QPushButton::clicked, this, &TfmCostRecalc::Button3Click);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
}

void TfmCostRecalc::FormCreate()
{
    Label1->setText(QStringLiteral("材料台帳の情報に基づき原価台帳を更新します。\n"
                                   "単価・歩留・栄養成分が更新対象になります。\n"
                                   "調書で個別に単価変更している場合も変更されるのでご注意下さい。\n"
                                   "バックアップを取ってから実行することをお勧めします。"));
}

void TfmCostRecalc::UpdateExeButton()
{
    ExeButton->setEnabled(CheckBox1->isChecked() || CheckBox2->isChecked() || CheckBox3->isChecked());
}

void TfmCostRecalc::ExeButtonClick()
{
    if (m_dm.hasNoWriteRight()) {
        ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    QElapsedTimer ticks;
    ticks.start();
    // Two flags keep three outcomes apart: an exception, already reported, leaves ran false and
    // ends without a second message; otherwise ok chooses between the success and the failure
    // message.
    bool ran = false;
    bool ok = false;
    {
        // The inner block ends the progress scope before the result message opens.
        ProgressDialogScope scope(m_progress, QString());
        try {
            ok = UpdateCostLedger();
            ran = true;
        } catch (const std::exception &e) {
            // The run's transaction could not be begun.
            m_dm.reportError(e);
        }
    }
    if (m_dm.flags.ShowElapsedTime)
        SetMainStatusText(FloatToStrSafe(double(ticks.elapsed()) / 1000.0));
    if (!ran)
        return;
    if (ok)
        ShowInformation(QStringLiteral("原価台帳の更新を完了しました。"));
    else
        ShowWarning(QStringLiteral("原価台帳の更新に失敗しました。"));
}

bool TfmCostRecalc::UpdateCostLedger()
{
    Db *db = m_dm.db();
    // Without a database this returns false and does not throw, so ExeButtonClick() shows the
    // failure message.
    if (!db)
        return false;
    CostLedgerOptions options;
    options.lastToStandard = CheckBox1->isChecked();
    options.foodsToLines = CheckBox2->isChecked();
    // The two radio buttons share a parent and so exclude each other; asking RadioButton2 alone
    // settles the price basis.
    options.useLastPrice = RadioButton2->isChecked();
    options.rollUp = CheckBox3->isChecked();

    CostLedgerRun run;
    run.now = clock ? clock() : QDateTime::currentDateTime();
    run.logFolder = logFolder.isEmpty() ? GetMyDocumentsDir() : logFolder;
    TfmProgBarDlg *dialog = m_progress;
    // Shared because the lambda below goes into a std::function, where a captured timer would be
    // const and copied along with it; this way each copy restarts the same timer.
    auto sinceEvents = std::make_shared<QElapsedTimer>();
    sinceEvents->start();
    run.progress.beginStep = [dialog](const QString &step, int count) {
        if (dialog) {
            dialog->setStep(step);
            // A step without rows gets the range 0 to 1, since a progress bar with the range 0 to
            // 0 shows its endless busy animation.
            dialog->Gauge1->setRange(0, qMax(1, count));
            dialog->setProgress(0);
            dialog->setCounter(QString());
        }
        LetEventsRun();
    };
    // The first and last rows pass whatever the time, so the bar starts and ends at the right
    // place. In between, rows that take 5 ms each are drawn about every eighth time.
    run.progress.advance = [dialog, sinceEvents](int row, int count) {
        // The window stays responsive without redrawing after every one of many thousand rows.
        if (row != 0 && row != count && sinceEvents->elapsed() < 40)
            return;
        sinceEvents->restart();
        if (dialog) {
            dialog->setProgress(row);
            dialog->setCounter(count > 0 ? QStringLiteral("%1/%2").arg(row).arg(count) : QString());
        }
        LetEventsRun();
    };
    // The leading :: is needed: inside the class the plain name finds the member function, which
    // takes no arguments.
    return ::UpdateCostLedger(*db, options, run);
}

// Uses the same folder rule as UpdateCostLedger(); the two must change together, or the log shown
// is not that of the run.
void TfmCostRecalc::Button3Click()
{
    QString text;
    try {
        text = LoadCostLedgerLog(logFolder.isEmpty() ? GetMyDocumentsDir() : logFolder);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    TfmLogForm form(this);
    form.Memo1->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    form.exec();
}
