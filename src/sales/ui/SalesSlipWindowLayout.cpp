// How the sales slip window's slip page is put together: the header with the customer, the deal
// kind, the tax mode, the dates, the billing marks and the guest panel; the line grid with its menu
// and the totals under it; the goods picker at the right. What the controls do is in
// SalesSlipWindow.cpp.
#include "sales/ui/SalesSlipWindow.h"

#include "common/FixedLists.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/GridClipboard.h"
#include "widgets/ui/NumberedList.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The right alignment puts the text against the field that follows it in the row. The parent given
// here owns the label, so callers keep no pointer to it.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The header's dates: the sales date proposes the closing dates, the closing date the collection
// date, from a finished date only.
QDateEdit *datePicker(const char *name, QWidget *parent)
{
    // The box is handed back as a plain QDateEdit, so the header members and the dateChanged
    // connections need not know the derived class. The calendar popup and the fixed display format
    // are the same for the sales, closing and collection dates.
    auto *d = new DateBox(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    d->setMinimumWidth(110);
    return d;
}

// Hours and minutes are shown, without seconds. The object name goes through Latin-1, so names
// passed here have to stay within that character set.
QTimeEdit *timePicker(const char *name, QWidget *parent)
{
    auto *t = new QTimeEdit(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setDisplayFormat(QStringLiteral("HH:mm"));
    return t;
}

// The position of an item is its meaning: the handlers in buildHeader pass the index on or store
// it in the header row. Reordering the items, or inserting one before the end, would therefore
// change what stored numbers stand for.
QComboBox *dropDown(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// Turns a fixed list of string views into the QStringList a combo box takes. The texts are copied
// and the order is kept, so the index of a combo entry is also the index in the fixed list.
QStringList names(const auto &list)
{
    QStringList out;
    for (const QStringView n : list)
        out << n.toString();
    return out;
}

} // namespace

// Creates the header controls, lays them out and connects them last. The combo boxes are already
// filled by then, so filling them cannot reach a handler. The returned box holds the header frame
// above the guest panel; placing it on the page is left to the caller.
QWidget *TfmSalesSlip::buildHeader()
{
    auto *box = new QWidget(DetailPage);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    HeaderPanel1 = new QFrame(box);
    HeaderPanel1->setObjectName(QStringLiteral("HeaderPanel1"));
    HeaderPanel1->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(HeaderPanel1);
    g->setContentsMargins(6, 4, 6, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    DB_No = new QLineEdit(HeaderPanel1);
    DB_No->setObjectName(QStringLiteral("DB_No"));
    // Click focus keeps the slip number out of the Tab order, so keyboard entry passes it by and
    // it is changed by clicking into it.
    DB_No->setFocusPolicy(Qt::ClickFocus);
    DB_No->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DB_No->setAccessibleName(QStringLiteral("伝票番号"));
    // With at most nine digits the number always fits the toLongLong conversion in the edit
    // handler below.
    SetTextRule(DB_No, KeyFilters::Digits, 9);
    DB_No->setFixedWidth(90);
    CustCode = new QLineEdit(HeaderPanel1);
    CustCode->setObjectName(QStringLiteral("CustCode"));
    SetTextRule(CustCode, KeyFilters::UpperAlnum, 10);
    CustCode->setFixedWidth(80);
    // No signal of the code field is connected in this function. The window sees its key and focus
    // events through eventFilter instead, so this line is needed for the field to be watched.
    CustCode->installEventFilter(this);
    DB_CustomerName = new QComboBox(HeaderPanel1);
    DB_CustomerName->setObjectName(QStringLiteral("DB_CustomerName"));
    DB_CustomerName->setMinimumWidth(260);
    DB_CustomerName->setMaxVisibleItems(30);
    plButton4 = new QPushButton(QStringLiteral("…"), HeaderPanel1);
    plButton4->setObjectName(QStringLiteral("plButton4"));
    plButton4->setFixedWidth(28);
    plButton4->setToolTip(QStringLiteral("得意先台帳から選択"));
    SalesDate = datePicker("SalesDate", HeaderPanel1);
    // The index goes to KeitaiSelect: 0 is a cash sale, 1 is credit billed per slip, 2 is credit
    // billed at the closing date.
    Keitai = dropDown("Keitai", {QStringLiteral("現金販売"), QStringLiteral("掛（都度請求）"), QStringLiteral("掛（締め請求）")},
                      HeaderPanel1);
    // The index goes to ZeiSelect: 0 is tax included, 1 is tax added on the slip total, 2 is tax
    // added on the invoice total.
    Zei = dropDown("Zei", {QStringLiteral("税込"), QStringLiteral("税抜(伝票計)"), QStringLiteral("税抜(請求計)")}, HeaderPanel1);
    SimeDate = datePicker("SimeDate", HeaderPanel1);
    SihaDate = datePicker("SihaDate", HeaderPanel1);
    ProsMsg01 = new QLabel(HeaderPanel1);
    ProsMsg01->setObjectName(QStringLiteral("ProsMsg01"));
    ProsMsg02 = new QLabel(HeaderPanel1);
    ProsMsg02->setObjectName(QStringLiteral("ProsMsg02"));
    // Both billing marks share one enlarged bold font derived from the label's own, so they follow
    // the application font: 10 pt becomes 14 pt.
    QFont big = ProsMsg01->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    for (QLabel *l : {ProsMsg01, ProsMsg02}) {
        l->setFont(big);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(70);
    }

    // Code, name and register button form one field group. It spans grid columns 3 to 5, above the
    // tax mode and closing date of the second row, and the name combo takes the spare width.
    auto *customerRow = new QHBoxLayout;
    customerRow->setSpacing(2);
    customerRow->addWidget(CustCode);
    customerRow->addWidget(DB_CustomerName, 1);
    customerRow->addWidget(plButton4);
    g->addWidget(caption(QStringLiteral("伝票番号"), HeaderPanel1), 0, 0);
    g->addWidget(DB_No, 0, 1);
    g->addWidget(caption(QStringLiteral("得 意 先"), HeaderPanel1), 0, 2);
    g->addLayout(customerRow, 0, 3, 1, 3);
    g->addWidget(caption(QStringLiteral("販売日"), HeaderPanel1), 0, 6);
    g->addWidget(SalesDate, 0, 7);
    // The second row's fields stand under the first row's, so that the header fits the window
    // at the main window's first size.
    g->addWidget(caption(QStringLiteral("取引区分"), HeaderPanel1), 1, 0);
    g->addWidget(Keitai, 1, 1);
    g->addWidget(caption(QStringLiteral("消費税"), HeaderPanel1), 1, 2);
    g->addWidget(Zei, 1, 3);
    g->addWidget(caption(QStringLiteral("締め日"), HeaderPanel1), 1, 4);
    g->addWidget(SimeDate, 1, 5);
    g->addWidget(caption(QStringLiteral("回収日"), HeaderPanel1), 1, 6);
    g->addWidget(SihaDate, 1, 7);
    // The billing marks stand beside both header rows, hence the row span of 2.
    g->addWidget(ProsMsg01, 0, 8, 2, 1);
    g->addWidget(ProsMsg02, 0, 9, 2, 1);
    // Column 10 holds no control. It takes up the extra width of a wide window, so that the
    // columns before it stay together at the left.
    g->setColumnStretch(10, 1);
    v->addWidget(HeaderPanel1);

    GuestPanel = new QFrame(box);
    GuestPanel->setObjectName(QStringLiteral("GuestPanel"));
    GuestPanel->setFrameShape(QFrame::StyledPanel);
    auto *h = new QHBoxLayout(GuestPanel);
    h->setContentsMargins(6, 2, 6, 2);
    GuestType = dropDown("GuestType", names(GuestTypeNames), GuestPanel);
    GuestAge = dropDown("GuestAge", names(GuestAgeNames), GuestPanel);
    // The texts run from 0 to 20, so text and index agree and the handlers can store the index
    // directly as the number of guests.
    QStringList counts;
    for (int i = 0; i <= 20; ++i)
        counts << QString::number(i);
    DBComboBox1 = dropDown("DBComboBox1", counts, GuestPanel);
    DBComboBox2 = dropDown("DBComboBox2", counts, GuestPanel);
    InTime = timePicker("InTime", GuestPanel);
    OutTime = timePicker("OutTime", GuestPanel);
    h->addWidget(caption(QStringLiteral("客タイプ"), GuestPanel));
    h->addWidget(GuestType);
    h->addWidget(caption(QStringLiteral("客年代"), GuestPanel));
    h->addWidget(GuestAge);
    h->addSpacing(8);
    h->addWidget(caption(QStringLiteral("客数"), GuestPanel));
    h->addWidget(caption(QStringLiteral("男"), GuestPanel));
    h->addWidget(DBComboBox1);
    h->addWidget(caption(QStringLiteral("女"), GuestPanel));
    h->addWidget(DBComboBox2);
    h->addSpacing(8);
    h->addWidget(caption(QStringLiteral("入店"), GuestPanel));
    h->addWidget(InTime);
    h->addWidget(caption(QStringLiteral("出店"), GuestPanel));
    h->addWidget(OutTime);
    h->addStretch();
    v->addWidget(GuestPanel);

    // The header's edits.
    connect(DB_CustomerName, &QComboBox::activated, this, [this](int index) {
        // The customer's ID is kept as item data, since the position in the combo says nothing
        // about it. The comparison stands before takeHeaderChange, so picking the same customer
        // again does not ask for a change. The ID must be in m_head before CustomerChosen runs,
        // because that method takes no argument.
        const qint64 id = DB_CustomerName->itemData(index).toLongLong();
        if (id == m_head.CustomerID || !takeHeaderChange())
            return; // the same customer: its terms stay as the slip has them
        m_head.CustomerID = id;
        CustomerChosen();
    });
    connect(plButton4, &QPushButton::clicked, this, &TfmSalesSlip::plButton4Click);
    // Unlike activated, which follows a choice by the user, dateChanged is also emitted when code
    // sets a different date. Whatever fills these fields has to reckon with the date slots
    // running, unless it blocks their signals.
    connect(SalesDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SalesDateChange);
    connect(Keitai, &QComboBox::activated, this, &TfmSalesSlip::KeitaiSelect);
    connect(Zei, &QComboBox::activated, this, &TfmSalesSlip::ZeiSelect);
    connect(SimeDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SimeDateChange);
    connect(SihaDate, &QDateEdit::dateChanged, this, &TfmSalesSlip::SihaDateChange);
    // Builds a slot from a small assignment. The slot asks takeHeaderChange first and leaves
    // m_head untouched when that refuses. The generic parameter takes the type of the signal's
    // argument, so one helper serves indexes, times and texts. Choosing the third age entry, for
    // example, calls it with 2 and sets GuestAge to 2.
    const auto headEdit = [this](auto apply) {
        return [this, apply](auto value) {
            if (takeHeaderChange())
                apply(m_head, value);
        };
    };
    connect(GuestType, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.GuestType = i; }));
    connect(GuestAge, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.GuestAge = i; }));
    connect(DBComboBox1, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.Man = i; }));
    connect(DBComboBox2, &QComboBox::activated, this, headEdit([](SaleMastRow &h, int i) { h.Woman = i; }));
    // Like dateChanged, timeChanged also fires when code sets a different time, so showing a slip
    // can reach this handler as well as typing.
    connect(InTime, &QTimeEdit::timeChanged, this, headEdit([](SaleMastRow &h, const QTime &t) { h.InTime = t; }));
    connect(OutTime, &QTimeEdit::timeChanged, this, headEdit([](SaleMastRow &h, const QTime &t) { h.OutTime = t; }));
    // textEdited reports typing but not setText, so showing a slip does not count as an edit. An
    // emptied field is stored as 0.
    connect(DB_No, &QLineEdit::textEdited, this,
            headEdit([](SaleMastRow &h, const QString &t) { h.SalesNo = t.trimmed().toLongLong(); }));
    return box;
}

// Builds the middle of the slip page from top to bottom: line grid, totals grid, memo field. The
// line grid and the totals are separate grids; they are filled elsewhere, and this function sets
// up their columns, rules and signals.
QWidget *TfmSalesSlip::buildGrids()
{
    auto *box = new QWidget(DetailPage);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    SalesGrid = new StringGrid(box);
    SalesGrid->setObjectName(QStringLiteral("SalesGrid"));
    const auto right = [](GridColumn c) { return c.right(); };
    // The vector has one slot per SalesCol value, and the columns are placed by those constants,
    // so their order on screen comes from SalesCol and not from the order of these statements.
    std::vector<GridColumn> cols(SalesCol::Count);
    cols[0] = GridColumn(QStringLiteral("#"), 30);
    cols[SalesCol::GoodsNo] = right(GridColumn(QStringLiteral("商品番号"), 60).text(9, KeyFilters::Digits).noInputMethod());
    cols[SalesCol::Name] = GridColumn(QStringLiteral("商品名"), 231);
    cols[SalesCol::Mark] = GridColumn(QStringLiteral("※"), 30).check(SalesMarkOn, SalesMarkOff);
    cols[SalesCol::Remark] = GridColumn(QStringLiteral("摘要/お好み"), 80).list({}, SalesRemarkBytes);
    cols[SalesCol::Quantity] =
        right(GridColumn(QStringLiteral("数量"), 50).text(12, KeyFilters::Decimal).noInputMethod().masked(QStringLiteral("###.###")));
    cols[SalesCol::Unit] = GridColumn(QStringLiteral("単位"), 30);
    cols[SalesCol::Price] =
        right(GridColumn(QStringLiteral("単価"), 70).text(14, KeyFilters::Decimal).numeric(NumberKind::Money).noInputMethod().masked(QStringLiteral("#,###")));
    cols[SalesCol::Amount] = right(GridColumn(QStringLiteral("金額"), 80).masked(QStringLiteral("#,###")));
    // The headings are looked up by distance from SalesCol::Cost: Cost takes entry 0, the column
    // after it entry 1. A column added behind Cost needs a heading here at the same place, or the
    // loop would read beyond the array.
    const char *hidden[] = {"原価", "調書No", "割引", "返品", "税抜単価", "課税", "商品名"};
    for (int c = SalesCol::Cost; c < SalesCol::Count; ++c)
        cols[c] = GridColumn(QString::fromUtf8(hidden[c - SalesCol::Cost])).hidden().unselectable();
    // Name, unit and amount were given no text, tick or list editor above; the tint shows the user
    // that they are not typed in.
    const QColor readOnly(0xf3, 0xf3, 0xe8);
    for (int c : {SalesCol::Name, SalesCol::Unit, SalesCol::Amount})
        cols[c].background = readOnly;
    SalesGrid->setColumns(cols);
    SalesGrid->setRowCount(SalesGridMinRows);
    SalesGrid->setRowsMovable(true);
    SalesGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The mark can be edited only while the closing date, not the sales date, lies in a new tax
    // period of the entry's calendar. Date and calendar are read each time the grid asks, so a
    // changed closing date counts without setting the predicate again.
    SalesGrid->setEditPredicate([this](int, int col) {
        if (col == SalesCol::Mark)
            return IsNewTaxPeriod(m_entry.context().calendar, SimeDate->date());
        return true;
    });
    SalesGrid->setEnterMoves(1, SalesEnterMoves(1, false));
    SalesGrid->setEnterMoves(2, SalesEnterMoves(2, false));
    connect(SalesGrid, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) { cellEdited(row, col); });
    // The entry still has the old order when takeChange is asked, so the showEntry passed to it
    // would bring the grid back to that order.
    connect(SalesGrid, &StringGrid::rowMoved, this, [this](int from, int to) {
        // The grid moved the texts; the entry follows (no recalculation).
        if (!takeChange([this] { showEntry(); }))
            return;
        // Only the rows between the two positions have shifted: a move from 5 to 2 rewrites rows 2
        // to 5. The second bound is needed because the grid is given a minimum number of rows,
        // which can be more than the entry holds.
        for (int r = std::min(from, to); r <= std::max(from, to) && r < m_entry.rowCount(); ++r)
            m_entry.setRowTexts(r, SalesGrid->rowTexts(r));
        showEntry();
    });

    // The context menu: row operations, remark phrases, bulk entry.
    SalesGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes an action owned by the grid and ties it to a method of the window. The menu lists the
    // grid's actions in the order they were added, so the order of the calls below is the order on
    // screen.
    const auto menu = [this](const char *name, const QString &text, void (TfmSalesSlip::*slot)()) {
        auto *a = new QAction(text, SalesGrid);
        a->setObjectName(QString::fromLatin1(name));
        SalesGrid->addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N3 = menu("N3", QStringLiteral("行挿入"), &TfmSalesSlip::N3Click);
    N6 = menu("N6", QStringLiteral("行削除"), &TfmSalesSlip::N6Click);
    N7 = menu("N7", QStringLiteral("行クリア"), &TfmSalesSlip::N7Click);
    auto *sep = new QAction(SalesGrid);
    sep->setSeparator(true);
    SalesGrid->addAction(sep);
    Note = menu("Note", QStringLiteral("摘要／お好み登録"), &TfmSalesSlip::NoteExecute);
    // The phrase register is offered only if the registry knows its window. This is decided once,
    // while the page is built, so that window has to be registered earlier. The action exists
    // either way, so Note can be used without a null check.
    Note->setVisible(services().registry && services().registry->has(QStringLiteral("TfmClsSaleNote")));
    N8 = menu("N8", QStringLiteral("商品一括入力"), &TfmSalesSlip::N8Click);
    // The main window's cut, copy and paste, on the grid's cell.
    auto *clipSep = new QAction(SalesGrid);
    clipSep->setSeparator(true);
    SalesGrid->addAction(clipSep);
    const GridClipboardActions clip = MakeGridClipboardActions(SalesGrid, SalesGrid);
    SalesGrid->addActions({clip.cut, clip.copy, clip.paste});
    v->addWidget(SalesGrid, 1);

    SalesGrid2 = new StringGrid(box);
    SalesGrid2->setObjectName(QStringLiteral("SalesGrid2"));
    // As in the line grid, every column has its slot, but columns 0 to 2 are set by plain number
    // and the rest by SalesTotalCol. Column 1 and those from NetSum on stay hidden and can carry
    // values without showing them.
    std::vector<GridColumn> totals(SalesTotalCol::Count);
    totals[0] = GridColumn(QString(), 30);
    totals[1] = GridColumn().hidden();
    totals[2] = GridColumn(QStringLiteral(" "), 80);
    // One title for each column from Cost to Sum, found by the distance from Cost. The two have to
    // be changed together.
    const char *titles[] = {"原価", "粗利益", "(返品額)", "（値引額）", "税込金額", "内税", "合　計"};
    for (int c = SalesTotalCol::Cost; c <= SalesTotalCol::Sum; ++c)
        totals[c] = right(GridColumn(QString::fromUtf8(titles[c - SalesTotalCol::Cost]), 80).masked(QStringLiteral("#,##0")));
    for (int c = SalesTotalCol::NetSum; c < SalesTotalCol::Count; ++c)
        totals[c] = GridColumn().hidden();
    SalesGrid2->setColumns(totals);
    SalesGrid2->setRowNumbers(false);
    SalesGrid2->setRowCount(2);
    SalesGrid2->setReadOnly(true);
    // Without focus, neither Tab nor a click on the totals takes the cursor away from the line
    // being entered.
    SalesGrid2->setFocusPolicy(Qt::NoFocus);
    SalesGrid2->setStriped(false);
    SalesGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SalesGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are off, so the height has to fit the two rows exactly: with rows of 20
    // pixels it is 46, the last 6 being room for the frame.
    SalesGrid2->setFixedHeight(2 * SalesGrid2->defaultRowHeight() + 6);
    QFont bold = SalesGrid2->font();
    bold.setBold(true);
    SalesGrid2->setCellFont(1, SalesTotalCol::Sum, bold);
    v->addWidget(SalesGrid2);

    auto *memoRow = new QHBoxLayout;
    memoRow->setSpacing(4);
    DB_Memo = new QLineEdit(box);
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    DB_Memo->setValidator(new TextRuleValidator({}, 120, DB_Memo));
    // Typing alone triggers this, so showing the memo of another slip leaves the edit state as it
    // is. The text is stored untrimmed, and a refused change leaves m_head.Memo as it was.
    connect(DB_Memo, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (takeHeaderChange())
            m_head.Memo = t;
    });
    memoRow->addWidget(new QLabel(QStringLiteral(" 　備考"), box));
    memoRow->addWidget(DB_Memo, 1);
    v->addLayout(memoRow);
    return box;
}

// Puts the class filter and its button above the goods list, which gets the remaining height. The
// panel is both returned for the layout and kept in PickerPanel. The lists are still empty here.
QWidget *TfmSalesSlip::buildPicker()
{
    PickerPanel = new QWidget(DetailPage);
    PickerPanel->setObjectName(QStringLiteral("PickerPanel"));
    auto *v = new QVBoxLayout(PickerPanel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *row = new QHBoxLayout;
    DB_Bunrui = new QComboBox(PickerPanel);
    DB_Bunrui->setObjectName(QStringLiteral("DB_Bunrui"));
    DB_Bunrui->setMaxVisibleItems(30);
    Button1 = new QPushButton(QStringLiteral("分類"), PickerPanel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(48);
    row->addWidget(DB_Bunrui, 1);
    row->addWidget(Button1);
    v->addLayout(row);
    DB_Shouhin = new QListWidget(PickerPanel);
    DB_Shouhin->setObjectName(QStringLiteral("DB_Shouhin"));
    DB_Shouhin->setToolTip(QStringLiteral("ダブルクリックで明細に入力"));
    m_goodsNumbers = new NumberedListDelegate(DB_Shouhin);
    v->addWidget(DB_Shouhin, 1);
    // activated follows the user's choice, so filling the class list or setting its index from
    // code does not run the filter.
    connect(DB_Bunrui, &QComboBox::activated, this, &TfmSalesSlip::DB_BunruiClick);
    connect(Button1, &QPushButton::clicked, this, &TfmSalesSlip::Button1Click);
    // The clicked item is not passed on. The first press of a double-click has already made it the
    // list's current item, and that is the one PutGoodsInRow works with.
    connect(DB_Shouhin, &QListWidget::itemDoubleClicked, this, [this] { PutGoodsInRow(); });
    return PickerPanel;
}
