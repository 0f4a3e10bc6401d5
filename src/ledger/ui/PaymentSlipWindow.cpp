/*
 * Shows and edits one side's payment slips on two pages, a list of the display period and a single
 * slip with its lines, its partner's terms and closing history. `m_index` points into `m_list` and
 * is what ties the pages together: list clicks, the moves and `zoomToRecord()` set it, and
 * `LoadSlip()` reads that slip into `m_edit`. Changes by the user pass `canModify()` and
 * `markEdited()`, which turn Browse into Edit; `gather()` then rebuilds the slip from the controls
 * for saving. While `m_filling` is set, the signals raised by filling the controls are not taken
 * for user edits. Paths that would drop edits go through `ConfirmSavePending()` first.
 */
#include "ledger/ui/PaymentSlipWindow.h"

#include "common/Conversions.h"
#include "common/FindOrReadAgain.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/WriteRights.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/EnterMoves.h"
#include "widgets/ui/GridClipboard.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <numeric>

namespace {

// Columns of the line grid, in the order given to `setColumns()` in `buildSlipPage()`. The one-row
// total grid below has the same columns, so `ColAmount` and `ColName` address both; a column added
// to one must be added to the other.
enum LineCol { ColNo, ColCode, ColClass, ColName, ColAmount, ColNoteNo, ColDue };
// Columns of the list page, starting at 1 because column 0 holds the row number. `fillList()`
// writes its texts by position in this same order, so the enum, the column definitions and that
// text list have to change together.
enum ListCol { LDate = 1, LCardNo, LPartner, LSum, LCash, LTransfer, LFee, LNote, LOther, LClosed };

QPushButton *toolButton(QWidget *parent, QHBoxLayout *bar, const char16_t *text, const char *name)
{
    auto *b = new QPushButton(QString::fromUtf16(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // As wide as its caption needs, not the style's wider least button.
    b->setFixedWidth(std::max(56, b->fontMetrics().horizontalAdvance(b->text()) + 28));
    bar->addWidget(b);
    return b;
}

} // namespace

// The order matters: buttons and pages must exist before the connections, and `m_readOnly` must be
// settled before `OpenByPeriod()`, which enables the buttons by it. Methods and partners are read
// before the list, so the controls that name them are filled when the first slip is opened.
PaymentSlipWindow::PaymentSlipWindow(Services &services, const PaymentSlipSide &side, PaymentWindowWords words,
                                     QWidget *parent)
    : TChildWindow(parent, &services), m_services(services), m_side(side), m_words(std::move(words))
{
    setObjectName(m_words.objectName);
    setWindowTitle(m_words.title);
    // An accepted close deletes the window, so callers must not keep a plain pointer to it past
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    eAdd = toolButton(this, bar, u"新規", "eAdd");
    ePost = toolButton(this, bar, u"保存", "ePost");
    eCancel = toolButton(this, bar, u"ｷｬﾝｾﾙ", "eCancel");
    eDelete = toolButton(this, bar, u"削除", "eDelete");
    bar->addSpacing(12);
    eFirst = toolButton(this, bar, u"最初のレコード", "eFirst");
    ePrior = toolButton(this, bar, u"前のレコード", "ePrior");
    eNext = toolButton(this, bar, u"次のレコード", "eNext");
    eLast = toolButton(this, bar, u"最後のレコード", "eLast");
    // The four moves show their pictures only, as in the other windows; the caption stays as the
    // tip and the name a screen reader gives. The bar then fits the main window's first size.
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_ArrowLeft, QStyle::SP_ArrowRight,
                                               QStyle::SP_MediaSkipForward};
    // Runs in step with the loop over the buttons: the n-th move takes the n-th picture, so both
    // lists must keep the same order.
    int picture = 0;
    for (QPushButton *move : {eFirst, ePrior, eNext, eLast}) {
        move->setToolTip(move->text());
        move->setAccessibleName(move->text());
        move->setText(QString());
        move->setIcon(style()->standardIcon(pictures[picture++]));
        move->setFixedWidth(move->sizeHint().height() + 12);
    }
    bar->addSpacing(12);
    eRefresh = toolButton(this, bar, u"更新", "eRefresh");
    eOption = toolButton(this, bar, u"オプション", "eOption");
    ePrint = toolButton(this, bar, u"印刷", "ePrint");
    eHelp = toolButton(this, bar, u"ヘルプ", "eHelp");
    eExit = toolButton(this, bar, u"閉じる", "eExit");
    bar->addStretch();
    layout->addLayout(bar);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget(PageControl1);
    TabSheet2 = new QWidget(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("一覧表"));
    PageControl1->addTab(TabSheet2, QStringLiteral("伝票"));
    layout->addWidget(PageControl1, 1);
    buildListPage();
    buildSlipPage();

    connect(eAdd, &QPushButton::clicked, this, &PaymentSlipWindow::eAddExecute);
    connect(ePost, &QPushButton::clicked, this, &PaymentSlipWindow::ePostExecute);
    connect(eCancel, &QPushButton::clicked, this, &PaymentSlipWindow::eCancelExecute);
    connect(eDelete, &QPushButton::clicked, this, &PaymentSlipWindow::eDeleteExecute);
    connect(eFirst, &QPushButton::clicked, this, [this] { eNavigate(1); });
    connect(ePrior, &QPushButton::clicked, this, [this] { eNavigate(2); });
    connect(eNext, &QPushButton::clicked, this, [this] { eNavigate(3); });
    connect(eLast, &QPushButton::clicked, this, [this] { eNavigate(4); });
    // The question about pending edits comes before anything is read again, since `LoadSlip()`
    // overwrites the controls. On the list page the slip is left alone; it is read when its page
    // comes forward.
    connect(eRefresh, &QPushButton::clicked, this, [this] {
        if (probe() && ConfirmSavePending()) {
            readMethods();
            fillList();
            if (PageControl1->currentWidget() == TabSheet2)
                LoadSlip();
        }
    });
    connect(eOption, &QPushButton::clicked, this, &PaymentSlipWindow::eOptionExecute);
    // Offered where the program has the dialog.
    eOption->setVisible(services.registry && services.registry->has(QStringLiteral("TfmEnvOption")));
    connect(ePrint, &QPushButton::clicked, this, &PaymentSlipWindow::ePrintExecute);
    connect(eHelp, &QPushButton::clicked, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(m_words.helpContext);
    });
    connect(eExit, &QPushButton::clicked, this, &PaymentSlipWindow::closeWindow);
    // The signal arrives after the tab has already changed. Leaving the slip page can therefore
    // only be refused by switching back, with the signal blocked so that this does not load the
    // slip again over its edits; since the handler does not run for that switch, the print button
    // is set by hand.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // 印刷 belongs to the list page, however the slip page came forward.
        ePrint->setEnabled(index == 0);
        if (m_filling)
            return;
        if (index == 1) {
            LoadSlip();
            adjustColumnWidths();
        } else if (!ConfirmSavePending()) {
            QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(1);
            ePrint->setEnabled(false);
        }
    });

    // Ties the report name to this window: `ePrintExecute()` only opens the print dialog, and the
    // dialog's job comes back here with its canvas and settings.
    if (services.printDlg) {
        services.printDlg->Reports().attach(this, m_words.windowClass, QStringLiteral("PrintSlipList"), [this](const ReportJob &job) {
            return PrintSlipList(job.canvas, job.settings);
        });
    }
    resize(1000, 620);
    // A user who may not write sees the slips for reference only.
    try {
        // Without a connection the window does not count as read-only, while a failed rights check
        // does: when the right cannot be established, editing stays off.
        m_readOnly = db() && !CanModifyCardtbl(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        m_readOnly = true;
    }
    readMethods();
    OpenByPeriod();
}

PaymentSlipWindow::~PaymentSlipWindow() = default;

// Null while there is no connection. The methods below test it before they read or save.
Db *PaymentSlipWindow::db() const
{
    return m_services.dm.db();
}

bool PaymentSlipWindow::probe()
{
    return ProbeBeforeAction(m_services.dm);
}

// Grid row 0 is the heading, so list entry i is shown in grid row i + 1; the handlers subtract
// that one again and ignore rows beyond `m_list`, such as the blank row of an empty list.
void PaymentSlipWindow::buildListPage()
{
    DBGridEx2 = new StringGrid(TabSheet1);
    DBGridEx2->setObjectName(QStringLiteral("DBGridEx2"));
    const auto money = [](const char16_t *title, int width) {
        return GridColumn(QString::fromUtf16(title), width).right().masked(QStringLiteral("#,##0"));
    };
    DBGridEx2->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(m_words.dateCaption, 80).centred(),
        GridColumn(QStringLiteral("伝票番号"), 70).right(),
        GridColumn(m_words.partnerCaption, 220),
        GridColumn(m_words.sumCaption, 90).right().masked(QStringLiteral("#,##0")),
        money(u"現金", 80),
        money(u"振込", 80),
        money(u"手数料", 80),
        money(u"手形", 80),
        money(u"その他", 80),
        GridColumn(QStringLiteral("締切"), 40).centred(),
    });
    DBGridEx2->setReadOnly(true);
    DBGridEx2->setRowSelect(true);
    DBGridEx2->setRowCount(2);
    auto *l = new QVBoxLayout(TabSheet1);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(DBGridEx2);
    connect(DBGridEx2, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 1 && row <= m_list.size()) {
            // Must be set before the page changes, because the page change itself calls
            // `LoadSlip()`, which reads the slip at `m_index`.
            m_index = row - 1;
            PageControl1->setCurrentWidget(TabSheet2);
        }
    });
    // Moving in the list selects a slip without reading it; only the index and the buttons follow.
    // The guard keeps `fillList()` from having its index overwritten while it rebuilds the rows.
    connect(DBGridEx2, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 1 && row <= m_list.size()) {
            m_index = row - 1;
            updateNavigation();
        }
    });
}

// Builds the slip at the left, with header, lines, total and memo, and the helpers at the right:
// the method list, the partner's terms and the closing history. The context menu moves data from
// the helpers into the current line.
void PaymentSlipWindow::buildSlipPage()
{
    auto *outer = new QHBoxLayout(TabSheet2);
    outer->setContentsMargins(0, 0, 0, 0);
    DenpyoPanel = new QWidget(TabSheet2);
    auto *slip = new QVBoxLayout(DenpyoPanel);
    slip->setContentsMargins(0, 0, 0, 0);

    StatusPanel_1 = new QWidget(DenpyoPanel);
    auto *head = new QHBoxLayout(StatusPanel_1);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(new QLabel(QStringLiteral("伝票番号"), StatusPanel_1));
    DBEdit1 = new QLineEdit(StatusPanel_1);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setFixedWidth(80);
    DBEdit1->setAccessibleName(QStringLiteral("伝票番号"));
    // A whole number; anything else (1234.5) is refused with the reason, never read as no number.
    SetTextRule(DBEdit1, KeyFilters::Digits, 9);
    head->addWidget(DBEdit1);
    head->addWidget(new QLabel(m_words.partnerCaption, StatusPanel_1));
    PartnerCode = new QLineEdit(StatusPanel_1);
    PartnerCode->setObjectName(QStringLiteral("PartnerCode"));
    PartnerCode->setFixedWidth(80);
    head->addWidget(PartnerCode);
    PartnerName = new QComboBox(StatusPanel_1);
    PartnerName->setObjectName(QStringLiteral("PartnerName"));
    PartnerName->setMinimumWidth(180);
    PartnerName->setMaxVisibleItems(30);
    head->addWidget(PartnerName);
    plButton4 = new QPushButton(QStringLiteral("…"), StatusPanel_1);
    plButton4->setFixedWidth(28);
    head->addWidget(plButton4);
    head->addWidget(new QLabel(m_words.dateCaption, StatusPanel_1));
    SlipDate = new DateBox(QDate::currentDate(), StatusPanel_1);
    SlipDate->setObjectName(QStringLiteral("SlipDate"));
    SlipDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    SlipDate->setCalendarPopup(true);
    head->addWidget(SlipDate);
    head->addStretch();
    slip->addWidget(StatusPanel_1);
    // Enter in the header takes what was typed and goes on to the next box.
    MoveOnEnterWithin(StatusPanel_1, [this](bool next) { focusNextPrevChild(next); });

    SlipGrid = new StringGrid(DenpyoPanel);
    SlipGrid->setObjectName(m_words.gridName);
    SlipGrid->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("ｺｰﾄﾞ"), 50).text(3, &KeyFilters::Digits).noInputMethod().centred(),
        GridColumn(QStringLiteral("分類"), 50),
        GridColumn(m_words.methodCaption, 198),
        GridColumn(QStringLiteral("金額"), 90).text(13, &KeyFilters::Decimal).numeric(NumberKind::Money).noInputMethod().right().masked(QStringLiteral("#,###")),
        GridColumn(QStringLiteral("手形No."), 80).text(12),
        GridColumn(QStringLiteral("手形期日"), 90).date(),
    });
    // One row more than the slip has lines, for the heading; lines are therefore numbered 1 to
    // `PaymentSlipRows` throughout.
    SlipGrid->setRowCount(PaymentSlipRows + 1);
    SlipGrid->setRowsMovable(true);
    // Class and name follow from the code and are never typed. The other cells open only once the
    // row has a code, so a line is started with its method: in a blank row only the code cell
    // accepts input.
    SlipGrid->setEditPredicate([this](int row, int col) {
        if (!canModify() || col == ColClass || col == ColName)
            return false;
        return col == ColCode || !SlipGrid->cellText(row, ColCode).trimmed().isEmpty();
    });
    SlipGrid->setEnterMoves(1, {EnterMove{ColCode, ColName, ColAmount, false},
                                    EnterMove{ColAmount, ColDue, ColCode, true}});
    SlipGrid->setEnterMoves(2, {EnterMove{ColCode, ColName, ColAmount, false}, EnterMove{ColAmount, ColAmount, ColNoteNo, false},
                                    EnterMove{ColNoteNo, ColNoteNo, ColDue, false}, EnterMove{ColDue, ColDue, ColCode, true}});
    slip->addWidget(SlipGrid, 1);
    // A separate grid keeps the total in view while the lines scroll. It has no heading, so its
    // only row is 0, and `adjustColumnWidths()` copies the line grid's widths so that the total
    // stands under the amounts.
    SlipGrid2 = new StringGrid(DenpyoPanel);
    SlipGrid2->setObjectName(m_words.gridName + u'2');
    SlipGrid2->setFixedRows(0);
    SlipGrid2->setColumns({GridColumn(QString(), 30), GridColumn(QString(), 50), GridColumn(QString(), 50),
                               GridColumn(QString(), 198).right(),
                               GridColumn(QString(), 90).right().masked(QStringLiteral("#,##0")),
                               GridColumn(QString(), 80), GridColumn(QString(), 90)});
    SlipGrid2->setRowNumbers(false);
    SlipGrid2->setRowCount(1);
    SlipGrid2->setReadOnly(true);
    SlipGrid2->setFixedHeight(24);
    SlipGrid2->setCellText(0, ColName, QStringLiteral("合計"));
    slip->addWidget(SlipGrid2);

    auto *foot = new QHBoxLayout;
    ProsMsg01 = new QLabel(QStringLiteral("未締切"), DenpyoPanel);
    ProsMsg01->setObjectName(QStringLiteral("ProsMsg01"));
    foot->addWidget(ProsMsg01);
    foot->addWidget(new QLabel(QStringLiteral("備考"), DenpyoPanel));
    DB_Memo = new QLineEdit(DenpyoPanel);
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    SetTextRule(DB_Memo, {}, 120);
    foot->addWidget(DB_Memo, 1);
    slip->addLayout(foot);
    outer->addWidget(DenpyoPanel, 3);

    auto *side = new QVBoxLayout;
    auto *pick = new QHBoxLayout;
    ComboBox1 = new QComboBox(TabSheet2);
    ComboBox1->addItems({QStringLiteral("現金"), QStringLiteral("振込"), QStringLiteral("手数料"), QStringLiteral("手形"),
                         QStringLiteral("その他")});
    pick->addWidget(ComboBox1);
    Button1 = new QPushButton(QStringLiteral("分類"), TabSheet2);
    Button1->setAutoDefault(false);
    pick->addWidget(Button1);
    side->addLayout(pick);
    DB_Shouhin = new QListWidget(TabSheet2);
    DB_Shouhin->setObjectName(QStringLiteral("DB_Shouhin"));
    side->addWidget(DB_Shouhin, 1);
    auto *terms = new QGroupBox(m_words.termsTitle, TabSheet2);
    auto *tl = new QGridLayout(terms);
    Label7 = new QLabel(terms);
    Label8 = new QLabel(terms);
    Label9 = new QLabel(terms);
    Label12 = new QLabel(terms);
    // In step with `termsCaptions`: deal, closing, due and method, as `showPartnerTerms()` fills
    // them. `value(i)` gives an empty caption when the words hold fewer than four.
    QLabel *const values[] = {Label7, Label8, Label9, Label12};
    for (int i = 0; i < 4; ++i) {
        tl->addWidget(new QLabel(m_words.termsCaptions.value(i), terms), i, 0);
        tl->addWidget(values[i], i, 1);
    }
    side->addWidget(terms);
    side->addWidget(new QLabel(m_words.historyTitle, TabSheet2));
    DBGridEx1 = new StringGrid(TabSheet2);
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    const auto money = [this](int i) {
        return GridColumn(m_words.historyCaptions.value(i), 70).right().masked(QStringLiteral("#,##0"));
    };
    // Neither a number column nor a fixed column here, so the six captions start at column 0,
    // unlike in the list grid.
    DBGridEx1->setRowNumbers(false);
    DBGridEx1->setFixedCols(0);
    DBGridEx1->setColumns({GridColumn(m_words.historyCaptions.value(0), 70).centred(),
                           GridColumn(m_words.historyCaptions.value(1), 70).centred(), money(2), money(3), money(4),
                           money(5)});
    DBGridEx1->setReadOnly(true);
    DBGridEx1->setRowSelect(true);
    DBGridEx1->setRowCount(2);
    // The side keeps room for the history's headings; the slip's method column gives way.
    const std::array<int, 6> headings = historyHeadingWidths();
    // Sum of the six heading widths plus both frame edges, two spare pixels and the scroll bar.
    // The scroll bar is counted even when hidden, so its appearing does not squeeze the headings.
    DBGridEx1->setMinimumWidth(std::accumulate(headings.begin(), headings.end(), 0) + 2 * DBGridEx1->frameWidth() + 2
                               + DBGridEx1->verticalScrollBar()->sizeHint().width());
    side->addWidget(DBGridEx1, 1);
    outer->addLayout(side, 1);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("行挿入"), this, &PaymentSlipWindow::InsertRow);
    PopupMenu2->addAction(QStringLiteral("行削除"), this, &PaymentSlipWindow::DeleteRow);
    PopupMenu2->addAction(QStringLiteral("行クリア"), this, &PaymentSlipWindow::ClearRow);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(m_words.salesPaste, this, [this] { PasteFromHistory(HistoryPaste::Sales); });
    PopupMenu2->addAction(m_words.balancePaste, this, [this] { PasteFromHistory(HistoryPaste::Balance); });
    PopupMenu2->addAction(m_words.matchPaste, this,
                          [this] { PasteFromHistory(HistoryPaste::BalanceLessOthers); });
    PopupMenu2->addSeparator();
    mMethodRegister = PopupMenu2->addAction(QStringLiteral("入出金区分"), this, &PaymentSlipWindow::OpenMethodRegister);
    mMethodRegister->setVisible(m_services.registry && m_services.registry->has(QStringLiteral("TfmClsHowto")));
    PopupMenu2->addSeparator();
    const GridClipboardActions clip = MakeGridClipboardActions(SlipGrid, PopupMenu2);
    PopupMenu2->addActions({clip.cut, clip.copy, clip.paste});
    SlipGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SlipGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(SlipGrid->viewport()->mapToGlobal(pos)); });

    // A changed code rewrites the class and name of its row, and the method list drops its filter.
    // The total is added up again for an edit in any column, which spares telling the columns
    // apart.
    connect(SlipGrid, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) {
        if (m_filling)
            return;
        if (col == ColCode) {
            FilterMethods(-1);
            writeMethod(row, SlipGrid->cellText(row, ColCode));
        }
        markEdited();
        RecalcTotal();
    });
    connect(SlipGrid, &StringGrid::rowMoved, this, [this] {
        markEdited();
        RecalcTotal();
    });
    // This signal also comes when the focus merely leaves the box. Comparing with the code last
    // set avoids a lookup, and a slip marked as edited, when nothing was typed.
    connect(PartnerCode, &QLineEdit::editingFinished, this, [this] {
        if (m_filling || PartnerCode->text() == m_codeBefore)
            return;
        setPartnerByCode(PartnerCode->text());
    });
    // `activated` comes only from the user's choice, not from `setCurrentIndex()`, so no filling
    // guard is needed here. `setPartner()` does not mark the slip edited; that is left to the
    // caller, since it also serves to show a stored slip.
    connect(PartnerName, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_partners.size() && canModify()) {
            setPartner(m_partners[index].ID);
            markEdited();
        }
    });
    connect(plButton4, &QPushButton::clicked, this, [this] {
        if (!probe() || !m_services.registry)
            return;
        if (std::unique_ptr<QDialog> dialog = m_services.registry->createDialog(m_words.registerClass, m_services, this)) {
            // Taken before the dialog runs, because `readMethods()` rebuilds the partner box
            // afterwards and positions in it may shift. The ID finds the same partner again.
            const qint64 id = currentPartnerId();
            runDialog(*dialog);
            readMethods();
            setPartner(id);
        }
    });
    // `dateChanged` is also raised when the program sets a date, so loading a slip would otherwise
    // count as an edit. The two text boxes below use `textEdited`, which is raised by typing only
    // and needs no such guard.
    connect(SlipDate, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling)
            markEdited();
    });
    connect(DB_Memo, &QLineEdit::textEdited, this, [this] { markEdited(); });
    connect(DBEdit1, &QLineEdit::textEdited, this, [this] { markEdited(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { FilterMethods(index); });
    connect(Button1, &QPushButton::clicked, this, [this] { FilterMethods(-1); });
    connect(DB_Shouhin, &QListWidget::itemDoubleClicked, this, [this] { PutMethodInRow(); });
    // A click only moves the class box to the class of the method; the list is not filtered by it.
    // A double click writes the method into the current line.
    connect(DB_Shouhin, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int c = PayMethodClassOf(item->data(Qt::UserRole).toInt());
        if (c >= 0)
            ComboBox1->setCurrentIndex(c);
    });
}

// Reads methods and partners anew and shows the full method list. If the methods cannot be read,
// the error is reported and the list stays empty, so codes on the lines then show no name. Should
// a number occur twice, the later entry is the one looked up by code.
void PaymentSlipWindow::readMethods()
{
    m_methods.clear();
    m_methodByCode.clear();
    if (!db())
        return;
    try {
        m_methods = ReadNamedPayMethods(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    for (const PayMethod &m : m_methods)
        m_methodByCode.insert(m.HowtoNo, m);
    readPartners();
    FilterMethods(-1);
}

// `m_partners` and the entries of the box must stay in the same order and number, since
// `currentPartnerId()` uses the box's index in the list. The partner is remembered by ID across
// the rebuild because its position may change.
void PaymentSlipWindow::readPartners()
{
    const qint64 shown = currentPartnerId();
    m_partners.clear();
    if (db()) {
        try {
            m_partners = ReadPartnerChoices(*db(), m_side);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    // Clearing and refilling moves the current index; with the signals blocked none of these steps
    // reaches a listener.
    QSignalBlocker block(PartnerName);
    PartnerName->clear();
    for (const PartnerChoice &c : m_partners)
        PartnerName->addItem(c.Name);
    // The box keeps showing the partner it showed.
    for (int i = 0; shown > 0 && i < m_partners.size(); ++i)
        if (m_partners[i].ID == shown)
            PartnerName->setCurrentIndex(i);
}

// -1 lists all methods; 0 to 4 lists one class, with the number being the entry of the class box.
// With 3, for example, only methods for which `PayMethodClassOf()` gives 3 remain, the box stands
// on its fourth entry 手形 and the button offers 解除.
void PaymentSlipWindow::FilterMethods(int classIndex)
{
    DB_Shouhin->clear();
    for (const PayMethod &m : m_methods) {
        if (classIndex >= 0 && PayMethodClassOf(m.HowtoNo) != classIndex)
            continue;
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(m.HowtoNo).arg(m.HowtoName), DB_Shouhin);
        // The number is kept apart from the shown text, so `PutMethodInRow()` does not have to
        // take it out of the caption.
        item->setData(Qt::UserRole, m.HowtoNo);
    }
    Button1->setText(classIndex >= 0 ? QStringLiteral("解除") : QStringLiteral("分類"));
    if (classIndex >= 0)
        ComboBox1->setCurrentIndex(classIndex);
}

// An unknown code gives an empty name, because `value()` returns a default entry instead of
// failing.
QString PaymentSlipWindow::methodName(int code) const
{
    return m_methodByCode.value(code).HowtoName;
}

// The class word stored with the method wins; if it is empty or the code is unknown, the word
// follows from the number alone. A line whose method was removed therefore still shows a class.
QString PaymentSlipWindow::classWord(int code) const
{
    const auto it = m_methodByCode.constFind(code);
    if (it != m_methodByCode.constEnd() && !it->Bunrui.isEmpty())
        return it->Bunrui;
    return PayMethodClassWord(PayMethodClassOf(code));
}

// Sets code, class and name of one row together and leaves amount, note number and due date as
// they are. An empty code blanks all three; an unknown one keeps the code and the class derived
// from it but has no name, which shows that it is not registered.
void PaymentSlipWindow::writeMethod(int row, const QString &code)
{
    const QString c = code.trimmed();
    SlipGrid->setCellText(row, ColCode, c);
    if (c.isEmpty() || !m_methodByCode.contains(c.toInt())) {
        SlipGrid->setCellText(row, ColClass, c.isEmpty() ? QString() : classWord(c.toInt()));
        SlipGrid->setCellText(row, ColName, QString());
        return;
    }
    SlipGrid->setCellText(row, ColClass, classWord(c.toInt()));
    SlipGrid->setCellText(row, ColName, methodName(c.toInt()));
}

// The period start is worked out only when the option differs from the last one used, but the list
// is read on each call. Afterwards the window stands on the last entry: with 12 slips, `m_index`
// is 11.
void PaymentSlipWindow::OpenByPeriod()
{
    if (!db())
        return;
    const int choice = m_services.settings.readInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 0);
    if (choice != m_period) {
        m_period = choice;
        FoundInfoRow company;
        try {
            company = ReadFoundInfo(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
        m_periodStart = GetPeriodStartDate(choice, company.StartMonth);
        // A choice outside the name table takes the first name for the status text, so a stray
        // settings value cannot index past the table.
        const int name = choice >= 0 && choice < int(PeriodChoiceNames.size()) ? choice : 0;
        setStatusText(PeriodChoiceNames[name].toString() + QStringLiteral(" のデータを表示対象としています。"));
    }
    fillList();
    if (!m_list.isEmpty())
        m_index = int(m_list.size()) - 1;
    updateNavigation();
}

// Reads the list again and stays on the same slip by its ID, since its position may shift: if a
// slip is added before entry 3, that entry is found again at 4. A slip no longer listed gives way
// to the last entry. With no connection, or while another read holds the guard, the old list stays
// as it is.
void PaymentSlipWindow::fillList()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const qint64 current = m_index >= 0 && m_index < m_list.size() ? m_list[m_index].ID : 0;
    try {
        m_list = ListPaymentSlips(*db(), m_side, m_periodStart, {});
    } catch (const std::exception &e) {
        m_list.clear();
        ReportDbError(e);
    }
    m_filling = true;
    // At least one row stays under the heading. Row 1 is cleared because with an empty list the
    // loop writes nothing and the old first slip would remain visible.
    DBGridEx2->setRowCount(std::max<int>(2, int(m_list.size()) + 1));
    DBGridEx2->clearRow(1);
    m_index = m_list.isEmpty() ? -1 : int(m_list.size()) - 1;
    for (int i = 0; i < m_list.size(); ++i) {
        const PaymentListRow &r = m_list[i];
        DBGridEx2->setRowTexts(i + 1, {QString(), ShortDateText(r.date), QString::number(r.CardNo), r.partnerName,
                                       r.SumMoney.toString(), r.byClass[0].toString(), r.byClass[1].toString(),
                                       r.byClass[2].toString(), r.byClass[3].toString(), r.byClass[4].toString(),
                                       r.closed ? QStringLiteral("済") : QString()});
        // The colour is set for open slips too, because rows are reused and one may still be red
        // from the slip it showed before.
        DBGridEx2->setCellColors(i + 1, LClosed, QColor(), r.closed ? QColor(Qt::red) : QColor());
        if (r.ID == current)
            m_index = i;
    }
    if (m_index >= 0)
        DBGridEx2->setCurrentCell(m_index + 1, LDate);
    m_filling = false;
    updateNavigation();
}

// Only selects the slip in the list, without changing the page or loading it. `m_index` is set
// directly because no cell change is signalled when the cell is already the current one.
bool PaymentSlipWindow::LocateSlip(qint64 id)
{
    for (int i = 0; i < m_list.size(); ++i) {
        if (m_list[i].ID == id) {
            m_index = i;
            DBGridEx2->setCurrentCell(i + 1, LDate);
            updateNavigation();
            return true;
        }
    }
    ShowWarning(QStringLiteral("目的のページは見つかりませんでした。"));
    return false;
}

// True means the request has been dealt with, also when the user chose to stay on the slip being
// edited; false means that the slip is not in the list of the display period.
bool PaymentSlipWindow::zoomToRecord(qint64 id)
{
    const bool onSlip = PageControl1->currentWidget() == TabSheet2;
    if (onSlip && !ConfirmSavePending())
        return true; // the user stays on the slip being edited
    for (int i = 0; i < m_list.size(); ++i) {
        if (m_list[i].ID != id)
            continue;
        m_index = i;
        DBGridEx2->setCurrentCell(i + 1, LDate);
        updateNavigation();
        // With the slip page already in front no page change is signalled, so the slip is loaded
        // here. From the list page the switch loads it through the tab handler, and a call here
        // would read it twice.
        if (onSlip)
            LoadSlip();
        else
            PageControl1->setCurrentWidget(TabSheet2);
        return true;
    }
    return false;
}

// An index outside the list, a slip that no longer exists or a failed read leaves an empty,
// disabled slip page, so no earlier slip stays editable under a wrong position. If another read
// holds the guard, the view is left unchanged.
void PaymentSlipWindow::LoadSlip()
{
    if (!db() || m_index < 0 || m_index >= m_list.size()) {
        clearSlipView();
        return;
    }
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    try {
        std::optional<PaymentSlipEdit> edit = LoadPaymentSlip(*db(), m_side, m_list[m_index].ID);
        if (!edit) {
            clearSlipView();
            return;
        }
        m_edit = std::move(*edit);
        // The closed mark comes from the list entry, and must be set before `showSlip()`, which
        // ends by locking or opening the header according to it.
        m_closed = m_list[m_index].closed;
        showSlip(m_edit);
        setEditState(EditState::Browse);
    } catch (const std::exception &e) {
        ReportDbError(e);
        clearSlipView();
    }
}

// Fills the controls under `m_filling`, so that setting the date and the partner does not mark the
// slip edited. Lines keep their place: an empty one in the middle stays a blank row, and the next
// is not moved up. The total is added up after the guard is lifted, when all rows are in.
void PaymentSlipWindow::showSlip(const PaymentSlipEdit &edit)
{
    m_filling = true;
    DenpyoPanel->setEnabled(true);
    for (int r = 1; r <= PaymentSlipRows; ++r)
        SlipGrid->clearRow(r);
    for (int i = 0; i < edit.slip.rows.size() && i < PaymentSlipRows; ++i) {
        const PaymentLine &l = edit.slip.rows[i];
        if (l.isEmpty())
            continue;
        // Code, class and name come first, then the three cells that `writeMethod()` does not
        // touch.
        writeMethod(i + 1, l.code);
        SlipGrid->setCellText(i + 1, ColAmount, l.amount);
        SlipGrid->setCellText(i + 1, ColNoteNo, l.noteNo);
        SlipGrid->setCellText(i + 1, ColDue, l.dueDate);
    }
    DBEdit1->setText(edit.slip.CardNo > 0 ? QString::number(edit.slip.CardNo) : QString());
    DB_Memo->setText(edit.slip.memo);
    SlipDate->setDate(edit.slip.date.isValid() ? edit.slip.date : QDate::currentDate());
    setPartner(edit.slip.partnerId);
    m_filling = false;
    RecalcTotal();
    showClosedState();
}

// Emptying `m_edit` matters as much as emptying the controls: `gather()` starts from it, and a
// slip added next would otherwise carry over data of the one shown before. The disabled panel
// makes `canModify()` false until a slip is shown or added.
void PaymentSlipWindow::clearSlipView()
{
    m_filling = true;
    m_edit = PaymentSlipEdit{};
    m_closed = false;
    SlipDate->setDate(QDate::currentDate());
    PartnerCode->clear();
    PartnerName->setCurrentIndex(-1);
    DBEdit1->clear();
    DB_Memo->clear();
    for (int r = 1; r <= PaymentSlipRows; ++r)
        SlipGrid->clearRow(r);
    SlipGrid2->setCellText(0, ColAmount, QString());
    DenpyoPanel->setEnabled(false);
    m_filling = false;
    setEditState(EditState::Browse);
}

// A closed slip has its header disabled, while its lines are held by `canModify()` in the edit
// predicate and the row commands. The buttons are set last because deleting depends on `m_closed`.
void PaymentSlipWindow::showClosedState()
{
    if (m_closed) {
        ProsMsg01->setText(QStringLiteral("締切"));
        ProsMsg01->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        ProsMsg01->setText(QStringLiteral("未締切"));
        ProsMsg01->setStyleSheet(QStringLiteral("color: #845900;"));
    }
    StatusPanel_1->setEnabled(!m_closed);
    showPartnerTerms();
    updateActions();
}

// 0 stands for no partner; callers test for it or pass it on as such.
qint64 PaymentSlipWindow::currentPartnerId() const
{
    const int i = PartnerName->currentIndex();
    return i >= 0 && i < m_partners.size() ? m_partners[i].ID : 0;
}

// Shows a partner with code, terms and history; 0 or an ID not found clears the choice. The
// earlier value of `m_filling` is restored rather than set to false, because `showSlip()` calls
// this in the middle of its own filling.
void PaymentSlipWindow::setPartner(qint64 id)
{
    const bool filling = m_filling;
    m_filling = true;
    const PartnerChoice *partner = id > 0 ? FindOrReadAgain(m_partners, [id](const PartnerChoice &c) { return c.ID == id; },
                                                            [this] { readPartners(); })
                                          : nullptr;
    // The distance from the start of the list is the index: a pointer to the third partner gives
    // 2. It is taken after the search, because that may have read the list anew and moved its
    // elements.
    const int index = partner ? int(partner - m_partners.constData()) : -1;
    PartnerName->setCurrentIndex(index);
    PartnerCode->setText(index >= 0 ? m_partners[index].No : QString());
    // Kept as the code to return to when a typed one is refused.
    m_codeBefore = PartnerCode->text();
    m_filling = filling;
    showPartnerTerms();
    showHistory();
}

// The code must match as text once outer blanks are removed, so "007" does not find partner "7".
// If no partner matches or the slip may not be changed, the box goes back to the last accepted
// code and the slip stays unmarked.
bool PaymentSlipWindow::setPartnerByCode(const QString &code)
{
    const QString typed = code.trimmed();
    const PartnerChoice *c = FindOrReadAgain(m_partners, [&](const PartnerChoice &p) { return p.No == typed; },
                                             [this] { readPartners(); });
    if (c && canModify()) {
        setPartner(c->ID);
        markEdited();
        return true;
    }
    PartnerCode->setText(m_codeBefore);
    return false;
}

// The placeholders are set first and stay when there is no connection, no terms function or a
// failed read, so terms of the previous partner never remain on display.
void PaymentSlipWindow::showPartnerTerms()
{
    PartnerTermsText t;
    t.deal = QStringLiteral("情報なし");
    t.closing = t.due = t.method = QStringLiteral("----");
    if (db() && m_words.terms) {
        try {
            t = m_words.terms(*db(), currentPartnerId());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    Label7->setText(t.deal);
    Label8->setText(t.closing);
    Label9->setText(t.due);
    Label12->setText(t.method);
}

void PaymentSlipWindow::showHistory()
{
    m_history.clear();
    const qint64 id = currentPartnerId();
    if (db() && id > 0) {
        try {
            m_history = LoadClosingHistory(*db(), m_side, id);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    DBGridEx1->setRowCount(std::max<int>(2, int(m_history.size()) + 1));
    DBGridEx1->clearRow(1);
    for (int i = 0; i < m_history.size(); ++i) {
        const ClosingHistoryRow &h = m_history[i];
        DBGridEx1->setRowTexts(i + 1, {ShortDateText(h.SimeDate), ShortDateText(h.SihaDate), h.ZenClaim.toString(),
                                       h.ConTotal.toString(), h.paid.toString(), h.ConClaim.toString()});
    }
    // The last history row becomes the current one, and with it the source of the paste commands
    // unless the user picks another. Five entries put the cursor on grid row 5, which
    // `PasteFromHistory()` reads as entry 4.
    if (!m_history.isEmpty())
        DBGridEx1->setCurrentCell(int(m_history.size()), 0);
}

// Adds up the amount cells of the line rows, whether or not a row has a code; blank cells are
// skipped. Amounts of 10000 and 250 with the rest blank give 10250. Whoever changes the rows in
// code has to call this afterwards.
void PaymentSlipWindow::RecalcTotal()
{
    Currency total;
    for (int r = 1; r <= PaymentSlipRows; ++r) {
        const QString amount = SlipGrid->cellText(r, ColAmount).trimmed();
        if (!amount.isEmpty())
            total += StrToCurrSafe(amount);
    }
    SlipGrid2->setCellText(0, ColAmount, total.toString());
}

// The single gate for changes: the user may write, the slip is not closed, and one is shown. The
// disabled panel stands for no slip being shown.
bool PaymentSlipWindow::canModify() const
{
    return !m_readOnly && !m_closed && DenpyoPanel->isEnabled();
}

// Only Browse turns into Edit. A new slip stays in Insert, however much is typed into it, and
// calls made while the controls are being filled have no effect.
void PaymentSlipWindow::markEdited()
{
    if (m_filling || !canModify())
        return;
    if (m_state == EditState::Browse)
        setEditState(EditState::Edit);
}

void PaymentSlipWindow::setEditState(EditState state)
{
    m_state = state;
    updateActions();
}

void PaymentSlipWindow::updateActions()
{
    const bool readOnly = m_readOnly;
    const bool editing = m_state != EditState::Browse;
    eAdd->setEnabled(!readOnly);
    ePost->setEnabled(editing && !readOnly);
    eCancel->setEnabled(editing && !readOnly);
    // Deleting needs a stored slip with no pending edits, so it is off during Insert and Edit, for
    // a closed slip and with no current entry.
    eDelete->setEnabled(!readOnly && !editing && !m_closed && m_index >= 0);
    if (readOnly) {
        ShowReadOnlyMark();
        return;
    }
    SetStatusPanelText(5, m_state == EditState::Insert ? QStringLiteral("新規")
                          : m_state == EditState::Edit ? QStringLiteral("変更")
                                                       : QString());
    ShowStatusIcon(0);
}

// At the first of three slips the panel shows "1/3" and only next and last can be used; an empty
// list disables all four moves. `updateActions()` follows because deleting depends on `m_index`
// too.
void PaymentSlipWindow::updateNavigation()
{
    const int n = int(m_list.size());
    eFirst->setEnabled(n > 0 && m_index > 0);
    ePrior->setEnabled(n > 0 && m_index > 0);
    eNext->setEnabled(n > 0 && m_index < n - 1);
    eLast->setEnabled(n > 0 && m_index < n - 1);
    SetStatusPanelText(1, n > 0 && m_index >= 0 ? QStringLiteral("%1/%2").arg(m_index + 1).arg(n) : QString());
    updateActions();
}

// Starts from a copy of `m_edit`, so what the controls do not show, such as the slip's ID and the
// state it was read in, goes along to the save. All rows are taken, blank ones included, which
// keeps each line at its number.
PaymentSlipEdit PaymentSlipWindow::gather() const
{
    PaymentSlipEdit edit = m_edit;
    edit.slip.CardNo = StrToIntSafe(DBEdit1->text().trimmed());
    edit.slip.partnerId = currentPartnerId();
    edit.slip.date = SlipDate->date();
    edit.slip.memo = DB_Memo->text();
    edit.slip.rows.clear();
    for (int r = 1; r <= PaymentSlipRows; ++r)
        edit.slip.rows << PaymentLine{SlipGrid->cellText(r, ColCode), SlipGrid->cellText(r, ColAmount),
                                      SlipGrid->cellText(r, ColNoteNo), SlipGrid->cellText(r, ColDue)};
    return edit;
}

// The partner of the slip shown is carried over to the new one. `m_index` is left alone, so that
// cancelling leads back to the slip that was selected before.
void PaymentSlipWindow::eAddExecute()
{
    if (!probe() || !db() || !m_services.dm.checkWriteRight() || !ConfirmSavePending())
        return;
    const qint64 partner = currentPartnerId();
    // Keeps the page change from loading the current slip, which would be read for nothing and
    // cleared at once.
    m_filling = true;
    PageControl1->setCurrentWidget(TabSheet2);
    m_filling = false;
    clearSlipView();
    DenpyoPanel->setEnabled(true);
    StatusPanel_1->setEnabled(true);
    setPartner(partner);
    SlipDate->setDate(QDate::currentDate());
    RecalcTotal();
    showClosedState();
    // Comes last because `clearSlipView()` sets Browse; from here on `markEdited()` leaves the
    // state alone.
    setEditState(EditState::Insert);
    DBEdit1->setFocus();
}

// True only when the slip was stored; refusal, failure and nothing to save all give false, and
// `ConfirmSavePending()` passes that on to stop what the user was about to do.
bool PaymentSlipWindow::ePostExecute()
{
    // Only a date taken is saved: one typed and refused stops the save, with the reason shown; so
    // does a box holding a text its rule refuses (the slip number 1234.5).
    if (!FinishTypedDates(this) || !BoxesHoldTheirRules(this))
        return false;
    if (m_state != EditState::Browse && m_services.flags.DatabaseOpening) {
        // A long read runs: the save is refused, and said so.
        ShowWarning(QString::fromUtf16(DbTransaction::SavedNothingWhileRead));
        return false;
    }
    if (m_state != EditState::Browse && !probe())
        return false;
    if (!db() || !m_services.dm.checkWriteRight() || m_state == EditState::Browse)
        return false;
    // Text in an open cell editor is not yet in the grid, and `gather()` would miss it. A text the
    // cell refuses stops the save.
    if (!SlipGrid->commitEditor())
        return false;
    PaymentSlipEdit edit = gather();
    bool saved = false;
    {
        // The block ends the guard before the list is read again: `fillList()` and `LoadSlip()`
        // ask for a guard of their own and return at once when they cannot get it.
        BusyGuard busy(m_services.flags);
        if (!busy.acquired()) {
            ShowWarning(QString::fromUtf16(DbTransaction::SavedNothingWhileRead));
            return false;
        }
        WaitCursor wait;
        saved = SavePaymentSlip(*db(), m_side, edit);
    }
    // Edits and edit state stay as they are, so the user can correct the slip and save again.
    if (!saved)
        return false;
    m_edit = edit;
    setEditState(EditState::Browse);
    fillList();
    // `fillList()` stays on the slip selected before, which for a new slip is another one, so the
    // saved slip is looked up by its ID. If it is dated outside the display period it is not
    // listed and the former selection stays.
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].ID == edit.slip.ID)
            m_index = i;
    updateNavigation();
    if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    return true;
}

void PaymentSlipWindow::eCancelExecute()
{
    // Cancelling is never refused while another window reads: the probe only connects again.
    m_services.dm.checkSessionAlive();
    cancelEdits();
}

// The open editor is dropped first so that its text cannot land in the reloaded lines. The stored
// slip is then read again, also when a new one was being entered. Browse is set at the end because
// `LoadSlip()` may return early without touching the state.
void PaymentSlipWindow::cancelEdits()
{
    SlipGrid->cancelEditor();
    if (m_index >= 0 && m_index < m_list.size())
        LoadSlip();
    else
        clearSlipView();
    setEditState(EditState::Browse);
}

bool PaymentSlipWindow::eDeleteExecute()
{
    if (!probe() || !db() || !m_services.dm.checkWriteRight())
        return false;
    if (m_index < 0 || m_index >= m_list.size()) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    // The delete works on a slip as read from the database. On the list page `m_edit` may hold
    // none or another one than the selected, since moving in the list does not load slips, so it
    // is read here first.
    if (PageControl1->currentWidget() == TabSheet1 || !m_edit.asRead || m_edit.slip.ID != m_list[m_index].ID) {
        std::optional<PaymentSlipEdit> edit;
        try {
            edit = LoadPaymentSlip(*db(), m_side, m_list[m_index].ID);
        } catch (const std::exception &e) {
            ReportDbError(e);
            return false;
        }
        if (!edit)
            return false;
        m_edit = *edit;
    }
    if (!DeletePaymentSlip(*db(), m_side, m_edit))
        return false;
    m_index = std::min(m_index, int(m_list.size()) - 2);
    fillList();
    if (m_list.isEmpty())
        clearSlipView();
    else if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    return true;
}

// 1 to 4 stand for first, previous, next and last. List and index are looked at only after the
// question, because a save in it refills the list and may move the index. Previous and next stop
// at the ends: with 5 slips, next from index 4 stays on 4.
void PaymentSlipWindow::eNavigate(int tag)
{
    if (!ConfirmSavePending() || m_list.isEmpty())
        return;
    const int n = int(m_list.size());
    switch (tag) {
    case 1: m_index = 0; break;
    case 2: m_index = std::max(0, m_index - 1); break;
    case 3: m_index = std::min(n - 1, m_index + 1); break;
    default: m_index = n - 1; break;
    }
    DBGridEx2->setCurrentCell(m_index + 1, LDate);
    if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    updateNavigation();
}

// True means the caller may go on: nothing was pending, or the edits were saved or dropped. After
// a yes the answer is that of the save, so a failed save also keeps the user on the slip.
bool PaymentSlipWindow::ConfirmSavePending()
{
    // Asked whatever the server's state: a server lost meanwhile is connected again by the save.
    // A date typed is finished first (and so edits the slip); one refused keeps the window, with
    // the reason shown, before anything is asked.
    if (!FinishTypedDates(this))
        return false;
    // So does a line's cell whose text is refused: its editor stays open with it.
    if (!SlipGrid->commitEditor())
        return false;
    if (m_state == EditState::Browse)
        return true;
    // Brings the window in front before asking, so the user sees which slip the question is about,
    // for instance when the program is being closed.
    BringChildForward(this);
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return ePostExecute();
    // いいえ lets the edits go without a probe: a server away is not waited for to drop them.
    cancelEdits();
    return true;
}

// The list is opened anew only when the dialog was accepted. Pending edits are settled before it,
// because the list read afterwards may no longer hold the slip.
void PaymentSlipWindow::eOptionExecute()
{
    if (!probe() || !ConfirmSavePending() || !m_services.registry)
        return;
    std::unique_ptr<QDialog> dialog = m_services.registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    // The page "伝票".
    m_services.registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 3);
    if (runDialog(*dialog) != QDialog::Accepted)
        return;
    OpenByPeriod();
}

// Can be used in the middle of editing: no slip is loaded or saved, and the typed lines keep their
// codes and amounts.
void PaymentSlipWindow::OpenMethodRegister()
{
    if (!canModify() || !probe() || !m_services.registry)
        return;
    std::unique_ptr<QDialog> dialog = m_services.registry->createDialog(QStringLiteral("TfmClsHowto"), m_services, this);
    if (!dialog)
        return;
    const qint64 partner = currentPartnerId();
    runDialog(*dialog);
    dialog.reset();
    // The methods as the register left them; the lines show their names again.
    readMethods();
    {
        const bool filling = m_filling;
        // Choosing the same partner again after the lists were rebuilt is not an edit, so it runs
        // as filling.
        m_filling = true;
        setPartner(partner);
        m_filling = filling;
    }
    // Only class and name are written anew. A code removed in the register stays on its line with
    // an empty name, and its class then follows from the number.
    for (int row = 1; row < SlipGrid->rowCount(); ++row) {
        const QString code = SlipGrid->cellText(row, ColCode);
        if (!code.isEmpty()) {
            SlipGrid->setCellText(row, ColClass, classWord(code.toInt()));
            SlipGrid->setCellText(row, ColName, methodName(code.toInt()));
        }
    }
}

// Only the list can be printed from here. The dialog gets the report's name and later calls
// `PrintSlipList()` through the routine attached in the constructor.
void PaymentSlipWindow::ePrintExecute()
{
    if (!probe())
        return;
    if (m_list.isEmpty()) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (PageControl1->currentWidget() != TabSheet1 || !m_services.printDlg)
        return;
    m_services.printDlg->ShowReports({m_words.report.reportName});
}

// The range printed comes from the print dialog, not from the display period, so the report may
// hold slips other than those listed. Errors are not caught here and reach the caller.
bool PaymentSlipWindow::PrintSlipList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    return PrintPaymentSlipList(*db(), m_side, m_words.report, canvas, settings, ReadFoundInfo(*db()), settings.DateFrom,
                                settings.DateTo);
}

// The number of lines is fixed, so the last one drops out. The question is asked when that line
// has a code, and before the slip is marked, so a refusal leaves no edit behind.
void PaymentSlipWindow::InsertRow()
{
    if (!canModify())
        return;
    const int row = std::max(1, SlipGrid->currentRow());
    const bool lastFilled = !SlipGrid->cellText(PaymentSlipRows, ColCode).trimmed().isEmpty();
    if (lastFilled
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("最終行にあるデータが削除されます。\r\nよろしいですか。"))
               != MsgAnswer::Yes)
        return;
    markEdited();
    // Runs from the bottom up, so each row is copied before it is overwritten. Inserting at row 3
    // moves 3 to 4 and 4 to 5 and so on, and row 3 is then cleared.
    for (int r = PaymentSlipRows; r > row; --r)
        SlipGrid->setRowTexts(r, SlipGrid->rowTexts(r - 1));
    SlipGrid->clearRow(row);
    RecalcTotal();
}

// Closes the gap from the top down, each row taking the one below it, and clears the last, which
// would otherwise stand there twice.
void PaymentSlipWindow::DeleteRow()
{
    if (!canModify())
        return;
    const int row = std::max(1, SlipGrid->currentRow());
    markEdited();
    for (int r = row; r < PaymentSlipRows; ++r)
        SlipGrid->setRowTexts(r, SlipGrid->rowTexts(r + 1));
    SlipGrid->clearRow(PaymentSlipRows);
    RecalcTotal();
}

void PaymentSlipWindow::ClearRow()
{
    if (!canModify())
        return;
    markEdited();
    SlipGrid->clearRow(std::max(1, SlipGrid->currentRow()));
    RecalcTotal();
}

// Writes an amount taken from the current history entry into the current line. The line needs a
// class, and thus a method, first; without it, or without a history entry, nothing happens.
void PaymentSlipWindow::PasteFromHistory(HistoryPaste paste)
{
    const int row = std::max(1, SlipGrid->currentRow());
    const int h = DBGridEx1->currentRow() - 1;
    if (!canModify() || h < 0 || h >= m_history.size() || SlipGrid->cellText(row, ColClass).isEmpty())
        return;
    // The target row is left out, so the amount about to be replaced does not count among the
    // others and pasting twice gives the same result.
    QStringList others;
    for (int r = 1; r <= PaymentSlipRows; ++r)
        if (r != row)
            others << SlipGrid->cellText(r, ColAmount);
    markEdited();
    SlipGrid->setCellText(row, ColAmount, PasteAmount(paste, m_history[h], others).toString());
    RecalcTotal();
}

// Writes the number kept with the list entry as if it had been typed as a code. Except on the last
// line, the cursor goes on to the amount.
void PaymentSlipWindow::PutMethodInRow()
{
    QListWidgetItem *item = DB_Shouhin->currentItem();
    if (!item || !canModify())
        return;
    const int row = std::max(1, SlipGrid->currentRow());
    markEdited();
    writeMethod(row, QString::number(item->data(Qt::UserRole).toInt()));
    if (row < PaymentSlipRows)
        SlipGrid->setCurrentCell(row, ColAmount);
    SlipGrid->setFocus();
}

// An ignored event keeps the window open; this is the case when the save failed, or when a date or
// a cell text was refused.
void PaymentSlipWindow::closeEvent(QCloseEvent *event)
{
    if (!ConfirmSavePending()) {
        event->ignore();
        return;
    }
    TChildWindow::closeEvent(event);
}

void PaymentSlipWindow::adjustColumnWidths()
{
    // The list's customer column, the line grid's method name and the history's six equal columns
    // take the room the window gives them.
    const auto room = [](StringGrid *grid, int skip) {
        int used = 0;
        for (int c = 0; c < grid->colCount(); ++c)
            if (c != skip && grid->colWidth(c) > 0)
                used += grid->colWidth(c);
        return grid->viewport()->width() - used - 2;
    };
    DBGridEx2->setColWidth(LPartner, std::max(160, room(DBGridEx2, LPartner)));
    const int name = std::max(120, room(SlipGrid, ColName));
    SlipGrid->setColWidth(ColName, name);
    for (int c = 0; c < SlipGrid->colCount(); ++c)
        SlipGrid2->setColWidth(c, SlipGrid->colWidth(c));
    // Each column wide enough for its heading (and the dates for a date), also while the grid is
    // empty; what the grid has beyond that is shared equally.
    const std::array<int, 6> needed = historyHeadingWidths();
    const int total = std::accumulate(needed.begin(), needed.end(), 0);
    // With headings needing 420 in a viewport of 500, (500 - 2 - 420) / 6 gives each column 13
    // more. A narrower grid gives a negative share, which becomes 0, so no column falls below its
    // heading.
    const int extra = std::max(0, (DBGridEx1->viewport()->width() - 2 - total) / 6);
    for (int c = 0; c < 6; ++c)
        DBGridEx1->setColWidth(c, needed[c] + extra);
}

std::array<int, 6> PaymentSlipWindow::historyHeadingWidths() const
{
    // The two dates are shown whole ("2026/11/30"); the amounts are drawn narrower when they must.
    const QFontMetrics metrics = DBGridEx1->fontMetrics();
    const int date = metrics.horizontalAdvance(QStringLiteral("8888/88/88")) + 8;
    std::array<int, 6> needed{};
    // The largest of three: 40 as the floor, the caption with its margin, and for the first two
    // columns the date. A caption 52 wide needs 60, but with a date width of 82 its column takes
    // 82.
    for (int c = 0; c < 6; ++c)
        needed[c] = std::max({40, metrics.horizontalAdvance(m_words.historyCaptions.value(c)) + 8, c < 2 ? date : 0});
    return needed;
}

void PaymentSlipWindow::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    adjustColumnWidths();
}

// The viewports get their real size only when the window is laid out and shown, so widths set
// earlier would not fit.
void PaymentSlipWindow::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    adjustColumnWidths();
}

void PaymentSlipWindow::windowActivated()
{
    rereadClosedMarks();
}

bool PaymentSlipWindow::event(QEvent *event)
{
    // A window of its own comes to the front by a top-level activation; inside the main window's
    // child area the child frame's activation does it (hooked on show).
    if (event->type() == QEvent::WindowActivate && isWindow())
        rereadClosedMarks();
    return TChildWindow::event(event);
}

void PaymentSlipWindow::rereadClosedMarks()
{
    // Another seat's closing (or this seat's own closing window) may have taken slips in
    // meanwhile: the closed marks are read again whenever the window comes to the front while no
    // slip is being edited.
    if (m_state != EditState::Browse || m_filling || !m_services.dm.mayReadUnasked())
        return;
    fillList();
    // The list is fresh, but its current entry need not be the slip on the slip page. The IDs are
    // compared so that the mark of one slip is not put on another; the slip's own contents are not
    // read again.
    if (m_index >= 0 && m_index < m_list.size() && m_edit.asRead && m_list[m_index].ID == m_edit.slip.ID) {
        m_closed = m_list[m_index].closed;
        showClosedState();
    }
}
