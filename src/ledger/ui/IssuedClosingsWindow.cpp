/*
 * Shows the issued closings of one partner side as a list, opens the current one with its totals
 * and lines, and lets the user set marks on closings, print, or cancel closings. Everything turns
 * on the grid's current row: its ID feeds the detail page, the marks and the cancel, and a change
 * of row refills the detail page. Marks are held in m_marks over the stored Flag column; they are
 * changed only after a lock is taken, and stay pending until they are saved or dropped. Actions
 * that would reload or leave the list first go through ConfirmSavePending and stop when it answers
 * false; the option dialog reloads without it.
 */
#include "ledger/ui/IssuedClosingsWindow.h"

#include "common/EnvOption.h"
#include "common/FixedLists.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/NumberPicture.h"
#include "common/Periods.h"
#include "common/TextFormat.h"
#include "data/DataModule.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/WriteRights.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/GlyphIcon.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by both directions of a jump: a slip this window cannot open, and a closing another
// window asks for that is not in the list.
const QString NotFound = QStringLiteral("目的のページは見つかりませんでした。");

QFont gridFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    return f;
}

// Amounts travel as Currency and become double only here, for display; no result of this function
// goes back into a calculation.
QString picture(Currency value, const QString &mask)
{
    return FormatFloatPicture(value.toDouble(), mask);
}

// The flags leave out ItemIsEditable, so a cell can be selected but not typed into. The caller
// passes ownership of the item on to the table with setItem.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Order matters: buildWindow creates the widgets that fillPartners, LoadList and updateEditState
// work on, and m_canWrite must be known before updateEditState decides which buttons to enable. A
// failed rights check is reported and the window still opens.
IssuedClosingsWindow::IssuedClosingsWindow(Services &services, Db &db, const ClosingRunSide &side,
                                           IssuedClosingsTexts texts, QWidget *parent)
    : TChildWindow(parent), m_services(services), m_db(db), m_side(side), m_texts(std::move(texts)), m_marks(db, side)
{
    setWindowTitle(m_texts.caption);
    buildWindow();
    try {
        m_canWrite = CanModifyCardtbl(m_db);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // The partner box is filled before the list loads but ends up with no selection, and the
    // all-partners box starts ticked, so the first list is unfiltered.
    fillPartners();
    LoadList();
    updateEditState();
    setObjectName(m_texts.objectName);
    // The two reports are registered under this window. The lambdas run when a print job runs, so
    // they use the filter and current row of that moment, not those of construction.
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        reports.attach(this, m_texts.windowClass, m_texts.listRoutine,
                       [this](const ReportJob &job) { return PrintList(job.canvas, job.settings); });
        reports.attach(this, m_texts.windowClass, m_texts.detailRoutine,
                       [this](const ReportJob &job) { return PrintDetail(job.canvas, job.settings); });
    }
}

IssuedClosingsWindow::~IssuedClosingsWindow() = default;

// Hands over the period start and partner filter instead of grid rows, so the list report covers
// the same selection of closings by its own means.
bool IssuedClosingsWindow::PrintList(TPrevX &canvas, const PrintSettings &settings)
{
    return m_texts.printList(m_db, canvas, settings, m_services.dm.foundInfo(), listStart(), partnerFilter(),
                             QDate::currentDate());
}

// Prints the closing of the current row; with no current row it answers false and nothing is
// drawn.
bool IssuedClosingsWindow::PrintDetail(TPrevX &canvas, const PrintSettings &settings)
{
    const qint64 id = currentId();
    if (id <= 0)
        return false;
    return m_texts.printDetail(m_db, canvas, settings, m_services.dm.foundInfo(), id);
}

// Builds the toolbar, filter row, list page and detail page in that order and connects the signals
// at the end. It loads no data; the constructor does that afterwards.
void IssuedClosingsWindow::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The object name given here equals the member name. The action belongs to the window, and the
    // tool button Qt makes for it can be fetched later with widgetForAction.
    const auto action = [this](const char *name, const QString &caption, const QString &glyph) {
        auto *a = new QAction(QIcon(GlyphPixmap(24, glyph, QColor(0x15, 0x65, 0xc0), 4)), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        ToolBar1->addAction(a);
        return a;
    };
    ePost = action("ePost", QStringLiteral("保存"), QStringLiteral("保"));
    eCancel = action("eCancel", QStringLiteral("ｷｬﾝｾﾙ"), QStringLiteral("取"));
    ToolBar1->addSeparator();
    eFirst = action("eFirst", QStringLiteral("最初のレコード"), QString());
    ePrior = action("ePrior", QStringLiteral("前のレコード"), QString());
    eNext = action("eNext", QStringLiteral("次のレコード"), QString());
    eLast = action("eLast", QStringLiteral("最後のレコード"), QString());
    eFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    ePrior->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    eNext->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    eLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    ToolBar1->addSeparator();
    eZoom = action("eZoom", QStringLiteral("ズーム"), QStringLiteral("拡"));
    eRefresh = action("eRefresh", QStringLiteral("更新"), QStringLiteral("更"));
    eOption = action("eOption", QStringLiteral("オプション"), QStringLiteral("設"));
    ePrint = action("ePrint", QStringLiteral("印刷"), QStringLiteral("印"));
    eHelp = action("eHelp", QStringLiteral("ヘルプ"), QStringLiteral("？"));
    eExit = action("eExit", QStringLiteral("閉じる"), QStringLiteral("閉"));
    // These numbers are the tags moveTo switches on; one shared handler serves the four buttons,
    // so a tag changed here must change there too.
    eFirst->setData(1);
    ePrior->setData(2);
    eNext->setData(3);
    eLast->setData(4);
    // The navigation buttons show their pictures only.
    for (QAction *a : {eFirst, ePrior, eNext, eLast}) {
        a->setToolTip(a->text());
        if (auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Options and help depend on services that may be absent; their buttons are hidden then, and
    // the handlers test again before using the service.
    eOption->setVisible(m_services.registry && m_services.registry->has(QStringLiteral("TfmEnvOption")));
    eHelp->setVisible(bool(m_services.openHelp));
    root->addWidget(ToolBar1);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel1"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 4, 6, 4);
    auto *caption = new QLabel(m_texts.partnerCaption, top);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    topRow->addWidget(caption);
    DBLookupComboBox1 = new QComboBox(top);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(260);
    DBLookupComboBox1->setMaxVisibleItems(30);
    topRow->addWidget(DBLookupComboBox1);
    // Stands in for the partner box on the detail page, showing the name of the current closing's
    // partner. pageChanged shows one and hides the other.
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(260);
    Edit1->hide();
    topRow->addWidget(Edit1);
    CheckBox1 = new QCheckBox(m_texts.allPartners, top);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Ticked means no partner filter, see ChosenClosingPartner. No handler is connected yet, so
    // this starts no load.
    CheckBox1->setChecked(true);
    topRow->addWidget(CheckBox1);
    topRow->addStretch();
    root->addWidget(top);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("一覧表"));
    PageControl1->addTab(TabSheet2, QStringLiteral("明細表"));
    root->addWidget(PageControl1, 1);

    // The list page.
    auto *listLayout = new QVBoxLayout(TabSheet1);
    listLayout->setContentsMargins(2, 2, 2, 2);
    DBGridEx1 = new DataGrid(TabSheet1);
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    DBGridEx1->setFont(gridFont());
    DBGridEx1->setTitleFont(gridFont());
    // value() gives an empty string for an index beyond the list, so a short title list leaves
    // blank headings instead of failing.
    const QStringList &t = m_texts.listTitles;
    const QString money = QStringLiteral("#,###");
    std::vector<DataColumn> columns{
        DataColumn(QStringLiteral("SimeDate"), t.value(0), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("SihaDate"), t.value(1), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("PartnerName"), t.value(2), 323),
        DataColumn(QStringLiteral("ZenClaim"), t.value(3), 80, FieldKind::Money).masked(money),
        DataColumn(QStringLiteral("Payments"), t.value(4), 80, FieldKind::Money).masked(money),
        DataColumn(QStringLiteral("ConPrice"), t.value(5), 80, FieldKind::Money).masked(money),
        DataColumn(QStringLiteral("ConTax"), t.value(6), 80, FieldKind::Money).masked(money),
        DataColumn(QStringLiteral("ConClaim"), t.value(7), 80, FieldKind::Money).masked(money),
        DataColumn(QStringLiteral("ShownMark"), t.value(8), 40, FieldKind::Boolean).calculated([this](const DataGrid &g, int row) {
            // Calculated from the stored Flag together with the mark held for this ID, so a
            // toggled mark shows before it is saved.
            return QVariant(m_marks.shown(DbValue::toInt64(g.value(row, QStringLiteral("ID"))),
                                          DbValue::toBool(g.value(row, QStringLiteral("Flag")))));
        }),
    };
    DBGridEx1->setColumns(columns);
    // Answering false leaves the cell to the grid's normal drawing; true means the mark cell has
    // been painted completely by drawMarkCell.
    DBGridEx1->setDrawCellHandler([this](QPainter &painter, const QRect &rect, int row, int col, const QVariant &, bool) {
        if (col != MarkColumn)
            return false;
        drawMarkCell(painter, rect, row);
        return true;
    });
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // has to sit there to see clicks on mark cells.
    DBGridEx1->viewport()->installEventFilter(this);
    // With this policy Qt builds the context menu from the actions added to the grid, so adding
    // eUndo below is all the right-click menu needs.
    DBGridEx1->setContextMenuPolicy(Qt::ActionsContextMenu);
    eUndo = new QAction(m_texts.undoCaption, this);
    eUndo->setObjectName(QStringLiteral("eUndo"));
    DBGridEx1->addAction(eUndo);
    listLayout->addWidget(DBGridEx1);

    // The detail page.
    auto *detail = new QVBoxLayout(TabSheet2);
    detail->setContentsMargins(4, 4, 4, 4);
    Label4 = new QLabel(TabSheet2);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont heading = Label4->font();
    heading.setPointSize(12);
    heading.setBold(true);
    Label4->setFont(heading);
    detail->addWidget(Label4);
    // Row 0 holds the captions set here; row 1 holds the amounts, which ShowDetail replaces for
    // each closing. The seven captions must stay in the order of the totals array there.
    MOStringGrid1 = new QTableWidget(2, 7, TabSheet2);
    MOStringGrid1->setObjectName(QStringLiteral("MOStringGrid1"));
    MOStringGrid1->setFont(gridFont());
    MOStringGrid1->horizontalHeader()->hide();
    MOStringGrid1->verticalHeader()->hide();
    MOStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MOStringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < 7; ++c) {
        MOStringGrid1->setColumnWidth(c, 90);
        auto *caption = cell(m_texts.totalTitles.value(c), Qt::AlignCenter);
        caption->setBackground(QColor(0x40, 0x79, 0x37));
        caption->setForeground(Qt::white);
        MOStringGrid1->setItem(0, c, caption);
    }
    MOStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MOStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two rows of 22 pixels plus 4 for the frame make 48, so both rows fit without the scroll bars
    // switched off above.
    MOStringGrid1->setFixedHeight(2 * 22 + 4);
    MOStringGrid1->verticalHeader()->setDefaultSectionSize(22);
    detail->addWidget(MOStringGrid1);
    // Ten visible columns and a hidden eleventh with the slip's ID. It starts with one row, and
    // ShowDetail keeps at least one so the grid does not collapse to its header.
    SubDetlGrid = new QTableWidget(1, 11, TabSheet2);
    SubDetlGrid->setObjectName(QStringLiteral("SubDetlGrid"));
    SubDetlGrid->setFont(gridFont());
    SubDetlGrid->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("日付"), QStringLiteral("伝票"),
                                            QStringLiteral("伝票番号"), m_texts.nameTitle, QStringLiteral("数量"),
                                            QStringLiteral("単位"), QStringLiteral("単価"), QStringLiteral("金額"),
                                            QStringLiteral("残高"), QStringLiteral("CardID")});
    SubDetlGrid->verticalHeader()->hide();
    SubDetlGrid->verticalHeader()->setDefaultSectionSize(19);
    SubDetlGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SubDetlGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    SubDetlGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // One width per visible column, 0 to 9. Column 4, here 332, is the one AdjustColumnWidths
    // stretches.
    static const int widths[] = {30, 80, 40, 80, 332, 80, 30, 80, 80, 90};
    for (int c = 0; c < 10; ++c)
        SubDetlGrid->setColumnWidth(c, widths[c]);
    SubDetlGrid->setColumnHidden(CardIdColumn, true);
    detail->addWidget(SubDetlGrid, 1);

    // Connected last, so signals raised during the build, such as the first tab becoming current,
    // reach no handler.
    connect(ePost, &QAction::triggered, this, &IssuedClosingsWindow::ePostExecute);
    connect(eCancel, &QAction::triggered, this, &IssuedClosingsWindow::eCancelExecute);
    for (QAction *a : {eFirst, ePrior, eNext, eLast})
        connect(a, &QAction::triggered, this, [this, a] { moveTo(a->data().toInt()); });
    connect(eZoom, &QAction::triggered, this, &IssuedClosingsWindow::eZoomExecute);
    connect(eRefresh, &QAction::triggered, this, &IssuedClosingsWindow::eRefreshExecute);
    connect(eOption, &QAction::triggered, this, &IssuedClosingsWindow::eOptionExecute);
    connect(ePrint, &QAction::triggered, this, &IssuedClosingsWindow::ePrintExecute);
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(m_texts.helpContext);
    });
    connect(eExit, &QAction::triggered, this, &IssuedClosingsWindow::eExitExecute);
    connect(eUndo, &QAction::triggered, this, [this] { UndoClosings(); });
    // activated is sent for a choice by the user, not for setCurrentIndex, so code can reset the
    // box without starting a reload. The same holds for clicked and setChecked on the check box
    // below.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { partnerPicked(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool) { allPartnersClicked(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, &IssuedClosingsWindow::pageChanged);
    connect(DBGridEx1, &DataGrid::doubleClicked, this, [this] { showDetailPage(); });
    // The single link between list and detail: however the current record moves, the detail page
    // and the navigation buttons follow.
    connect(DBGridEx1, &DataGrid::currentRecordChanged, this, [this](int) {
        ShowDetail();
        UpdateNavigation();
    });
    resize(960, 600);
}

// Table and column names cannot be bound as parameters, so they are put into the text from the
// side's description. The ID as last sort key keeps partners with equal numbers in a fixed order.
// Each entry carries the partner's ID as its data, which ChosenClosingPartner reads back.
void FillClosingPartners(QComboBox *box, Db &db, const ClosingRunSide &side)
{
    box->clear();
    try {
        DbQuery q(db, QStringLiteral("SELECT ID, %1 FROM %2 ORDER BY %3 COLLATE ja, ID")
                          .arg(side.partnerNameColumn, side.partnerTable, PartnerNoColumn(side)));
        q.exec();
        while (q.next())
            box->addItem(q.text(1), q.int64(0));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // Qt selects the first entry added to an empty box; this undoes that, so no partner counts as
    // chosen. It also runs after a failed query.
    box->setCurrentIndex(-1);
}

// Gives 0 for no filter, both when the all box is ticked and when nothing is selected; otherwise
// the partner ID stored with the entry. Callers test for greater than 0.
qint64 ChosenClosingPartner(const QCheckBox *all, const QComboBox *box)
{
    if (all->isChecked() || box->currentIndex() < 0)
        return 0;
    return box->currentData().toLongLong();
}

void IssuedClosingsWindow::fillPartners()
{
    FillClosingPartners(DBLookupComboBox1, m_db, m_side);
}

qint64 IssuedClosingsWindow::partnerFilter() const
{
    return ChosenClosingPartner(CheckBox1, DBLookupComboBox1);
}

// --- The list ------------------------------------------------------------------------------------

void IssuedClosingsWindow::LoadList()
{
    Tdm &dm = m_services.dm;
    // A load started while the busy flag is held, for instance from events handled during another
    // load, returns here without touching the list.
    BusyGuard busy(dm.flags);
    if (!busy.acquired())
        return;
    PageControl1->setEnabled(false);
    QElapsedTimer timer;
    timer.start();
    ShowMainGauge(100);
    // The option is an index into PeriodChoiceNames. A value outside the table falls back to 0,
    // which keeps both the period lookup and the name shown below within range.
    int choice = ReadEnvOptions(m_services.settings).oBetween;
    if (choice < 0 || choice >= int(PeriodChoiceNames.size()))
        choice = 0;
    // Kept in the member because later re-reads, after a refresh or when the lock finds changed
    // data, use the same start without reading the option again.
    m_listStart = GetPeriodStartDate(choice, dm.foundInfo().StartMonth);
    if (!m_listStart.isValid())
        m_listStart = QDate(1900, 1, 1); // the whole period: every closing date lies after it
    OpenList(m_listStart);
    AdjustColumnWidths();
    UpdateNavigation();
    m_periodText = PeriodChoiceNames[size_t(choice)].toString() + QStringLiteral(" のデータを表示対象としています。");
    setStatusText(m_periodText);
    // Milliseconds shown as seconds: 1234 becomes 1.234. The timer started before the option was
    // read, so it covers query, grid fill and detail.
    if (dm.flags.ShowElapsedTime)
        SetMainStatusText(QString::number(double(timer.elapsed()) / 1000));
    HideMainGauge();
    PageControl1->setEnabled(true);
}

// Reads the list from the given date and selects its last row. If the query fails the grid is
// closed, so no rows of an earlier filter stay under the new one.
void IssuedClosingsWindow::OpenList(const QDate &start)
{
    try {
        const qint64 partner = partnerFilter();
        // The same test, partner > 0, decides whether the SQL has a second parameter and whether
        // one is bound; the two must stay in step.
        DbQuery q(m_db, ClosingListSql(m_side, partner > 0), false);
        q.bind(0, start);
        if (partner > 0)
            q.bind(1, partner);
        // m_marks is told of the read just before the rows are fetched. UndoClosings keeps the
        // same order when it refreshes the grid.
        m_marks.noteListRead();
        DBGridEx1->open(q);
        // With 10 records this selects index 9; with none it passes -1, which means no current
        // row.
        DBGridEx1->setCurrentRecord(DBGridEx1->recordCount() - 1);
    } catch (const std::exception &e) {
        DBGridEx1->close();
        ReportDbError(e);
    }
    // Called on success and on failure, because the detail page must follow even when no change of
    // record was signalled.
    ShowDetail();
}

// 0 stands for no current row. Callers treat values of 0 or less as nothing to act on, which
// spares them a separate test of the grid.
qint64 IssuedClosingsWindow::currentId() const
{
    return DBGridEx1->currentRecord() < 0 ? 0 : DbValue::toInt64(DBGridEx1->currentValue(QStringLiteral("ID")));
}

bool IssuedClosingsWindow::currentShownMark() const
{
    return m_marks.shown(currentId(), DbValue::toBool(DBGridEx1->currentValue(QStringLiteral("Flag"))));
}

// Empties the line grid and the totals row before anything is loaded, so an early return or a
// failed query leaves no amounts of the previous closing behind.
void IssuedClosingsWindow::ShowDetail()
{
    const qint64 id = currentId();
    SubDetlGrid->clearContents();
    for (int c = 0; c < 7; ++c)
        MOStringGrid1->setItem(1, c, cell(QString(), Qt::AlignRight | Qt::AlignVCenter));
    if (id <= 0) {
        Label4->clear();
        Edit1->clear();
        // clearContents has removed the items, so the row left here is blank and its items are
        // null; eZoomExecute relies on testing for that.
        SubDetlGrid->setRowCount(1);
        return;
    }
    try {
        const std::optional<IssuedClosing> closing = LoadClosing(m_db, m_side, id);
        if (!closing) {
            SubDetlGrid->setRowCount(1);
            return;
        }
        Edit1->setText(closing->partnerName);
        Label4->setText(closing->SimeDate.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("締切分"));
        // Must match the order of the seven captions in totalTitles, since both are placed by
        // column index.
        const Currency totals[] = {closing->ZenClaim, closing->payments, closing->Kurikosi, closing->ConPrice,
                                   closing->ConTax,   closing->ConTotal, closing->ConClaim};
        for (int c = 0; c < 7; ++c)
            MOStringGrid1->setItem(1, c, cell(picture(totals[c], QStringLiteral("#,##0")), Qt::AlignRight | Qt::AlignVCenter));
        // RunningBalance turns the closing and its lines into display rows, deciding for each
        // whether date, amount and balance appear. The grid may therefore show rows that are not
        // slips.
        const QList<ClosingDetailRow> rows = RunningBalance(m_side, *closing, LoadClosingLines(m_db, m_side, id));
        SubDetlGrid->setRowCount(std::max<int>(1, int(rows.size())));
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        for (int r = 0; r < rows.size(); ++r) {
            const ClosingDetailRow &row = rows[r];
            const ClosingRunLine &l = row.line;
            SubDetlGrid->setItem(r, 0, cell(QString::number(r + 1), Qt::AlignCenter));
            // The date is left blank where the row says so; the same is done for the amount in
            // column 8 and for a missing balance in column 9.
            SubDetlGrid->setItem(r, 1, cell(row.showDate ? l.date.toString(QStringLiteral("yyyy/MM/dd")) : QString(), Qt::AlignCenter));
            SubDetlGrid->setItem(r, 2, cell(row.kind, Qt::AlignCenter));
            SubDetlGrid->setItem(r, 3, cell(FormatFloatPicture(double(l.cardNo), u"###"), right));
            SubDetlGrid->setItem(r, 4, cell(l.name));
            SubDetlGrid->setItem(r, 5, cell(FormatFloatPicture(l.number, m_texts.numberMask), right));
            SubDetlGrid->setItem(r, 6, cell(l.unit, Qt::AlignCenter));
            SubDetlGrid->setItem(r, 7, cell(picture(l.price, QStringLiteral("#,###")), right));
            SubDetlGrid->setItem(r, 8, cell(row.showAmount ? picture(l.subTotal, QStringLiteral("#,###")) : QString(), right));
            SubDetlGrid->setItem(r, 9, cell(row.balance ? picture(*row.balance, QStringLiteral("#,##0")) : QString(), right));
            // Hidden from the user. eZoomExecute takes the slip's ID from here and its kind from
            // column 2.
            SubDetlGrid->setItem(r, CardIdColumn, cell(QString::number(l.cardId)));
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    AdjustColumnWidths();
}

// Sets the buttons and the position text from the current row. With 5 records and row 0, first and
// prior are off, next and last on, and the position passed on is 1 of 5. A closed or empty list
// turns the four buttons off and clears the text.
void IssuedClosingsWindow::UpdateNavigation()
{
    const int count = DBGridEx1->recordCount();
    const int row = DBGridEx1->currentRecord();
    if (!DBGridEx1->isOpen() || count == 0) {
        for (QAction *a : {eFirst, ePrior, eNext, eLast})
            a->setEnabled(false);
        SetStatusPanelText(1, QString());
        return;
    }
    const bool first = row <= 0;
    const bool last = row >= count - 1;
    eFirst->setEnabled(!first);
    ePrior->setEnabled(!first);
    eNext->setEnabled(!last);
    eLast->setEnabled(!last);
    SetStatusPanelText(1, RecordPositionText(row + 1, count, count));
}

// 932 is the viewport width at which the base widths apply; the difference goes to the name
// column. A viewport of 1132 gives 323 + 200 = 523 in the list; one of 600 would give -9, so the
// floor of 80 takes over. The detail grid is reckoned the same way from 332.
void IssuedClosingsWindow::AdjustColumnWidths()
{
    const int listExtra = DBGridEx1->viewport()->width() - 932;
    DBGridEx1->setColWidth(2, std::max(80, 323 + listExtra));
    const int detailExtra = SubDetlGrid->viewport()->width() - 932;
    SubDetlGrid->setColumnWidth(4, std::max(80, 332 + detailExtra));
}

// Next and prior are held inside the list: on row 4 of 5, next gives min(4, 5) = 4 and the row
// stays. In an empty list next and last give -1, no row.
void IssuedClosingsWindow::moveTo(int tag)
{
    const int count = DBGridEx1->recordCount();
    const int row = DBGridEx1->currentRecord();
    switch (tag) {
    case 1: DBGridEx1->setCurrentRecord(0); break;
    case 2: DBGridEx1->setCurrentRecord(std::max(0, row - 1)); break;
    case 3: DBGridEx1->setCurrentRecord(std::min(count - 1, row + 1)); break;
    case 4: DBGridEx1->setCurrentRecord(count - 1); break;
    default: break;
    }
    UpdateNavigation();
}

// --- Marks ---------------------------------------------------------------------------------------

void IssuedClosingsWindow::drawMarkCell(QPainter &painter, const QRect &rect, int row)
{
    // The white fill covers the whole cell, so a mark cell looks the same whether or not its row
    // is selected.
    painter.fillRect(rect, Qt::white);
    // Centres a box of 12 pixels: a cell 40 wide starting at 100 puts its left edge at 100 + 20 -
    // 6 = 114.
    const int l = rect.left() + rect.width() / 2 - 6;
    const int t = rect.top() + rect.height() / 2 - 6;
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(l, t, 12, 12);
    const bool on = m_marks.shown(DbValue::toInt64(DBGridEx1->value(row, QStringLiteral("ID"))),
                                  DbValue::toBool(DBGridEx1->value(row, QStringLiteral("Flag"))));
    if (!on)
        return;
    painter.setPen(QPen(Qt::red, 1));
    // The tick is two strokes drawn three times, one pixel lower each time, which gives it its
    // thickness.
    for (int k = 0; k < 3; ++k) {
        const QPoint a(l + 2, t + 5 + k), b(l + 4, t + 7 + k), c(l + 10, t + 1 + k);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
    }
}

// Looks at the release without consuming it: the event goes on to the base class, so the grid's
// own selection still works. A click beside the rows has no valid index and is ignored.
bool IssuedClosingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEx1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex i = DBGridEx1->indexAt(mouse->position().toPoint());
        if (i.isValid())
            markCellReleased(i.row(), i.column(), mouse->button());
    }
    return TChildWindow::eventFilter(watched, event);
}

void IssuedClosingsWindow::markCellReleased(int row, int col, Qt::MouseButton button)
{
    // Only a left click on a mark cell of a listed closing toggles its mark: the title, other
    // columns and the context-menu button leave it alone.
    if (col != MarkColumn || button != Qt::LeftButton || row < 0 || row >= DBGridEx1->recordCount())
        return;
    // LockMarks and ToggleMark work on the current row, not on a row number, so the clicked row
    // has to become current first.
    if (DBGridEx1->currentRecord() != row)
        DBGridEx1->setCurrentRecord(row);
    if (!CheckWriteRight(m_db))
        return;
    // The toggle depends on the lock. If the lock finds changed data, the list is read again and
    // this click is dropped; the user clicks again on the fresh row.
    if (currentId() > 0 && LockMarks())
        ToggleMark();
}

// Takes the lock on the marks for this window. True means the caller may change data; false means
// it must stop, even where the list has been reloaded here.
bool IssuedClosingsWindow::LockMarks()
{
    m_rememberedRow = DBGridEx1->currentRecord();
    try {
        switch (m_marks.lock()) {
        case ClosingMarks::LockResult::Taken:
            updateEditState();
            return true;
        // The rows on screen are out of date. OpenList would leave the last row selected, so the
        // closing is looked up again by ID; false keeps the caller from acting on what it read
        // before.
        case ClosingMarks::LockResult::Changed: {
            const qint64 id = currentId();
            OpenList(m_listStart);
            if (id > 0)
                DBGridEx1->locate(QStringLiteral("ID"), id);
            UpdateNavigation();
            return false;
        }
        case ClosingMarks::LockResult::Busy:
        case ClosingMarks::LockResult::NoRow:
            return false;
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    return false;
}

// Changes the mark in m_marks, starting from the row's stored Flag, and leaves it pending for
// SaveMarks or CancelEdits. The caller must hold the lock.
bool IssuedClosingsWindow::ToggleMark()
{
    const qint64 id = currentId();
    if (id <= 0)
        return false;
    m_marks.toggle(id, DbValue::toBool(DBGridEx1->currentValue(QStringLiteral("Flag"))));
    m_rememberedRow = DBGridEx1->currentRecord();
    // The grid's records have not changed, so nothing else would prompt it to redraw the mark.
    DBGridEx1->viewport()->update();
    updateEditState();
    return true;
}

// Answers whether the marks were stored. A failure of the refresh afterwards is reported but still
// counts as saved. The grid is disabled meanwhile, so no further click can toggle a mark.
bool IssuedClosingsWindow::SaveMarks()
{
    ShowMainGauge(100);
    DBGridEx1->setEnabled(false);
    bool saved = false;
    try {
        m_marks.save();
        saved = true;
    } catch (const std::exception &e) {
        // Nothing was stored; the marks stay pending under the lock.
        ReportDbError(e);
    }
    if (saved) {
        const int row = m_rememberedRow >= 0 ? m_rememberedRow : DBGridEx1->currentRecord();
        try {
            // Reads the stored Flag values again, since the marks just saved are now part of the
            // data.
            DBGridEx1->refresh();
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
        // The list may have become shorter: remembered row 9 with 8 records left gives min(9, 7) =
        // 7.
        DBGridEx1->setCurrentRecord(std::min(row, DBGridEx1->recordCount() - 1));
    }
    DBGridEx1->setEnabled(true);
    DBGridEx1->viewport()->update();
    HideMainGauge();
    updateEditState();
    return saved;
}

// Drops the pending marks, gives up the lock and returns to the row remembered at the last lock,
// toggle or print, held within the list.
void IssuedClosingsWindow::CancelEdits()
{
    m_marks.cancel();
    if (m_rememberedRow >= 0)
        DBGridEx1->setCurrentRecord(std::min(m_rememberedRow, DBGridEx1->recordCount() - 1));
    DBGridEx1->viewport()->update();
    updateEditState();
}

// True means the caller may go on, whether the marks were saved, dropped or absent. False comes
// only from a failed save, and then the marks are still pending and the caller must not reload or
// close.
bool IssuedClosingsWindow::ConfirmSavePending()
{
    Tdm &dm = m_services.dm;
    // With the server gone nothing could be saved, so the question is skipped and closing the
    // window is not held up.
    if (dm.flags.ServerLost)
        return true;
    dm.checkSessionAlive();
    if (!m_marks.hasPending()) {
        // A lock without pending marks protects nothing, so it is given up without a question.
        if (m_marks.locked())
            CancelEdits();
        return true;
    }
    // The question concerns this window, which may lie behind others when the whole program is
    // closing.
    BringChildForward(this);
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return SaveMarks();
    CancelEdits();
    return true;
}

// Post and cancel follow the lock, not the presence of pending marks, so they are enabled from the
// moment the lock is taken. Without write rights both stay off and the status panel shows the
// read-only word.
void IssuedClosingsWindow::updateEditState()
{
    const bool editing = m_marks.locked();
    if (m_canWrite) {
        SetStatusPanelText(5, editing ? QStringLiteral("変更") : QString());
        ePost->setEnabled(editing);
        eCancel->setEnabled(editing);
        ShowStatusIcon(0);
    } else {
        SetStatusPanelText(5, QStringLiteral("参照"));
        ePost->setEnabled(false);
        eCancel->setEnabled(false);
        ShowStatusIcon(1);
    }
}

// --- Cancelling closings -------------------------------------------------------------------------

bool IssuedClosingsWindow::UndoClosings()
{
    // Runs in a fixed order: rights, pending marks, plan, question, lock, closing of other
    // windows, cancel, re-read. Each step before the cancel can end it with false and no closing
    // removed.
    m_services.dm.checkSessionAlive();
    if (!CheckWriteRight(m_db))
        return false;
    const qint64 id = currentId();
    if (id <= 0)
        return false;
    // Marks still pending are settled first, so that the question below is the only one left.
    if (m_marks.hasPending() && !ConfirmSavePending())
        return false;
    // Worked out without the lock, so other seats are not held up while the question is open. An
    // empty plan means there is nothing to cancel.
    std::optional<CancelPlan> plan;
    try {
        plan = PlanCancel(m_db, m_side, id);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
    if (!plan)
        return false;
    // The count comes from the plan, as cancelling one closing can take others with it. If some of
    // them carry marks, a second line gives their number.
    QString question = m_texts.cancelQuestion.arg(plan->ids.size());
    if (plan->marked > 0)
        question += u'\n' + m_texts.markedWarning.arg(plan->marked);
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) != MsgAnswer::Yes)
        return false;
    // Taken after the answer. If the data changed while the question was open, the list is read
    // again and the user has to start over with what is now shown.
    if (!LockMarks())
        return false;
    // The slip and closing windows of this seat go first: they may hold slips the closings cover.
    // One that stays open (its own question answered so) stops the cancel.
    if (m_services.closeChild) {
        for (const QString &window : std::as_const(m_texts.closeOnCancel)) {
            if (!m_services.closeChild(window)) {
                // Gives back the lock taken just above, so an abandoned cancel does not block
                // others. With marks pending the lock must stay, or they could not be saved.
                if (!m_marks.hasPending())
                    m_marks.cancel();
                updateEditState();
                return false;
            }
        }
    }
    // Remembered before closings disappear, to select a neighbouring row afterwards.
    const int row = DBGridEx1->currentRecord();
    bool cancelled = false;
    try {
        int removed = 0;
        switch (CancelClosings(m_db, m_marks, id, &removed)) {
        case CancelResult::Cancelled:
            cancelled = true;
            break;
        // The closing was no longer there when the cancel ran. The lock is given back, and the
        // re-read below brings the list up to date.
        case CancelResult::Gone:
            if (!m_marks.hasPending())
                m_marks.cancel();
            ShowWarning(QStringLiteral("別のユーザーによって修正あるいは削除されました。表示データを更新します。"));
            break;
        case CancelResult::PartnerBusy:
            if (!m_marks.hasPending())
                m_marks.cancel();
            ShowWarning(QStringLiteral("別のユーザーがこのページを編集中です。"));
            break;
        }
    } catch (const std::exception &e) {
        // Nothing was removed. Without marks pending there is nothing left to save, so the lock is
        // not kept from the other seats.
        ReportDbError(e);
        if (!m_marks.hasPending())
            m_marks.cancel();
    }
    try {
        // The re-read happens after success, refusal and failure alike, so the list shows what the
        // database now holds.
        m_marks.noteListRead();
        DBGridEx1->refresh();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // Closings may have been removed: row 9 of 10 with 3 gone leaves 7 records, so row 6 is
    // selected. ShowDetail follows explicitly, because the same row number can now stand for
    // another closing.
    DBGridEx1->setCurrentRecord(std::min(row, DBGridEx1->recordCount() - 1));
    ShowDetail();
    UpdateNavigation();
    updateEditState();
    return cancelled;
}

// --- Actions -------------------------------------------------------------------------------------

void IssuedClosingsWindow::ePostExecute()
{
    m_services.dm.checkSessionAlive();
    if (!CheckWriteRight(m_db))
        return;
    // A failed save reports itself and keeps the marks pending, so the result needs no handling
    // here.
    SaveMarks();
}

void IssuedClosingsWindow::eCancelExecute()
{
    m_services.dm.checkSessionAlive();
    // Drops the marks without a question; the user has asked for exactly that.
    CancelEdits();
}

void IssuedClosingsWindow::eRefreshExecute()
{
    m_services.dm.checkSessionAlive();
    if (!ConfirmSavePending())
        return;
    // Read after the pending marks are settled, since saving or dropping them can move the current
    // row. OpenList selects the last row, and the ID then leads back to this closing.
    const qint64 id = currentId();
    OpenList(m_listStart);
    if (id > 0)
        DBGridEx1->locate(QStringLiteral("ID"), id);
    UpdateNavigation();
}

void IssuedClosingsWindow::eOptionExecute()
{
    m_services.dm.checkSessionAlive();
    const WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    // The dialog has this window as parent, but the pointer deletes it when the function ends; Qt
    // then takes it off the parent's list, so it is not deleted twice.
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 0);
    // Pending marks are kept by closing ID across the reload.
    if (dialog->exec() == QDialog::Accepted)
        LoadList();
}

void IssuedClosingsWindow::ePrintExecute()
{
    m_services.dm.checkSessionAlive();
    if (!DBGridEx1->isOpen() || DBGridEx1->recordCount() == 0) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (!m_services.printDlg)
        return;
    // The visible page decides between the list report and that of the current closing. Both were
    // registered in the constructor.
    const bool listPage = PageControl1->currentWidget() == TabSheet1;
    m_rememberedRow = DBGridEx1->currentRecord();
    m_services.printDlg->ShowReports({listPage ? m_texts.listReport : m_texts.detailReport}, 0);
}

// Zoom goes one level deeper: from the list to the detail page, and from a detail line to the
// window of the slip behind it.
void IssuedClosingsWindow::eZoomExecute()
{
    m_services.dm.checkSessionAlive();
    if (PageControl1->currentWidget() == TabSheet1) {
        if (currentId() > 0)
            showDetailPage();
        return;
    }
    const int row = SubDetlGrid->currentRow();
    // A blank row has no items, so both cells used below are tested before they are read.
    if (row < 0 || !SubDetlGrid->item(row, 2) || !SubDetlGrid->item(row, CardIdColumn))
        return;
    // The kind is compared as the text shown in the grid, so the side's slip and payment words
    // must be the same ones the detail rows were given.
    const QString kind = SubDetlGrid->item(row, 2)->text();
    const qint64 cardId = SubDetlGrid->item(row, CardIdColumn)->text().toLongLong();
    QString window;
    if (kind == m_side.slipWord && cardId > 0)
        window = m_texts.slipWindow;
    else if (kind == m_side.paymentWord && cardId > 0)
        window = m_texts.paymentWindow;
    else
        return; // tax and carry-forward lines name no slip
    // found stays false when the window could not be shown, when it has no method of that name,
    // and when it did not find the record; one warning covers these cases.
    QWidget *target = m_services.showChild ? m_services.showChild(window) : nullptr;
    bool found = false;
    // Called by name, so the target's class need not be known here. The direct connection is
    // required, as the answer is read right after the call.
    if (target)
        QMetaObject::invokeMethod(target, "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found), Q_ARG(qint64, cardId));
    if (!found)
        ShowWarning(NotFound);
}

void IssuedClosingsWindow::eExitExecute()
{
    closeWindow();
}

// Entry point for a jump from another window to one closing. A partner filter could hide it, so
// the caller can ask for the filter to be lifted first.
bool IssuedClosingsWindow::zoomToRecord(qint64 id, bool allPartners)
{
    PageControl1->setCurrentWidget(TabSheet1);
    if (allPartners && !CheckBox1->isChecked()) {
        CheckBox1->setChecked(true);
        // setChecked does not send clicked, so the handler is called by hand to clear the partner
        // and load the wider list.
        allPartnersClicked();
    }
    if (!DBGridEx1->locate(QStringLiteral("ID"), id)) {
        ShowWarning(NotFound);
        // Having failed to show what it was asked for, the window closes after the warning; the
        // caller learns of it from the false result.
        closeWindow();
        return false;
    }
    UpdateNavigation();
    return true;
}

// --- Controls ------------------------------------------------------------------------------------

void IssuedClosingsWindow::partnerPicked()
{
    m_services.dm.checkSessionAlive();
    // Picking a partner ends the all-partners view. This must come before the load, because a
    // ticked box would make partnerFilter answer 0.
    CheckBox1->setChecked(false);
    if (DBLookupComboBox1->count() > 0 && ConfirmSavePending())
        LoadList();
}

void IssuedClosingsWindow::allPartnersClicked()
{
    // Keeps box and tick consistent: ticking clears the partner, and unticking with none chosen
    // takes the first, so that the list is really filtered. Neither change starts a second load.
    if (CheckBox1->isChecked())
        DBLookupComboBox1->setCurrentIndex(-1);
    else if (DBLookupComboBox1->currentIndex() < 0 && DBLookupComboBox1->count() > 0)
        DBLookupComboBox1->setCurrentIndex(0);
    if (ConfirmSavePending())
        LoadList();
}

void IssuedClosingsWindow::showDetailPage()
{
    // Stops here to avoid a switch that pageChanged would have to take back.
    if (currentId() <= 0)
        return;
    PageControl1->setCurrentWidget(TabSheet2);
}

void IssuedClosingsWindow::pageChanged(int index)
{
    if (m_pageGuard)
        return;
    const bool detail = PageControl1->widget(index) == TabSheet2;
    if (detail && currentId() <= 0) {
        // Without a current closing the detail page has nothing to show.
        m_pageGuard = true;
        // Going back sends currentChanged again; the guard makes that nested call return at once,
        // so it does not run this handler a second time.
        PageControl1->setCurrentIndex(m_lastPage);
        m_pageGuard = false;
        return;
    }
    // The page to return to when a later switch is refused.
    m_lastPage = index;
    // On the detail page the partner is shown, not chosen: the name field replaces the box and the
    // tick is frozen, so the filter cannot change under the closing on view.
    Edit1->setVisible(detail);
    DBLookupComboBox1->setVisible(!detail);
    CheckBox1->setEnabled(!detail);
    if (detail)
        AdjustColumnWidths();
}

// The status panels are shared with the other windows and may show their texts, so position and
// edit state are written again on activation.
void IssuedClosingsWindow::windowActivated()
{
    UpdateNavigation();
    updateEditState();
}

void IssuedClosingsWindow::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    AdjustColumnWidths();
}

void IssuedClosingsWindow::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    AdjustColumnWidths();
}

// Ignoring the event keeps the window open with its marks still pending after a failed save.
// Closing with no marks pending also gives up a lock still held.
void IssuedClosingsWindow::closeEvent(QCloseEvent *event)
{
    if (!ConfirmSavePending()) {
        event->ignore();
        return;
    }
    TChildWindow::closeEvent(event);
}
