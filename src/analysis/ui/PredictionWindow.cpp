/*
 * Shows and edits sales forecasts for a run of days on one page, and on the other works out the
 * materials they need and posts the order quantities to purchase slips. m_goods fixes which goods
 * stands in which grid row, m_stored holds the forecasts read from the database and m_edits the
 * unsaved changes with their lock; LoadForecastCells merges them into the grid. An edit needs the
 * lock, and ConfirmPendingEdits settles open edits before the calculation page is used or the
 * window closes, because the calculation gets only the database and a date range. Action2Execute
 * reads the orders back from the second grid.
 */
#include "analysis/ui/PredictionWindow.h"

#include "analysis/OrderPosting.h"
#include "analysis/ui/SuppselectDialog.h"
#include "common/ClearedPeriod.h"
#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RecipeUnfold.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/SlipNumbers.h"
#include "data/WriteRights.h"
#include "widgets/TextRules.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WeatherPictures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int HelpContext = 130;
const QString SiireSlip = QStringLiteral("SiireSlip");

QString quantityText(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 3) : QString();
}

// Up to 15 significant digits and no trailing zeros: 12 stays 12 and 12.5 stays 12.5, so the cell
// text can be edited and read back by ForecastOfText.
QString forecastText(double v)
{
    return QString::number(v, 'g', 15);
}

// The date is set before the caller can connect dateChanged. For YosouDate this matters:
// RefreshWeek writes to PredGrid1, which does not exist yet when the box is made.
QDateEdit *dateEdit(const char *name, QWidget *parent)
{
    auto *d = new DateBox(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    d->setDate(QDate::currentDate());
    return d;
}

} // namespace

TfmPrediction::TfmPrediction(Services &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmPrediction"));
    setWindowTitle(QStringLiteral("発注材料の算出"));
    // Without a database m_edits stays null. LoadScreen then loads no goods, so StoreForecastCell
    // returns on its row check before it uses the pointer.
    if (db()) {
        m_edits = std::make_unique<ForecastEdits>(*db());
        try {
            m_canWrite = CanModifyCardtbl(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
            m_canWrite = false;
        }
    }
    runDialog = [this](QDialog &dialog) { return m_services.runDialog ? m_services.runDialog(dialog) : dialog.exec(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ePost = bar->addAction(QStringLiteral("保存"));
    ePost->setObjectName(QStringLiteral("ePost"));
    ePost->setToolTip(QStringLiteral("売上予想数保存"));
    eCancel = bar->addAction(QStringLiteral("ｷｬﾝｾﾙ"));
    eCancel->setObjectName(QStringLiteral("eCancel"));
    eCancel->setToolTip(QStringLiteral("予想数のキャンセル"));
    bar->addSeparator();
    eHelp = bar->addAction(QStringLiteral("ヘルプ"));
    eHelp->setObjectName(QStringLiteral("eHelp"));
    eExit = bar->addAction(QStringLiteral("閉じる"));
    eExit->setObjectName(QStringLiteral("eExit"));
    layout->addWidget(bar);
    connect(ePost, &QAction::triggered, this, &TfmPrediction::ePostExecute);
    connect(eCancel, &QAction::triggered, this, &TfmPrediction::eCancelExecute);
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(HelpContext);
    });
    // Inside an MDI area the frame is closed, which in turn closes this widget and so reaches
    // closeEvent; on its own the widget closes directly.
    connect(eExit, &QAction::triggered, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet2 = new QWidget(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("販売予測数"));
    PageControl1->addTab(TabSheet2, QStringLiteral("材料算出"));
    layout->addWidget(PageControl1, 1);
    buildForecastPage();
    buildRequirementPage();

    // Leaving the forecast page settles the pending forecasts first.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Going back to page 0 raises currentChanged again; the flag makes that nested call return
        // at once.
        static bool reverting = false;
        if (reverting)
            return;
        if (index == 1) {
            m_services.dm.checkSessionAlive();
            if (!ConfirmPendingEdits()) {
                reverting = true;
                PageControl1->setCurrentIndex(0);
                reverting = false;
                return;
            }
            // Changing FoodsDate1 already copies its date to FoodsDate2, but not when the date was
            // the same as before. The second call also resets an end date chosen earlier.
            FoodsDate1->setDate(YosouDate->date());
            FoodsDate2->setDate(YosouDate->date());
            PredGrid2->setCurrentCell(std::min(1, PredGrid2->rowCount() - 1), OrderCol);
        }
        FitNameColumns();
    });

    PredGrid1->installEventFilter(this);
    PredGrid2->installEventFilter(this);
    resize(1100, 650);
    updateEditState();
    LoadScreen();
}

TfmPrediction::~TfmPrediction() = default;

Db *TfmPrediction::db() const
{
    return m_services.dm.db();
}

// Grid rows 0 to 2 hold weekday, date and weather; goods begin at FirstGoodsRow. Four fixed
// columns describe the goods, DayCount columns take forecasts, and two last ones of width -1 carry
// CostNo and GoodsNo.
void TfmPrediction::buildForecastPage()
{
    auto *v = new QVBoxLayout(TabSheet1);
    v->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("予測日"), TabSheet1));
    YosouDate = dateEdit("YosouDate", TabSheet1);
    top->addWidget(YosouDate);
    const char *captions[] = {"前週", "前日", "翌日", "翌週", "本日"};
    for (int tag = 1; tag <= 5; ++tag) {
        auto *b = new QPushButton(QString::fromUtf8(captions[tag - 1]), TabSheet1);
        b->setObjectName(QStringLiteral("SpeedButton1_%1").arg(tag));
        b->setFocusPolicy(Qt::NoFocus);
        // As wide as the two characters need: the row fits the main window's first size.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 28);
        connect(b, &QPushButton::clicked, this, [this, tag] { SpeedButton1Click(tag); });
        top->addWidget(b);
    }
    top->addSpacing(24);
    top->addWidget(new QLabel(QStringLiteral("販売日"), TabSheet1));
    SaleDate = dateEdit("SaleDate", TabSheet1);
    top->addWidget(SaleDate);
    SpeedButton3 = new QPushButton(QStringLiteral("売上伝票より販売数取得"), TabSheet1);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    top->addWidget(SpeedButton3);
    top->addWidget(new QLabel(QStringLiteral("販売数取得表示位置 ↓ 先頭の日"), TabSheet1));
    top->addStretch(1);
    v->addLayout(top);
    // Anything that changes the date reloads the week through this signal, so the step buttons
    // only set the date.
    connect(YosouDate, &QDateEdit::dateChanged, this, [this] { RefreshWeek(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] {
        m_services.dm.checkSessionAlive();
        if (LockForecasts())
            ImportSalesCounts();
    });

    PredGrid1 = new StringGrid(TabSheet1);
    PredGrid1->setObjectName(QStringLiteral("PredGrid1"));
    PredGrid1->setRowNumbers(false);
    std::vector<GridColumn> cols;
    cols.push_back(GridColumn(QStringLiteral("分類"), 110).unselectable());
    cols.push_back(GridColumn(QStringLiteral("商品番号"), 80).right().unselectable());
    cols.push_back(GridColumn(QStringLiteral("商品名"), 281).unselectable());
    cols.push_back(GridColumn(QStringLiteral("販売価格"), 100).right().masked(QStringLiteral("#,###")).unselectable());
    for (int i = 0; i < DayCount; ++i)
        cols.push_back(GridColumn(QString(), 50).text(9, KeyFilters::Decimal).numeric(NumberKind::Float).right().noInputMethod());
    cols.push_back(GridColumn(QString(), -1));
    cols.push_back(GridColumn(QString(), -1));
    PredGrid1->setColumns(cols);
    PredGrid1->setFixedRows(FirstGoodsRow);
    PredGrid1->setFixedCols(4);
    for (int c = 0; c < 4; ++c)
        PredGrid1->setHeaderSpan(0, c, 2, 1);
    PredGrid1->setRowCount(FirstGoodsRow + 1);
    PredGrid1->setDrawCellHandler(
        [this](QPainter &p, const QRect &r, int row, int col, bool) { return drawForecastCell(p, r, row, col); });
    // The signal passes row before column, while StoreForecastCell takes column before row.
    connect(PredGrid1, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) { StoreForecastCell(col, row); });
    v->addWidget(PredGrid1, 1);

    PopupMenu1 = new QMenu(PredGrid1);
    N10 = PopupMenu1->addAction(QStringLiteral("列コピー"));
    N10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    N11 = PopupMenu1->addAction(QStringLiteral("列貼り付け"));
    N11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    N1 = PopupMenu1->addAction(QStringLiteral("列消去"));
    // Ctrl+Z empties the whole column here; it is not an undo.
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    for (QAction *a : {N10, N11, N1}) {
        // The actions are also added to the grid itself, so the shortcuts work without opening the
        // menu, and only while the focus is inside PredGrid1.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PredGrid1->addAction(a);
    }
    connect(N10, &QAction::triggered, this, &TfmPrediction::CopyColumn);
    connect(N11, &QAction::triggered, this, &TfmPrediction::PasteColumn);
    connect(N1, &QAction::triggered, this, &TfmPrediction::ClearColumn);
    PredGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PredGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->exec(PredGrid1->viewport()->mapToGlobal(pos)); });
}

void TfmPrediction::buildRequirementPage()
{
    auto *v = new QVBoxLayout(TabSheet2);
    v->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("算出期間"), TabSheet2));
    FoodsDate1 = dateEdit("FoodsDate1", TabSheet2);
    FoodsDate2 = dateEdit("FoodsDate2", TabSheet2);
    top->addWidget(FoodsDate1);
    top->addWidget(new QLabel(QStringLiteral("～"), TabSheet2));
    top->addWidget(FoodsDate2);
    // One way only: a new start date pulls the end date onto the same day, so a longer period is
    // made by setting the end last.
    connect(FoodsDate1, &QDateEdit::dateChanged, this, [this](const QDate &d) { FoodsDate2->setDate(d); });
    Action1 = new QAction(QStringLiteral("計算開始"), this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action2 = new QAction(QStringLiteral("仕入伝票へ転記"), this);
    Action2->setObjectName(QStringLiteral("Action2"));
    for (QAction *a : {Action1, Action2}) {
        auto *b = new QPushButton(a->text(), TabSheet2);
        b->setObjectName(QStringLiteral("Button_") + a->objectName());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        top->addWidget(b);
    }
    top->addStretch(1);
    v->addLayout(top);
    connect(Action1, &QAction::triggered, this, &TfmPrediction::CalcOrderQuantities);
    connect(Action2, &QAction::triggered, this, &TfmPrediction::Action2Execute);

    PredGrid2 = new StringGrid(TabSheet2);
    PredGrid2->setObjectName(QStringLiteral("PredGrid2"));
    PredGrid2->setRowNumbers(false);
    PredGrid2->setFixedCols(0);
    // A fixed-width font, because CalcOrderQuantities pads the contents and the unit with blanks
    // to line them up.
    QFont gothic(QStringLiteral("IPAGothic"));
    gothic.setPointSize(9);
    const bool byCode = m_services.settings.readInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 0) != 0;
    GridColumn code(byCode ? QStringLiteral("材料コード") : QStringLiteral("材料ID"), 90);
    if (!byCode)
        code.right();
    const QString qty = QStringLiteral("#,##0.000");
    PredGrid2->setColumns({code.unselectable(), GridColumn(QStringLiteral("材料名"), 303).unselectable(),
                           GridColumn(QStringLiteral("内容量"), 70).withFont(gothic).unselectable(),
                           GridColumn(QStringLiteral("単位"), 40).unselectable(),
                           GridColumn(QStringLiteral("在庫"), 80).right().masked(qty).unselectable(),
                           GridColumn(QStringLiteral("発注済"), 80).right().masked(qty).unselectable(),
                           GridColumn(QStringLiteral("保留"), 80).right().masked(qty).unselectable(),
                           GridColumn(QStringLiteral("必要数"), 80).right().masked(qty).unselectable(),
                           GridColumn(QStringLiteral("発注数"), 100)
                               .text(12, KeyFilters::Decimal)
                               .numeric(NumberKind::Float)
                               .right()
                               .masked(QStringLiteral("#,##0"))
                               .noInputMethod(),
                           GridColumn(QString(), -1)});
    PredGrid2->setRowCount(2);
    PredGrid2->setEnabled(false);
    v->addWidget(PredGrid2, 1);
}

// ---- the forecast page ---------------------------------------------------------------------------

void TfmPrediction::LoadScreen()
{
    // Does nothing when the guard cannot be had, so the load does not run inside another job that
    // holds it.
    BusyGuard busy(m_services.flags);
    if (!busy.acquired() || !db())
        return;
    QElapsedTimer timer;
    timer.start();
    WaitCursor wait;
    try {
        m_goods = LoadForecastGoods(*db());
        FillGoodsRows();
        SetStatusPanelText(1, QString::number(m_goods.size()) + QStringLiteral(" Rows"));
        m_edits->noteRead();
        RefreshWeek();
        showElapsed(timer.elapsed());
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
    }
}

// Row FirstGoodsRow + i belongs to m_goods[i]. The other methods find goods by that sum alone, so
// the rows must not be reordered without m_goods.
void TfmPrediction::FillGoodsRows()
{
    PredGrid1->setUpdatesEnabled(false);
    if (m_goods.isEmpty()) {
        PredGrid1->setRowCount(FirstGoodsRow + 1);
        for (int c = 0; c < PredGrid1->colCount(); ++c)
            PredGrid1->setCellText(FirstGoodsRow, c, QString());
        PredGrid1->setEnabled(false);
    } else {
        PredGrid1->setEnabled(true);
        PredGrid1->setRowCount(FirstGoodsRow + int(m_goods.size()));
        for (int i = 0; i < m_goods.size(); ++i) {
            const ForecastGoods &g = m_goods[i];
            const int r = FirstGoodsRow + i;
            PredGrid1->setCellText(r, 0, g.BunruiName);
            PredGrid1->setCellText(r, 1, QString::number(g.GoodsNo));
            PredGrid1->setCellText(r, 2, g.CostName);
            PredGrid1->setCellText(r, 3, g.Price.toString());
            PredGrid1->setCellText(r, CostNoCol, QString::number(g.CostNo));
            PredGrid1->setCellText(r, GoodsNoCol, QString::number(g.GoodsNo));
        }
        PredGrid1->setCurrentCell(FirstGoodsRow, FirstDayCol);
    }
    PredGrid1->setUpdatesEnabled(true);
}

// The date is parsed from the header text, so its format must be the one ShowWeekHeader writes. A
// column without a date gives an invalid QDate, which callers use to tell day columns from the
// rest.
QDate TfmPrediction::columnDate(int col) const
{
    return QDate::fromString(PredGrid1->cellText(1, col), QStringLiteral("yyyy/MM/dd"));
}

void TfmPrediction::ShowWeekHeader()
{
    static const QString letters[] = {QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                                      QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
                                      QStringLiteral("日")};
    for (int i = 0; i < DayCount; ++i) {
        const QDate d = YosouDate->date().addDays(i);
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one: Sunday takes
        // letters[6].
        PredGrid1->setColumnTitle(FirstDayCol + i, letters[d.dayOfWeek() - 1]);
        PredGrid1->setCellText(1, FirstDayCol + i, d.toString(QStringLiteral("yyyy/MM/dd")));
    }
}

// The header goes first, because LoadForecastCells takes each column's date from it; in the other
// order the cells would be looked up under the previous dates.
void TfmPrediction::RefreshWeek()
{
    ShowWeekHeader();
    LoadForecastCells();
}

void TfmPrediction::LoadForecastCells()
{
    if (!db())
        return;
    const QDate from = YosouDate->date();
    // Both ends are included, so a start on the 1st with seven days would end on the 7th.
    const QDate to = from.addDays(DayCount - 1);
    try {
        m_stored = LoadForecasts(*db(), from, to);
        m_weather.clear();
        DbQuery q(*db(), QStringLiteral("SELECT Adate, tenki FROM tenki WHERE Adate >= ? AND Adate <= ?"));
        q.bind(0, from).bind(1, to).exec();
        while (q.next())
            m_weather.insert(q.date(0), q.integer(1));
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
    }
    for (int i = 0; i < m_goods.size(); ++i) {
        for (int c = FirstDayCol; c < FirstDayCol + DayCount; ++c) {
            // Edits are kept by date and CostNo, not by column, so they do not depend on which
            // week is on screen. shown gets the stored value, or none, and decides what the cell
            // displays.
            const ForecastKey key{columnDate(c), m_goods[i].CostNo};
            const auto stored = m_stored.constFind(key);
            const std::optional<double> v =
                m_edits->shown(key, stored == m_stored.cend() ? std::nullopt : std::optional<double>(*stored));
            PredGrid1->setCellText(FirstGoodsRow + i, c, v ? forecastText(*v) : QString());
        }
    }
    PredGrid1->viewport()->update();
}

// True means this window holds the lock and edits may be stored. A caller must stop on false and
// not rely on cell texts from before the call, since the grid may have been reloaded.
bool TfmPrediction::LockForecasts()
{
    if (!m_edits)
        return false;
    if (!m_canWrite) {
        ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return false;
    }
    try {
        switch (m_edits->lock()) {
        case ForecastEdits::LockResult::Taken:
            updateEditState();
            return true;
        // The stored forecasts moved on since the last read, so the fresh ones are shown and the
        // user has to enter the change again.
        case ForecastEdits::LockResult::Changed:
            m_edits->noteRead();
            LoadForecastCells();
            return false;
        // Reloading takes the text just typed back out of the cell.
        case ForecastEdits::LockResult::Busy:
            LoadForecastCells();
            return false;
        case ForecastEdits::LockResult::NoRow:
            return false;
        }
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
    }
    return false;
}

// Turns one cell's text into a pending edit. False means only that the lock was refused, which
// tells the loops to stop; a cell outside the days or goods is skipped with true.
bool TfmPrediction::StoreForecastCell(int col, int row)
{
    if (col < FirstDayCol || col >= FirstDayCol + DayCount || row < FirstGoodsRow
        || row - FirstGoodsRow >= m_goods.size())
        return true;
    const QDate date = columnDate(col);
    if (!date.isValid())
        return true;
    if (!m_edits->locked() && !LockForecasts())
        return false;
    const ForecastGoods &g = m_goods[row - FirstGoodsRow];
    // The edit is keyed by date and CostNo, with GoodsNo passed along; it stays pending until
    // SaveForecasts.
    m_edits->set(ForecastKey{date, g.CostNo}, g.GoodsNo, ForecastOfText(PredGrid1->cellText(row, col)));
    updateEditState();
    return true;
}

bool TfmPrediction::SaveForecasts()
{
    // A cell whose text is refused keeps its editor open with it, and nothing is saved.
    if (!m_edits || !PredGrid1->commitEditor())
        return false;
    QElapsedTimer timer;
    timer.start();
    WaitCursor wait;
    try {
        m_edits->save();
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
        ShowWarning(QStringLiteral("販売予測数を保存できませんでした。入力中の予測数は保存されずにそのまま残っています。"));
        updateEditState();
        return false;
    }
    showElapsed(timer.elapsed());
    updateEditState();
    return true;
}

void TfmPrediction::ePostExecute()
{
    m_services.dm.checkSessionAlive();
    if (!db() || !CheckWriteRight(*db()))
        return;
    if (SaveForecasts())
        LoadForecastCells();
}

// Also the way to give up a lock with nothing pending. The week is read again because the cells
// still show the cancelled values.
void TfmPrediction::CancelForecastEdits()
{
    if (m_edits)
        m_edits->cancel();
    updateEditState();
    RefreshWeek();
}

void TfmPrediction::eCancelExecute()
{
    m_services.dm.checkSessionAlive();
    // The open editor goes first; committed later, its text would become a new edit and ask for
    // the lock again.
    PredGrid1->cancelEditor();
    CancelForecastEdits();
}

// True means the page or window may be left: nothing was pending, the edits were saved or dropped,
// or the server is gone. False means that a text was refused or the save failed, and the caller
// must stay.
bool TfmPrediction::ConfirmPendingEdits()
{
    // Without the server a save is impossible, so leaving is allowed without a question.
    if (m_services.flags.ServerLost || m_services.dm.serverLost() || !m_edits)
        return true;
    m_services.dm.checkSessionAlive();
    // Committing can itself create a pending edit through cellEdited, so it has to come before
    // hasPending.
    if (!PredGrid1->commitEditor())
        return false;
    if (!m_edits->hasPending()) {
        // A lock can be held without an edit, for example after an import in which no goods had
        // sales; it is given up here.
        if (m_edits->locked())
            CancelForecastEdits();
        return true;
    }
    BringChildForward(this);
    PageControl1->setCurrentIndex(0);
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return SaveForecasts();
    CancelForecastEdits();
    return true;
}

void TfmPrediction::SpeedButton1Click(int tag)
{
    const QDate d = YosouDate->date();
    switch (tag) {
    case 1:
        YosouDate->setDate(d.addDays(-7));
        break;
    case 2:
        YosouDate->setDate(d.addDays(-1));
        break;
    case 3:
        YosouDate->setDate(d.addDays(1));
        break;
    case 4:
        YosouDate->setDate(d.addDays(7));
        break;
    // When the date is already today nothing changes, so no reload follows.
    case 5:
        YosouDate->setDate(QDate::currentDate());
        break;
    default:
        break;
    }
}

// One line per goods with a line break after each, blank cells included, so row positions are
// kept: 5, blank and 2 become 5, an empty line and 2.
void TfmPrediction::CopyColumn()
{
    const int col = PredGrid1->currentColumn();
    QString text;
    for (int r = FirstGoodsRow; r < PredGrid1->rowCount(); ++r)
        text += PredGrid1->cellText(r, col) + u'\n';
    QApplication::clipboard()->setText(text);
}

void TfmPrediction::PasteColumn()
{
    const int col = PredGrid1->currentColumn();
    if (m_services.flags.DatabaseOpening || !columnDate(col).isValid() || m_goods.isEmpty())
        return;
    const QString clip = QApplication::clipboard()->text();
    if (clip.isEmpty() || !LockForecasts())
        return;
    BusyGuard busy(m_services.flags);
    const QStringList texts = PastedColumnTexts(clip, int(m_goods.size()));
    for (int i = 0; i < texts.size(); ++i) {
        // Pasting starts at the first goods whatever the current row is; texts[0] belongs to
        // m_goods[0].
        PredGrid1->setCellText(FirstGoodsRow + i, col, texts[i]);
        if (!StoreForecastCell(col, FirstGoodsRow + i))
            break;
    }
}

void TfmPrediction::ClearColumn()
{
    const int col = PredGrid1->currentColumn();
    if (!columnDate(col).isValid() || m_goods.isEmpty() || !LockForecasts())
        return;
    for (int r = FirstGoodsRow; r < FirstGoodsRow + m_goods.size(); ++r) {
        PredGrid1->setCellText(r, col, QString());
        StoreForecastCell(col, r);
    }
}

// Counts sold on SaleDate become forecasts for the first day shown: 12 sold on the 1st, with the
// grid starting on the 8th, puts 12 under the 8th. Goods without an entry for that day keep their
// forecast and are not set to 0. The results are pending edits until saved.
void TfmPrediction::ImportSalesCounts()
{
    if (!db())
        return;
    QElapsedTimer timer;
    timer.start();
    WaitCursor wait;
    try {
        const QHash<int, double> sold = SalesCountsOn(*db(), SaleDate->date());
        for (int i = 0; i < m_goods.size(); ++i) {
            const auto it = sold.constFind(m_goods[i].CostNo);
            if (it == sold.cend())
                continue;
            PredGrid1->setCellText(FirstGoodsRow + i, FirstDayCol, forecastText(*it));
            if (!StoreForecastCell(FirstDayCol, FirstGoodsRow + i))
                break;
        }
        showElapsed(timer.elapsed());
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
    }
}

// Has to be called after a step that takes or gives up the lock, as the toolbar does not follow
// m_edits by itself. Saving and cancelling are offered only while the lock is held; without the
// write right the status shows reference mode.
void TfmPrediction::updateEditState()
{
    const bool editing = m_edits && m_edits->locked();
    if (m_canWrite) {
        SetStatusPanelText(5, editing ? QStringLiteral("変更") : QString());
        ShowStatusIcon(0);
    } else {
        SetStatusPanelText(5, QStringLiteral("参照"));
        ShowStatusIcon(1);
    }
    ePost->setEnabled(m_canWrite && editing);
    eCancel->setEnabled(m_canWrite && editing);
}

// Returns true when the cell has been painted here, for the three header rows of the day columns;
// false leaves the cell to the grid.
bool TfmPrediction::drawForecastCell(QPainter &p, const QRect &r, int row, int col)
{
    if (col < FirstDayCol || col >= FirstDayCol + DayCount || row > 2)
        return false;
    const QDate d = columnDate(col);
    if (row == 0) {
        p.fillRect(r, QColor(0x7b, 0x44, 0x80));
        // A missing date counts as Monday and so gets the plain white letter; Saturday is cyan and
        // Sunday red.
        const int dow = d.isValid() ? d.dayOfWeek() : 1;
        p.setPen(dow == 6 ? QColor(Qt::cyan) : dow == 7 ? QColor(Qt::red) : QColor(Qt::white));
        p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignCenter, PredGrid1->columnSpec(col).title);
        return true;
    }
    if (row == 1) {
        // Only the painted text is short: the cell keeps the full date that columnDate parses.
        p.fillRect(r, QColor(0x7b, 0x44, 0x80));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, d.isValid() ? d.toString(QStringLiteral("M/dd")) : QString());
        return true;
    }
    p.fillRect(r, QColor(0xff, 0xe8, 0xff));
    if (const auto it = m_weather.constFind(d); it != m_weather.cend())
        if (*it > 0) {
            // The width is scaled from the height to keep the picture's shape, multiplying before
            // the integer division so that the ratio is not cut first. A row 20 high gives a
            // height of 18.
            const int h = std::max(8, r.height() - 2);
            p.drawImage(QRect(r.left() + 12, r.top() + 1, h * WeatherPictureWidth / WeatherPictureHeight, h), WeatherPicture(*it));
        }
    p.setPen(QColor(0x7b, 0x44, 0x80));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    return true;
}

// ---- the requirement page ------------------------------------------------------------------------

void TfmPrediction::clearRequirement()
{
    // Row 0 is the heading and one blank row remains; cutting to two rows drops older lines before
    // new ones are filled in.
    PredGrid2->setRowCount(2);
    for (int c = 0; c < PredGrid2->colCount(); ++c)
        PredGrid2->setCellText(1, c, QString());
}

void TfmPrediction::CalcOrderQuantities()
{
    m_services.dm.checkSessionAlive();
    if (!db() || m_services.flags.DatabaseOpening)
        return;
    QElapsedTimer timer;
    timer.start();
    // Stays empty after an error, and the method then leaves the previous result on screen.
    std::optional<Requirement> req;
    {
        WaitCursor wait;
        ShowMainGauge(100);
        try {
            req = CalcRequirement(*db(), FoodsDate1->date(), FoodsDate2->date(), [](int done, int total) {
                // 3 of 8 gives 37; a total of 0 would divide by zero, so it shows 0.
                SetMainGaugeProgress(total > 0 ? done * 100 / total : 0);
                return true;
            });
        } catch (const RecipeCycleError &e) {
            QStringList chain;
            for (int n : e.chain())
                chain << QString::number(n);
            ShowWarning(QStringLiteral("原価台帳のレシピが自分自身を含んでいます（%1）。").arg(chain.join(QStringLiteral(" → "))));
        } catch (const std::exception &e) {
            m_services.dm.reportError(e);
        }
        HideMainGauge();
    }
    if (!req)
        return;
    if (req->noForecasts) {
        SetStatusPanelText(1, QString());
        // Clearing the ids as well makes HasOrderQuantities find nothing, so an old result cannot
        // be posted for a period without forecasts.
        clearRequirement();
        PredGrid2->setEnabled(false);
        FitNameColumns();
        ShowWarning(QStringLiteral("販売予測数の入力が必要です。"));
        return;
    }
    const bool byCode = m_services.settings.readInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 0) != 0;
    PredGrid2->setColumnTitle(0, byCode ? QStringLiteral("材料コード") : QStringLiteral("材料ID"));
    clearRequirement();
    // Heading plus lines, but at least one blank row: 5 lines give 6 rows, none gives 2.
    PredGrid2->setRowCount(std::max(2, int(req->lines.size()) + 1));
    for (int i = 0; i < req->lines.size(); ++i) {
        const RequirementLine &l = req->lines[i];
        const int r = i + 1;
        PredGrid2->setCellText(r, 0, byCode ? l.FoodsNo : QString::number(l.FoodsID));
        PredGrid2->setCellText(r, 1, l.FoodsName);
        // Contents are right-aligned in 6 places and the unit left-aligned in 7, so 500 and g line
        // up with 1000 and ml in the fixed-width font.
        PredGrid2->setCellText(r, 2, QStringLiteral("%1 %2").arg(QString::number(l.Contents, 'g', 15), 6).arg(l.Unit, -7));
        PredGrid2->setCellText(r, 3, l.SiireUnit);
        PredGrid2->setCellText(r, 4, quantityText(l.stock));
        PredGrid2->setCellText(r, 5, quantityText(l.ordered));
        PredGrid2->setCellText(r, 6, quantityText(l.onHold));
        PredGrid2->setCellText(r, 7, QString::number(l.required, 'f', 3));
        PredGrid2->setCellText(r, OrderCol, QString::number(l.order));
        // The posting reads the id from here, because the first column may show FoodsNo instead.
        PredGrid2->setCellText(r, FoodsIdCol, QString::number(l.FoodsID));
    }
    FitNameColumns();
    PredGrid2->setEnabled(true);
    PredGrid2->setCurrentCell(1, OrderCol);
    PredGrid2->setFocus();
    SetStatusPanelText(1, QString::number(req->lines.size()) + QStringLiteral(" Rows"));
    showElapsed(timer.elapsed());
    if (!req->zeroContentFoods.isEmpty())
        ShowWarning(QStringLiteral("内容量が0の材料は発注数を算出できません：") + req->zeroContentFoods.join(QStringLiteral("、")));
}

// Uses the same test as the loop in Action2Execute that collects the orders; change both together.
// A blank row has no id, reads as 0 and is skipped.
bool TfmPrediction::HasOrderQuantities() const
{
    for (int r = 1; r < PredGrid2->rowCount(); ++r)
        if (PredGrid2->cellText(r, FoodsIdCol).toInt() > 0 && OrderOfText(PredGrid2->cellText(r, OrderCol)))
            return true;
    return false;
}

// The checks made here come before the supplier dialog, so the user is not asked to choose
// suppliers when there is nothing to post or the date is refused.
void TfmPrediction::Action2Execute()
{
    m_services.dm.checkSessionAlive();
    if (!db() || m_services.flags.DatabaseOpening || !CheckWriteRight(*db()))
        return;
    if (!PredGrid2->commitEditor())
        return;
    QDate orderDate = FoodsDate1->date();
    try {
        // A separate copy goes to the check and on to the message, so orderDate still holds the
        // start of the period when the dialog is opened with it.
        QDate cleared = orderDate;
        if (IsInDeletedPeriod(*db(), cleared)) {
            ShowWarning(ClearedPeriodRefusal(cleared, u"\n"));
            return;
        }
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
        return;
    }
    if (!HasOrderQuantities()) {
        ShowWarning(QStringLiteral("仕入伝票に転記する発注材料はありません。"));
        return;
    }
    QList<TfmSuppselect::SupplierEntry> suppliers;
    try {
        DbQuery q(*db(), QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY SupplierNo COLLATE ja, ID"));
        q.exec();
        while (q.next())
            suppliers << TfmSuppselect::SupplierEntry{q.int64(0), q.text(1)};
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
        return;
    }
    TfmSuppselect dialog(suppliers, orderDate, this);
    if (runDialog(dialog) != QDialog::Accepted)
        return;

    OrderPostingRun run;
    run.orderDate = dialog.orderDate();
    run.from = FoodsDate1->date();
    run.to = FoodsDate2->date();
    run.newOp = m_services.settings.readInteger(SiireSlip, QStringLiteral("NewOp"), 2);
    run.suppliers = dialog.tickedSuppliers();
    // The grid as it stands is the source, so quantities changed by hand are posted in place of
    // the calculated ones. A row whose quantity text gives no value is left out.
    for (int r = 1; r < PredGrid2->rowCount(); ++r) {
        const int foodsId = PredGrid2->cellText(r, FoodsIdCol).toInt();
        if (const std::optional<double> q = OrderOfText(PredGrid2->cellText(r, OrderCol)); foodsId > 0 && q)
            run.orders << FoodOrder{foodsId, *q};
    }
    QElapsedTimer timer;
    timer.start();
    OrderPostingResult result;
    {
        WaitCursor wait;
        // One step per supplier, with at least 1 so that the gauge does not get an empty range
        // when none is ticked.
        ShowMainGauge(std::max<int>(1, int(run.suppliers.size())));
        result = PostOrderSlips(*db(), run, [](int done, int) { SetMainGaugeProgress(done); });
        HideMainGauge();
    }
    showElapsed(timer.elapsed());
    // A run stopped by the stock-take question or an error has said why; it adds nothing unless
    // slips were posted before it stopped.
    if (result.posted > 0)
        ShowInformation(QString::number(result.posted) + QStringLiteral(" 件 仕入伝票に転記しました。"));
    else if (!result.stopped)
        ShowWarning(QStringLiteral("指定された仕入先の発注材料はありませでした。"));
}

// ---- layout and closing --------------------------------------------------------------------------

void TfmPrediction::FitNameColumns()
{
    // The fixed columns stand beside the viewport: the client width is both together.
    int client = PredGrid1->viewport()->width();
    for (int c = 0; c < PredGrid1->fixedCols(); ++c)
        client += std::max(0, PredGrid1->colWidth(c));
    // The name column takes what 651 pixels for the rest leave over: 1000 gives 349, while 700
    // would give 49 and is held at 120.
    PredGrid1->setColWidth(2, std::max(120, client - 651));
    PredGrid2->setColWidth(1, std::max(120, PredGrid2->viewport()->width() - 629));
}

void TfmPrediction::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitNameColumns();
}

bool TfmPrediction::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && (watched == PredGrid1 || watched == PredGrid2))
        FitNameColumns();
    return QWidget::eventFilter(watched, event);
}

void TfmPrediction::showElapsed(qint64 ms)
{
    if (m_services.flags.ShowElapsedTime)
        SetMainStatusText(QString::number(double(ms) / 1000.0));
}

void TfmPrediction::closeEvent(QCloseEvent *event)
{
    // Refusing the event keeps the window and its edits. The status texts are reset only once
    // closing is certain, as updateEditState and the loads wrote to them.
    if (!ConfirmPendingEdits()) {
        event->ignore();
        return;
    }
    ResetMainStatus();
    event->accept();
}
