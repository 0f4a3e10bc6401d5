/*
 * Runs the repair and optimise tasks chosen by two check boxes and shows their outcome as rows,
 * counts and a coloured verdict. A run first works out its target from the open connection or,
 * without one, from the session settings, then closes the shared database, does the work and
 * reopens it. The work itself is done by free functions outside the dialog; they report back
 * through callbacks that move the progress line and let window events run. Because events run in
 * mid-work, the buttons are disabled and a running flag blocks closing until the end.
 */
#include "maintenance/ui/DbRepairWindow.h"

#include "common/Messages.h"
#include "data/Connection.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "maintenance/DbRepair.h"
#include "common/WorkInProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 22;

QLabel *panel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(56);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The verdict is compared as exact text, so good must be the very word that the outcome's
// verdict() gives for success. That word turns blue, another word turns red, and "--" sets no
// colour.
void setVerdict(QLabel *label, const QString &verdict, const QString &good)
{
    label->setText(verdict);
    if (verdict == u"--")
        return;
    label->setStyleSheet(verdict == good ? QStringLiteral("color: blue;") : QStringLiteral("color: red;"));
}

// Runs pending window events while the work goes on; the dialog's buttons are off meanwhile.
void pollEvents()
{
    LetEventsRun();
}

} // namespace

// The widgets must exist before FormCreate clears some of them, so that call comes last. The
// progress line starts hidden and appears only through beginWork.
TfmdbRepair::TfmdbRepair(Tdm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmdbRepair"));
    setWindowTitle(QStringLiteral("データべースの修復／最適化"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    CheckBox1 = new QCheckBox(QStringLiteral("データべースの修復"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("データべースの最適化"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    TableNameLabel = new QLabel(this);
    TableNameLabel->setObjectName(QStringLiteral("TableNameLabel"));
    TableNameLabel->hide();
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // The gauge callback passes a percentage straight to setValue, so the range has to stay 0 to
    // 100.
    Gauge1->setRange(0, 100);
    Gauge1->hide();

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("テーブル名"), QStringLiteral("Table"), QStringLiteral("情報")});
    ListView1->setColumnWidth(0, 200);
    ListView1->setColumnWidth(1, 140);
    ListView1->setMinimumSize(460, 300);

    auto *repairBox = new QGroupBox(QStringLiteral("修復"), this);
    auto *rg = new QGridLayout(repairBox);
    Chk_TableNum = panel(repairBox, QStringLiteral("Chk_TableNum"));
    VerifyTableNum = panel(repairBox, QStringLiteral("VerifyTableNum"));
    RepairTableNum = panel(repairBox, QStringLiteral("RepairTableNum"));
    UnderUse = panel(repairBox, QStringLiteral("UnderUse"));
    Panel3 = panel(repairBox, QStringLiteral("Panel3"));
    // The position in the list is the grid row, so reordering the pairs reorders the panels on
    // screen.
    const QList<std::pair<QString, QLabel *>> repairPanels = {{QStringLiteral("テーブル数："), Chk_TableNum},
                                                              {QStringLiteral("破損数："), VerifyTableNum},
                                                              {QStringLiteral("修復数："), RepairTableNum},
                                                              {QStringLiteral("使用中："), UnderUse},
                                                              {QStringLiteral("結果："), Panel3}};
    for (int i = 0; i < repairPanels.size(); ++i) {
        rg->addWidget(new QLabel(repairPanels[i].first, repairBox), i, 0, Qt::AlignRight);
        rg->addWidget(repairPanels[i].second, i, 1);
    }
    auto *optimiseBox = new QGroupBox(QStringLiteral("最適化"), this);
    auto *og = new QGridLayout(optimiseBox);
    Chk_OptiTableNum = panel(optimiseBox, QStringLiteral("Chk_OptiTableNum"));
    UnderUse2 = panel(optimiseBox, QStringLiteral("UnderUse2"));
    Panel5 = panel(optimiseBox, QStringLiteral("Panel5"));
    const QList<std::pair<QString, QLabel *>> optimisePanels = {
        {QStringLiteral("テーブル数："), Chk_OptiTableNum}, {QStringLiteral("使用中："), UnderUse2}, {QStringLiteral("結果："), Panel5}};
    for (int i = 0; i < optimisePanels.size(); ++i) {
        og->addWidget(new QLabel(optimisePanels[i].first, optimiseBox), i, 0, Qt::AlignRight);
        og->addWidget(optimisePanels[i].second, i, 1);
    }
    // Three panels fill rows 0 to 2; row 3 is empty and takes the spare height, which keeps the
    // panels at the top of the box.
    og->setRowStretch(optimisePanels.size(), 1);

    Button1 = new QPushButton(QStringLiteral("実行"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Btn_Help = new QPushButton(QStringLiteral("ヘルプ"), this);
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    // Without this a focused push button in a dialog becomes the default one, and Enter would no
    // longer mean 実行. 閉じる is treated the same way.
    Btn_Help->setAutoDefault(false);
    Button3 = new QPushButton(QStringLiteral("閉じる"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    side->addWidget(CheckBox1);
    side->addWidget(CheckBox2);
    side->addWidget(repairBox);
    side->addWidget(optimiseBox);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(ListView1, 1);
    top->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Btn_Help);
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Label7);
    layout->addWidget(TableNameLabel);
    layout->addWidget(Gauge1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TfmdbRepair::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TfmdbRepair::Button3Click);
    connect(Btn_Help, &QPushButton::clicked, this, &TfmdbRepair::Btn_HelpClick);

    FormCreate();
}

void TfmdbRepair::FormCreate()
{
    for (QLabel *l : {Chk_TableNum, VerifyTableNum, RepairTableNum, Chk_OptiTableNum, Label7})
        l->clear();
}

// Fills target from the open connection if there is one, else from the session settings: type 1
// gives the server, other types a file in the local folder. Returns false after showing its own
// warning, so the caller just stops. It has to run before the database is disconnected, since it
// reads the open connection.
bool TfmdbRepair::targetOf(RepairTarget &target)
{
    if (Db *db = m_dm.db()) {
        if (db->isSqlite() && db->isEmptyFolder()) {
            ShowWarning(QStringLiteral("データベースファイルがありません: %1").arg(QDir::toNativeSeparators(db->fileName())));
            return false;
        }
        target = RepairTarget::of(*db);
    } else if (m_dm.sessionSettings.SessionType == 1) {
        target.engine = DbEngine::PostgreSQL;
        target.pg = PostgresParams(m_dm.sessionSettings, m_dm.login);
    } else {
        target.engine = DbEngine::SQLite;
        target.file = Db::databaseFileIn(ResolveLocalFolder(m_dm.sessionSettings));
        // isFile is false for a missing path and for a directory alike, so either one ends here
        // with the warning.
        if (!QFileInfo(target.file).isFile()) {
            ShowWarning(QStringLiteral("データベースファイルがありません: %1").arg(QDir::toNativeSeparators(target.file)));
            return false;
        }
    }
    // Set after the branches because the assignment from the open connection replaces the whole
    // target, including any wait time set earlier.
    target.waitMs = waitMs;
    return true;
}

// One complete run. Everything that can refuse it comes first, while the database is still open
// and the buttons are on; from the disconnect onwards the method goes through to the reopening at
// its end, even when a task throws.
void TfmdbRepair::Button1Click()
{
    // A database that does not connect has no rights to test: its file decides what may be done.
    if (m_dm.db() && m_dm.hasNoWriteRight()) {
        // The run is refused either way, but the lack of rights is stated only when the test
        // itself gave an answer.
        if (!m_dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    RepairTarget target;
    // With neither box ticked no target is needed and none is looked for; the run then only
    // empties the list and reopens the database.
    if ((CheckBox1->isChecked() || CheckBox2->isChecked()) && !targetOf(target))
        return;
    // Set before any task can let window events run, so that Escape or the close box is already
    // ignored by reject.
    m_running = true;
    m_dm.disconnect();
    ListView1->clear();
    // The work lets events through, so a second click on 実行 would otherwise start a run inside
    // this one.
    for (QPushButton *b : {Button1, Button3, Btn_Help})
        b->setEnabled(false);
    for (QCheckBox *c : {CheckBox1, CheckBox2})
        c->setEnabled(false);
    // An exception from the repair also skips the optimisation, since both share this block. It is
    // reported here and does not leave the slot, so the controls are restored and the database is
    // reopened.
    try {
        if (CheckBox1->isChecked()) {
            Label7->setText(QStringLiteral("破損データを検索し修復します。"));
            VerifyAndRepairTables(target);
        }
        if (CheckBox2->isChecked()) {
            Label7->setText(QStringLiteral("データべースの最適化を行っています。"));
            OptimizeTables(target);
        }
    } catch (...) {
        ReportCurrentException();
    }
    Label7->clear();
    TableNameLabel->hide();
    Gauge1->hide();
    // Override cursors form a stack. A task that throws never reaches its own restore and leaves
    // the wait cursor on it, so the stack is emptied here.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    for (QPushButton *b : {Button1, Button3, Btn_Help})
        b->setEnabled(true);
    for (QCheckBox *c : {CheckBox1, CheckBox2})
        c->setEnabled(true);
    m_running = false;
    if (reopenDatabase)
        reopenDatabase();
    else
        m_dm.connectDatabase();
}

void TfmdbRepair::showTable(int position, int count, const QString &description)
{
    TableNameLabel->setText(RepairProgressText(description, position, count));
}

// The header row fills only the first column. The list is cleared once per run, so with both tasks
// ticked the optimise block follows below the repair block. Passing the list as parent adds each
// item to it and gives it ownership.
void TfmdbRepair::addRows(const QString &header, const QList<RepairRow> &rows)
{
    new QTreeWidgetItem(ListView1, {header});
    for (const RepairRow &r : rows)
        new QTreeWidgetItem(ListView1, {r.description, r.table, r.word});
}

// Pushes one wait cursor, which the caller must take off again when the work returns. The
// callbacks hold this dialog, so they must not be used after it is gone.
RepairEvents TfmdbRepair::beginWork()
{
    Label7->show();
    Gauge1->show();
    TableNameLabel->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RepairEvents events;
    events.table = [this](int position, int count, const QString &description) { showTable(position, count, description); };
    events.gauge = [this](int percent) { Gauge1->setValue(percent); };
    events.poll = pollEvents;
    return events;
}

// Both parts can apply in one run: the warning about rights comes first, then the error.
void TfmdbRepair::reportTrouble(bool noRights, const std::exception_ptr &error)
{
    if (noRights)
        ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
    if (error) {
        try {
            // The stored error is thrown again because ReportCurrentException takes no argument
            // and needs an exception that is being handled.
            std::rethrow_exception(error);
        } catch (...) {
            ReportCurrentException();
        }
    }
}

// Leaves the cursor alone: both callers have restored it earlier, before their messages.
void TfmdbRepair::endWork()
{
    Label7->clear();
    TableNameLabel->hide();
    Gauge1->hide();
}

// Runs the repair and shows its counts, verdict and messages. An exception thrown by the work
// passes through to Button1Click, while an error stored in the outcome is reported here and lets
// the optimisation still follow.
void TfmdbRepair::VerifyAndRepairTables(const RepairTarget &target)
{
    VerifyTableNum->setText(QStringLiteral("0"));
    RepairTableNum->setText(QStringLiteral("0"));
    const RepairEvents events = beginWork();
    // The leading :: picks the free function; without it the name would mean this method.
    const RepairOutcome out = ::VerifyAndRepairTables(target, events);
    // Done before the messages below, so that their boxes do not appear under a wait cursor.
    QApplication::restoreOverrideCursor();

    addRows(QString::fromUtf16(RepairReportHeader), out.rows);
    // With both counts at 0 the panel keeps its text, which is blank on a first run. Checked 0
    // with damaged 1 does write "0".
    if (out.checked > 0 || out.damaged > 0)
        Chk_TableNum->setText(QString::number(out.checked));
    VerifyTableNum->setText(QString::number(out.damaged));
    RepairTableNum->setText(QString::number(out.repaired));
    if (out.inUse > 0)
        UnderUse->setText(QString::number(out.inUse));
    setVerdict(Panel3, out.verdict(), QStringLiteral("正常"));
    reportTrouble(out.noRights, out.error);
    // The notes are gathered into one box with blank lines between them, so a run with both a
    // saved copy and a damaged file asks for one confirmation, not two.
    QStringList notes;
    if (!out.savedCopy.isEmpty())
        notes << QStringLiteral("修復の前のデータベースを次の名前で保存しました。\n%1").arg(QDir::toNativeSeparators(out.savedCopy));
    if (!out.damagedFile.isEmpty())
        notes << QStringLiteral("読み取れる行を新しいファイルに移して修復しました。破損したデータベースは次の名前で残しています。\n%1")
                     .arg(QDir::toNativeSeparators(out.damagedFile));
    notes << out.lostRows;
    if (!notes.isEmpty())
        ShowInformation(notes.join(QStringLiteral("\n\n")));
    endWork();
}

// Follows the same course as the repair, with its own header, panels and success word. The number
// done is written even when it is 0; the number failed only when it is above 0.
void TfmdbRepair::OptimizeTables(const RepairTarget &target)
{
    const RepairEvents events = beginWork();
    const OptimizeOutcome out = ::OptimizeTables(target, events);
    QApplication::restoreOverrideCursor();

    addRows(QString::fromUtf16(OptimizeReportHeader), out.rows);
    Chk_OptiTableNum->setText(QString::number(out.done));
    if (out.failed > 0)
        UnderUse2->setText(QString::number(out.failed));
    setVerdict(Panel5, out.verdict(), QStringLiteral("完了"));
    reportTrouble(out.noRights, out.error);
    endWork();
}

void TfmdbRepair::Button3Click()
{
    reject();
}

// Qt sends Escape and the close box here, and 閉じる calls it too, so this one test covers every way
// of closing by hand. Leaving in mid-run would take away the widgets' window while the callbacks
// still write to them.
void TfmdbRepair::reject()
{
    if (!m_running)
        QDialog::reject();
}

// Without a handler in openHelp the button does nothing.
void TfmdbRepair::Btn_HelpClick()
{
    if (openHelp)
        openHelp(HelpContext);
}
