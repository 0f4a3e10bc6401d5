/*
 * Runs the stock-take slip window: a period list on one tab and, on the other, one take with its
 * header and a grid of counted foods. The frame's hooks load a slip, start a new one from the
 * dialog's conditions, save or delete it. The page works on two members: m_edit holds the take's
 * header and what was read, m_lines the rows on screen, and ShownTake joins them for saving. A
 * cell edit recalculates one line and then the total. Grid row r shows m_lines[r - 1], and the
 * column layout must be set up before rows are written.
 */
#include "stock/ui/TanaSlipWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "masters/EditSession.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "sales/SalesSlipHeader.h"
#include "widgets/TextRules.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const int HelpContext = 128;
const QString DeleteQuestion = QStringLiteral("伝票を削除します。よろしいですか？");

// Teal marks headings and the totals row, green the cells that are for reading, grey the editable
// cells beside the count, and white the count itself.
const QColor TitleTeal(1, 84, 86);
const QColor LightGreen(215, 234, 231);
const QColor LightGrey(242, 242, 242);

// The one placeholder is the first date to list; there is no upper limit. ID comes last in the
// order so that slips with the same date and number keep a fixed sequence.
QString listSql()
{
    return QStringLiteral("SELECT ID, AdjuDate, CardNo, EditAdju, SumPrice, Memo FROM AdjuMast WHERE AdjuDate >= ? "
                          "ORDER BY AdjuDate, CardNo, ID");
}

// Shifts each ASCII digit by its distance from '0' into the full-width block at U+FF10: 12 gives
// U+FF11 U+FF12, "１２". A negative number would have its minus sign shifted too, so n must not be
// below 0; the callers pass months.
QString fullWidthDigits(int n)
{
    QString s = QString::number(n);
    for (QChar &c : s)
        c = QChar(c.unicode() - u'0' + 0xFF10);
    return s;
}

// "導入時在庫", "１月棚卸" .. "１２月棚卸".
QStringList takeNames()
{
    QStringList names{QStringLiteral("導入時在庫")};
    for (int m = 1; m <= 12; ++m)
        names << fullWidthDigits(m) + QStringLiteral("月棚卸");
    return names;
}

// Must build the same text as the month entries of takeNames, so that a new slip's preset is one
// of the choices: a date in March gives "３月棚卸".
QString monthTakeName(const QDate &date)
{
    return fullWidthDigits(date.month()) + QStringLiteral("月棚卸");
}

// A quantity as the grid shows it: nothing for 0 where blank zeros are asked for.
QString quantityText(double v, bool blankZero)
{
    // The test is on the formatted text, not on the number, so whatever TanaQuantityText prints as
    // "0" is left blank.
    const QString text = TanaQuantityText(v);
    return blankZero && text == u"0" ? QString() : text;
}

// The rate typed: 100 when it is no number.
int rateOf(const QString &text)
{
    // A number outside -1000 to 1000 also falls back to 100, which keeps the cast to int in range:
    // "80" gives 80, "1500" gives 100.
    const std::optional<qint64> v = ParseInteger(text.trimmed());
    return v && *v >= -1000 && *v <= 1000 ? int(*v) : 100;
}

} // namespace

// --- The new-stock-take dialog ---------------------------------------------------------------------

TfmTanaAddDlg::TfmTanaAddDlg(QWidget *parent) : QDialog(parent)
{
    // Only collects the conditions. startInsert presets the fields, runs the dialog and reads them
    // back after it was accepted; nothing is stored here.
    setObjectName(QStringLiteral("fmTanaAddDlg"));
    setWindowTitle(QStringLiteral("棚卸伝票　材料一括表示条件"));
    AdjuDate = new DateBox(this);
    AdjuDate->setObjectName(QStringLiteral("AdjuDate"));
    AdjuDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    AdjuDate->setCalendarPopup(true);
    PriceType = new QComboBox(this);
    PriceType->setObjectName(QStringLiteral("PriceType"));
    PriceType->addItems(StockTakeBasisNames());
    PriceRateEdit = new SpinEdit(1, 100, 100, this);
    PriceRateEdit->setObjectName(QStringLiteral("PriceRateEdit"));
    SortCls1 = new QComboBox(this);
    SortCls1->setObjectName(QStringLiteral("SortCls1"));
    // The item order is the stored value: startInsert takes currentIndex of these boxes as
    // SortCls1 and SortCls2, just as it does for PriceType.
    SortCls1->addItems(StockTakeSortNames());
    SortCls2 = new QComboBox(this);
    SortCls2->setObjectName(QStringLiteral("SortCls2"));
    SortCls2->addItems(StockTakeSubKeyNames());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("実施日"), AdjuDate);
    auto *rate = new QHBoxLayout;
    rate->addWidget(PriceType, 1);
    rate->addWidget(new QLabel(QStringLiteral("の"), this));
    rate->addWidget(PriceRateEdit);
    rate->addWidget(new QLabel(QStringLiteral("％"), this));
    form->addRow(QStringLiteral("評価単価"), rate);
    auto *sort = new QHBoxLayout;
    sort->addWidget(SortCls1, 1);
    sort->addWidget(SortCls2, 1);
    form->addRow(QStringLiteral("並べ順"), sort);

    OkButton = new QPushButton(QStringLiteral("作成"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // 作成 takes the date typed into 実施日 first; a date refused keeps the dialog open.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        if (FinishTypedDates(this))
            accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The size is fixed once the layout is filled, because sizeHint depends on its content. A hint
    // of 410 by 150 gives 410 by 166, so larger fonts widen the dialog instead of cutting its
    // texts.
    setFixedSize(std::max(363, sizeHint().width()), std::max(166, sizeHint().height()));
}

// --- The window ------------------------------------------------------------------------------------

TfmTanaSlip::TfmTanaSlip(Services &services, QWidget *parent) : TSlipWindow(services, parent)
{
    setObjectName(QStringLiteral("fmTanaSlip"));
    // Closing must not destroy the object; the window stays usable for the next time it is shown.
    setAttribute(Qt::WA_DeleteOnClose, false);

    eOption = addOptionsAction();
    // Drops every connection the action already has, so that one click runs eDeleteSlip and not an
    // earlier handler as well.
    disconnect(eDelete, &QAction::triggered, nullptr, nullptr);
    connect(eDelete, &QAction::triggered, this, &TfmTanaSlip::eDeleteSlip);
    connect(eOption, &QAction::triggered, this, &TfmTanaSlip::eOptionExecute);
    ePost->setToolTip(QStringLiteral("登録保存"));

    // The header is built before the grids exist. That works because the handlers in buildHeader
    // that touch TanaGrid run on a user's choice, not while the controls are created.
    QVBoxLayout *detail = slipPageLayout(buildHeader());

    TanaGrid = new StringGrid(DetailPage);
    TanaGrid->setObjectName(QStringLiteral("TanaGrid"));
    TanaGrid->setStriped(false);
    TanaGrid->setFixedColors(TitleTeal, Qt::white);
    TanaGrid->setDefaultRowHeight(19);
    // The totals row is a grid of its own, without heading and one row high, so it stays in view
    // while the lines scroll. Its scroll bars are hidden; it follows TanaGrid's columns and
    // sideways position.
    TanaGrid2 = new StringGrid(DetailPage);
    TanaGrid2->setObjectName(QStringLiteral("TanaGrid2"));
    TanaGrid2->setReadOnly(true);
    TanaGrid2->setFixedRows(0);
    TanaGrid2->setRowNumbers(false);
    TanaGrid2->setStriped(false);
    TanaGrid2->setFixedColors(TitleTeal, Qt::white);
    TanaGrid2->setFixedHeight(TanaGrid2->defaultRowHeight() + 4);
    TanaGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TanaGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TanaGrid2->setFocusPolicy(Qt::NoFocus);
    detail->addWidget(TanaGrid, 1);
    detail->addWidget(TanaGrid2);
    // Scrolling either grid sideways scrolls the other.
    connect(TanaGrid->horizontalScrollBar(), &QScrollBar::valueChanged, TanaGrid2->horizontalScrollBar(), &QScrollBar::setValue);
    // The two connections do not chase each other: a scroll bar emits valueChanged only when its
    // value really changes, so the second setValue with the same number ends the round.
    connect(TanaGrid2->horizontalScrollBar(), &QScrollBar::valueChanged, TanaGrid->horizontalScrollBar(), &QScrollBar::setValue);

    auto *memo = new QHBoxLayout;
    memo->addWidget(new QLabel(QStringLiteral("　備考"), DetailPage));
    Edit2 = new QLineEdit(DetailPage);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setValidator(new TextRuleValidator({}, 120, Edit2));
    memo->addWidget(Edit2, 1);
    detail->addLayout(memo);

    // Row 0 is the heading. A cell can be edited when its row holds a food, not a group caption,
    // and cellOf knows its column; a column added to the grid stays closed until cellOf maps it.
    TanaGrid->setEditPredicate([this](int row, int col) {
        if (row < 1 || row > m_lines.size())
            return false;
        const TanaLine &l = m_lines[row - 1];
        return !l.isGroup && l.FoodsID > 0 && cellOf(col).has_value();
    });
    connect(TanaGrid, &StringGrid::cellEdited, this, &TfmTanaSlip::cellEdited);
    // textEdited comes from typing and not from setText, so filling the page in showHead does not
    // count as a change of the remark.
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (takeHeaderChange())
            m_edit.take.Memo = text;
    });

    fillChoices();
    // The layout setting is remembered before the columns are built from it; optionsChanged
    // compares against this value to see whether they must be rebuilt.
    m_caseUnit = ReadEnvOptions(services.settings).CaseUnit;
    SetupGridColumns();

    resize(1100, 680);
    Setup setup = slipSetup(QStringLiteral("棚卸伝票"), listSql(), SalesListParams, HelpContext, DeleteQuestion);
    // FitColumns addresses these columns by position: 2 and 3 are scaled and 4 takes the rest. A
    // column inserted or moved here needs the same change there.
    setup.columns = {
        DataColumn(QStringLiteral("AdjuDate"), QStringLiteral("実施日"), 80, FieldKind::Date).centred(),
        DataColumn(QStringLiteral("CardNo"), QStringLiteral("伝票番号"), 80, FieldKind::Integer),
        DataColumn(QStringLiteral("EditAdju"), QStringLiteral("入出庫先"), 200),
        DataColumn(QStringLiteral("SumPrice"), QStringLiteral("棚卸評価額"), 90, FieldKind::Money).masked(QStringLiteral("#,##0")),
        DataColumn(QStringLiteral("Memo"), QStringLiteral("備考"), 477),
    };
    setup.reports = {QStringLiteral("普通紙Ａ４（棚卸準備表）"), QStringLiteral("普通紙Ａ４（棚卸表）"),
                     QStringLiteral("普通紙Ａ４（棚卸明細表）")};
    setup.nothingToDelete = QStringLiteral("削除する伝票はありません。");
    // The list's widths are computed only while it is visible, so they are fitted again when its
    // tab comes up. The print action also depends on the tab, hence stateChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        FitColumns();
        stateChanged();
    });
    setupRegister(setup);

    // The window also works without a print dialog; then no report is attached. The three lambdas
    // capture this window, so they print what it holds at the time of the job.
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        reports.attach(this, QStringLiteral("TfmTanaSlip"), QStringLiteral("PrintCountSheet"),
                       [this](const ReportJob &job) { return PrintCountSheet(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("TfmTanaSlip"), QStringLiteral("PrintStockTakeList"),
                       [this](const ReportJob &job) { return PrintStockTakeList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("TfmTanaSlip"), QStringLiteral("PrintStockTakeDetail"),
                       [this](const ReportJob &job) { return PrintStockTakeDetail(job.canvas, job.settings); });
    }

    // When showPeriodList reports false, the page would have no content yet, so it is put into the
    // empty, disabled state here.
    if (!showPeriodList())
        ClearSlip();
    FitColumns();
    updateState();
}

TfmTanaSlip::~TfmTanaSlip() = default;

QWidget *TfmTanaSlip::buildHeader()
{
    auto *box = new QWidget(DetailPage);
    auto *h = new QGridLayout(box);
    h->setContentsMargins(4, 2, 4, 2);
    h->setHorizontalSpacing(6);
    // The lambda makes a right-aligned label as a child of the header box, which then owns it.
    const auto caption = [box](const QString &text) {
        auto *l = new QLabel(text, box);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    DBEdit6 = new QLineEdit(box);
    DBEdit6->setObjectName(QStringLiteral("DBEdit6"));
    DBEdit6->setReadOnly(true);
    DBEdit6->setFocusPolicy(Qt::NoFocus);
    DBEdit6->setMaximumWidth(90);
    plButton4 = new QPushButton(QStringLiteral("実施日"), box);
    plButton4->setObjectName(QStringLiteral("plButton4"));
    plButton4->setFocusPolicy(Qt::NoFocus);
    plButton4->setToolTip(QStringLiteral("Ctrl+クリックで実施日を変更できます"));
    // The button has no clicked handler; eventFilter sees the press and checks for Ctrl. The same
    // goes for plButton6 and the rate.
    plButton4->installEventFilter(this);
    TanaDate = new DateBox(box);
    TanaDate->setObjectName(QStringLiteral("TanaDate"));
    TanaDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    TanaDate->setCalendarPopup(true);
    TanaDate->setMinimumWidth(140);
    // The date starts locked, as does the rate in Edit1 below. Loading, inserting, saving and
    // clearing lock both again, so an unlock with Ctrl lasts for the slip at hand.
    TanaDate->setEnabled(false);
    DBComboBox3 = new QComboBox(box);
    DBComboBox3->setObjectName(QStringLiteral("DBComboBox3"));
    DBComboBox3->setEditable(true);
    DBComboBox3->setInsertPolicy(QComboBox::NoInsert);
    // 13 rows show the whole list of takeNames, the initial stock and twelve months, without
    // scrolling.
    DBComboBox3->setMaxVisibleItems(13);
    DBComboBox3->addItems(takeNames());
    DBComboBox3->lineEdit()->setValidator(new TextRuleValidator({}, 32, DBComboBox3));
    DBComboBox3->setMinimumWidth(180);
    DBLookupComboBox6 = new QComboBox(box);
    DBLookupComboBox6->setObjectName(QStringLiteral("DBLookupComboBox6"));
    DBLookupComboBox6->setMinimumWidth(140);

    DBLookupComboBox5 = new QComboBox(box);
    DBLookupComboBox5->setObjectName(QStringLiteral("DBLookupComboBox5"));
    DBLookupComboBox5->setMinimumWidth(200);
    DBLookupComboBox5->setMaxVisibleItems(30);
    CheckBox1 = new QCheckBox(QStringLiteral("全仕入先"), box);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    plButton6 = new QPushButton(QStringLiteral("評価単価"), box);
    plButton6->setObjectName(QStringLiteral("plButton6"));
    plButton6->setFocusPolicy(Qt::NoFocus);
    plButton6->setToolTip(QStringLiteral("Ctrl+クリックで評価率を変更できます"));
    plButton6->installEventFilter(this);
    ComboBox1 = new QComboBox(box);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The price basis is chosen in the dialog for a new slip, and the box here shows it. The
    // lines' prices were built from that basis, so it is not offered for change.
    ComboBox1->setEnabled(false);
    Edit1 = new QLineEdit(box);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(48);
    Edit1->setAlignment(Qt::AlignRight);
    SetTextRule(Edit1, KeyFilters::Digits, 3);
    Edit1->setEnabled(false);
    ComboBox2 = new QComboBox(box);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox3 = new QComboBox(box);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));

    h->addWidget(caption(QStringLiteral("伝票番号")), 0, 0);
    h->addWidget(DBEdit6, 0, 1);
    h->addWidget(plButton4, 0, 2);
    h->addWidget(TanaDate, 0, 3);
    h->addWidget(caption(QStringLiteral("入出庫先")), 0, 4);
    h->addWidget(DBComboBox3, 0, 5);
    h->addWidget(caption(QStringLiteral("担当者")), 0, 6);
    h->addWidget(DBLookupComboBox6, 0, 7);

    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("指定仕入先のみ印刷"), box));
    options->addWidget(DBLookupComboBox5);
    options->addWidget(CheckBox1);
    options->addSpacing(16);
    options->addWidget(plButton6);
    options->addWidget(ComboBox1);
    options->addWidget(Edit1);
    options->addWidget(new QLabel(QStringLiteral("％"), box));
    options->addSpacing(16);
    options->addWidget(new QLabel(QStringLiteral("並べ順"), box));
    options->addWidget(ComboBox2);
    options->addWidget(ComboBox3);
    options->addStretch(1);
    h->addLayout(options, 1, 0, 1, 9);
    h->setColumnStretch(8, 1);

    connect(TanaDate, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (!takeHeaderChange())
            return;
        // The lines keep their book stock and prices; the journal rows take the new date.
        m_edit.take.AdjuDate = date;
    });
    // Leaving the field fires this even when nothing was typed. The rate is therefore compared
    // first, and takeHeaderChange is asked only for a different value, so passing through does not
    // start an edit.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] {
        if (m_showing)
            return;
        const int rate = rateOf(Edit1->text());
        if (rate != m_edit.take.PriceRate && takeHeaderChange())
            m_edit.take.PriceRate = rate;
    });
    // Unlike textEdited, this signal also comes when showHead sets the text, not only from typing
    // or choosing.
    connect(DBComboBox3, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (takeHeaderChange())
            m_edit.take.EditAdju = text;
    });
    connect(DBLookupComboBox6, &QComboBox::activated, this, [this] {
        if (takeHeaderChange())
            m_edit.take.EmpCode = DBLookupComboBox6->currentData().toString();
    });
    // Choosing a supplier means printing for that one, so the check for all suppliers goes off.
    // activated comes from the user's choice, not from setCurrentIndex.
    connect(DBLookupComboBox5, &QComboBox::activated, this, [this] { CheckBox1->setChecked(false); });
    // Taking the check off needs a supplier to restrict to, so the first is selected if none is.
    // With an empty supplier list the index stays below 0, and printReport then prints all lines.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool all) {
        if (!all && DBLookupComboBox5->currentIndex() < 0 && DBLookupComboBox5->count() > 0)
            DBLookupComboBox5->setCurrentIndex(0);
    });
    // Both boxes reorder the rows on screen at once. The chosen keys reach the take through
    // ShownTake when the slip is saved.
    connect(ComboBox2, &QComboBox::activated, this, [this] { SortShownLines(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { SortShownLines(); });
    return box;
}

void TfmTanaSlip::fillChoices()
{
    ComboBox1->clear();
    ComboBox1->addItems(StockTakeBasisNames());
    ComboBox2->clear();
    ComboBox2->addItems(StockTakeSortNames());
    ComboBox3->clear();
    ComboBox3->addItems(StockTakeSubKeyNames());
    DBLookupComboBox6->clear();
    // The blank first entry stands for no employee. showHead falls back to it when the slip's code
    // is not in the list.
    DBLookupComboBox6->addItem(QString(), QString());
    DBLookupComboBox5->clear();
    if (!db())
        return;
    // The fixed lists above are filled before the database is asked, so a failed read is reported
    // and still leaves them usable.
    try {
        for (const CodeChoice &c : ReadCodeChoices(*db(), QStringLiteral("SELECT Code, Name FROM Employee ORDER BY Code COLLATE ja")))
            DBLookupComboBox6->addItem(c.name, c.code);
        for (const CodeChoice &c :
             ReadCodeChoices(*db(), QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY SupplierNo COLLATE ja, ID")))
            DBLookupComboBox5->addItem(c.name, c.code.toLongLong());
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

int TfmTanaSlip::codeno() const
{
    // m_codeno is -1 until ShowCodeColumn has run for the current columns; callers get 0 for that
    // time.
    return m_codeno < 0 ? 0 : m_codeno;
}

// --- The grids -------------------------------------------------------------------------------------

void TfmTanaSlip::SetupGridColumns()
{
    // The columns are pushed in the order of the column constants by which writeRow and cellOf
    // index them, so both must change together. The first four are common to both layouts; after
    // them come six quantity columns in the case layout, or three in the plain one.
    const QFont gothic(QStringLiteral("ＭＳ ゴシック"));
    const auto shown = [](const QString &title, int width, const QColor &bg) {
        return GridColumn(title, width).colors(bg).unselectable();
    };
    const auto decimal = [](const QString &title, int width, const QColor &bg) {
        return GridColumn(title, width).text(16, KeyFilters::Decimal).noInputMethod().right().colors(bg);
    };
    std::vector<GridColumn> cols;
    cols.push_back(GridColumn(QStringLiteral("#"), 30));
    cols.push_back(shown(QStringLiteral("ID"), 70, LightGreen).right());
    cols.push_back(shown(QStringLiteral("材料名"), 207, LightGreen));
    cols.push_back(shown(QStringLiteral("内容量"), 84, LightGreen).withFont(gothic));
    if (caseLayout()) {
        cols.push_back(shown(QStringLiteral("帳簿在庫"), 36, LightGreen).right());
        cols.push_back(shown(QStringLiteral("帳簿在庫"), 44, LightGreen).right());
        // Cases are whole numbers, so the decimal rule that the helper set is replaced by an
        // integer one. The loose quantity beside it keeps decimals.
        cols.push_back(decimal(QStringLiteral("実棚在庫"), 36, Qt::white).numeric(NumberKind::Integer).filter(KeyFilters::Integer));
        cols.push_back(decimal(QStringLiteral("実棚在庫"), 44, Qt::white));
        cols.push_back(decimal(QStringLiteral("差異"), 36, LightGrey).numeric(NumberKind::Integer).filter(KeyFilters::Integer));
        cols.push_back(decimal(QStringLiteral("差異"), 44, LightGrey));
    } else {
        cols.push_back(shown(QStringLiteral("帳簿在庫"), 81, LightGreen).right());
        cols.push_back(decimal(QStringLiteral("実棚在庫"), 81, Qt::white));
        cols.push_back(decimal(QStringLiteral("差異"), 81, LightGrey));
    }
    cols.push_back(decimal(QStringLiteral("評価単価"), 74, LightGrey).masked(QStringLiteral("#,###")));
    cols.push_back(shown(QStringLiteral("評価金額"), 80, LightGreen).right().masked(QStringLiteral("#,##0")));
    cols.push_back(GridColumn(QStringLiteral("摘要"), caseLayout() ? 134 : 120).list(FillAdjustReasons(), 20).colors(LightGrey));
    TanaGrid->clearHeaderSpans();
    TanaGrid->setColumns(cols);
    // Cases and loose quantity carry the same title twice; the span draws one heading over each
    // pair.
    if (caseLayout())
        for (int c : {int(kBookCases), int(kCountCases), int(kDiffCases)})
            TanaGrid->setHeaderSpan(0, c, 1, 2);

    // Copying the finished columns gives the totals row the same count, alignment and number
    // masks. Title, editor, colours and font are then overridden, so a new column needs no second
    // definition.
    std::vector<GridColumn> totals = cols;
    for (GridColumn &c : totals) {
        c.title.clear();
        c.editor = CellEditor::None;
        c.background = TitleTeal;
        c.foreground = Qt::white;
        c.font.reset();
    }
    TanaGrid2->setColumns(totals);
    TanaGrid2->setRowCount(1);

    const int cc = countedCol();
    if (caseLayout()) {
        // Entries give a range of columns and the column Enter goes to from there. Set 1 goes
        // round the counted cells: cases, loose, then back to cases with the flag set. Set 2 also
        // visits the differences, the price and the remark before it starts over.
        TanaGrid->setEnterMoves(1, {{kCode, kBookLoose, kCountCases}, {kCountCases, kCountCases, kCountLoose},
                                    {kCountLoose, kNote, kCountCases, true}});
        TanaGrid->setEnterMoves(2, {{kCode, kBookLoose, kCountCases}, {kCountCases, kCountCases, kCountLoose},
                                    {kCountLoose, kCountLoose, kDiffCases}, {kDiffCases, kDiffCases, kDiffLoose},
                                    {kDiffLoose, kDiffLoose, kPrice}, {kPrice, kPrice, kNote},
                                    {kValue, kNote, kCountCases, true}});
    } else {
        TanaGrid->setEnterMoves(1, {{pCode, pBook, cc}, {pCounted, pNote, cc, true}});
        TanaGrid->setEnterMoves(2, {{pCode, pBook, pCounted}, {pCounted, pCounted, pDiff}, {pDiff, pDiff, pPrice},
                                    {pPrice, pPrice, pNote}, {pValue, pNote, pCounted, true}});
    }
    m_codeno = -1; // the code column was rebuilt
    // With m_codeno at -1 the rows are written with codes for setting 0. ShowCodeColumn then sees
    // a different setting, even if it is 0, and puts in the right title, alignment and codes; the
    // other way round it would find no rows to correct.
    showLines();
    ShowCodeColumn();
}

void TfmTanaSlip::ShowCodeColumn()
{
    // Does nothing when the setting is unchanged, so it can be called after every options change.
    // Otherwise only the code cells are rewritten, and group rows are passed over because they
    // have no food.
    const int code = ReadEnvOptions(services().settings).codeno;
    if (code == m_codeno)
        return;
    m_codeno = code;
    GridColumn c = TanaGrid->columnSpec(kCode);
    c.title = code == 0 ? QStringLiteral("ID") : QStringLiteral("CODE");
    c.align = (code == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    TanaGrid->setColumn(kCode, c);
    const PageFill filling(*this);
    for (int r = 1; r <= m_lines.size() && r < TanaGrid->rowCount(); ++r)
        if (!m_lines[r - 1].isGroup)
            TanaGrid->setCellText(r, kCode, TanaFoodCode(m_lines[r - 1], code));
}

void TfmTanaSlip::FitColumns()
{
    // The list is scaled from a base width of 932: there g is 0 and the columns get 200 and 90; at
    // 1699 g is 1 and they get 400 and 180. The last column takes what is left, and none of the
    // three falls below 60.
    if (DBGrid1->isVisible()) {
        const double g = (DBGrid1->viewport()->width() - 932) / 767.0;
        DBGrid1->setColumnWidth(2, std::max(60, int(std::lround(200 * (1 + g)))));
        DBGrid1->setColumnWidth(3, std::max(60, int(std::lround(90 * (1 + g)))));
        int used = 0;
        for (int c = 0; c < 4; ++c)
            used += DBGrid1->columnWidth(c);
        DBGrid1->setColumnWidth(4, std::max(60, DBGrid1->viewport()->width() - used - 2));
    }
    // Before the window is laid out the viewport may have no width; the columns then keep theirs
    // until a later call.
    const int client = TanaGrid->viewport()->width();
    if (client <= 0)
        return;
    // The contents column shows each line's contents and units whole, however wide its font draws
    // them ("1000 本/ケース").
    const std::optional<QFont> font = TanaGrid->columnSpec(kContents).font;
    // The widths must be measured in the font the cells are drawn with, which for this column is
    // its own and not the grid's.
    const QFontMetrics contentsFont(font ? *font : TanaGrid->font());
    int contentsWidth = 84;
    for (const TanaLine &l : m_lines) {
        QString shown = l.isGroup ? QString() : TanaContentsText(l);
        // Trailing blanks are padding and would widen the column for nothing.
        while (shown.endsWith(u' '))
            shown.chop(1);
        contentsWidth = std::max(contentsWidth, contentsFont.horizontalAdvance(shown) + 8);
    }
    TanaGrid->setColWidth(kContents, contentsWidth);
    // The name and the remark share what the window has beyond the other columns, in proportion to
    // their design widths (207 and the remark's).
    const int noteDesign = caseLayout() ? 134 : 120;
    int others = 0;
    for (int c = TanaGrid->fixedCols(); c < TanaGrid->colCount(); ++c)
        if (c != kName && c != noteCol())
            others += std::max(0, TanaGrid->colWidth(c));
    // Example for the plain layout: 1000 wide with 600 taken by the others leaves 398. The name
    // gets 398 * 207 / 327, rounded to 252, and the remark 146. Minimums of 80 and 60 apply in a
    // narrow window, where the grid then scrolls sideways.
    const int extra = std::max(0, client - others - 2);
    const int name = std::max(80, int(std::lround(extra * 207.0 / (207 + noteDesign))));
    TanaGrid->setColWidth(kName, name);
    TanaGrid->setColWidth(noteCol(), std::max(60, extra - name));
    // The totals row must follow last, after the widths are final, or its sums would not stand
    // under their columns.
    for (int c = 0; c < TanaGrid->colCount() && c < TanaGrid2->colCount(); ++c)
        TanaGrid2->setColWidth(c, TanaGrid->colWidth(c));
}

// Maps a grid column of the current layout to the value it edits, and nullopt means a column for
// reading only. Both the edit predicate and cellEdited rely on it, so this is the one place that
// decides what can be typed into.
std::optional<TanaCell> TfmTanaSlip::cellOf(int col) const
{
    if (caseLayout()) {
        switch (col) {
        case kCountCases:
            return TanaCell::CountCases;
        case kCountLoose:
            return TanaCell::CountLoose;
        case kDiffCases:
            return TanaCell::DiffCases;
        case kDiffLoose:
            return TanaCell::DiffLoose;
        case kPrice:
            return TanaCell::Price;
        case kNote:
            return TanaCell::Note;
        default:
            return std::nullopt;
        }
    }
    switch (col) {
    case pCounted:
        return TanaCell::Counted;
    case pDiff:
        return TanaCell::Difference;
    case pPrice:
        return TanaCell::Price;
    case pNote:
        return TanaCell::Note;
    default:
        return std::nullopt;
    }
}

void TfmTanaSlip::writeRow(int row, const TanaLine &l)
{
    // Keeps the indexes below in range when the grid has fewer columns than the layout needs or
    // the row does not exist yet.
    if (TanaGrid->colCount() < (caseLayout() ? int(kColCount) : int(pColCount)) || row >= TanaGrid->rowCount())
        return;
    const PageFill filling(*this);
    QStringList texts;
    for (int c = 0; c < TanaGrid->colCount(); ++c)
        texts << QString();
    // setRowTexts replaces the whole row, so the text in column 0 is carried over.
    texts[0] = TanaGrid->cellText(row, 0);
    if (l.isGroup) {
        texts[kName] = l.caption;
    } else {
        texts[kCode] = TanaFoodCode(l, codeno());
        texts[kName] = l.FoodsName;
        texts[kContents] = TanaContentsText(l);
        if (caseLayout()) {
            // Book stock shows a 0, since it is a known quantity; a count or difference of 0 is
            // left blank.
            texts[kBookCases] = quantityText(l.bookCases, false);
            texts[kBookLoose] = quantityText(l.bookLoose, false);
            texts[kCountCases] = quantityText(l.countCases, true);
            texts[kCountLoose] = quantityText(l.countLoose, true);
            texts[kDiffCases] = quantityText(l.diffCases, true);
            texts[kDiffLoose] = quantityText(l.diffLoose, true);
        } else {
            texts[pBook] = quantityText(l.book, false);
            texts[pCounted] = quantityText(l.counted, true);
            texts[pDiff] = quantityText(l.difference, true);
        }
        texts[priceCol()] = l.price.toString();
        texts[valueCol()] = l.value.toString();
        texts[noteCol()] = l.Note;
    }
    TanaGrid->setRowTexts(row, texts);
    // A negative count or difference shows in red; a group row is one band.
    std::vector<double> signedValue(std::size_t(TanaGrid->colCount()), 0.0);
    if (caseLayout()) {
        signedValue[kCountCases] = l.countCases, signedValue[kCountLoose] = l.countLoose;
        signedValue[kDiffCases] = l.diffCases, signedValue[kDiffLoose] = l.diffLoose;
    } else {
        signedValue[pCounted] = l.counted, signedValue[pDiff] = l.difference;
    }
    // Colours are passed for each cell, plain ones included, because after sorting or loading a
    // row may have been a group band or shown red before.
    for (int c = 1; c < TanaGrid->colCount(); ++c)
        TanaGrid->setCellColors(row, c, l.isGroup ? LightGreen : QColor(),
                                !l.isGroup && signedValue[std::size_t(c)] < 0 ? QColor(Qt::red) : QColor());
}

void TfmTanaSlip::showTotal()
{
    const PageFill filling(*this);
    for (int c = 0; c < TanaGrid2->colCount(); ++c)
        TanaGrid2->setCellText(0, c, QString());
    TanaGrid2->setCellText(0, kName, QStringLiteral("合計"));
    // StockTakeTotal can throw. A total that cannot be formed shows as "---" instead of an old or
    // partial sum, and the lines stay editable; with no lines the cell stays blank.
    try {
        if (!m_lines.isEmpty())
            TanaGrid2->setCellText(0, valueCol(), StockTakeTotal(m_lines).toString());
    } catch (const std::exception &) {
        TanaGrid2->setCellText(0, valueCol(), QStringLiteral("---"));
    }
}

void TfmTanaSlip::showLines()
{
    const PageFill filling(*this);
    TanaGrid->setUpdatesEnabled(false);
    // One heading row plus the lines, but at least one blank row below the heading: 5 lines give 6
    // rows, none gives 2. Painting is held back until the rows are written, so the fill is drawn
    // once.
    TanaGrid->setRowCount(std::max<qsizetype>(2, m_lines.size() + 1));
    for (int r = 1; r < TanaGrid->rowCount(); ++r)
        TanaGrid->clearRow(r);
    for (int r = 1; r <= m_lines.size(); ++r)
        writeRow(r, m_lines[r - 1]);
    TanaGrid->setUpdatesEnabled(true);
    showTotal();
}

void TfmTanaSlip::showHead()
{
    const PageFill filling(*this);
    const StockTake &t = m_edit.take;
    // A slip without a number yet shows an empty field rather than 0.
    DBEdit6->setText(t.CardNo > 0 ? QString::number(t.CardNo) : QString());
    TanaDate->setDate(t.AdjuDate.isValid() ? t.AdjuDate : today());
    DBComboBox3->setEditText(t.EditAdju);
    DBLookupComboBox6->setCurrentIndex(std::max(0, DBLookupComboBox6->findData(t.EmpCode)));
    // Stored choices outside the lists are brought to the nearest entry: a price type of 7 shows
    // as 2, -1 as 0. Without this the box could end up with no selection.
    ComboBox1->setCurrentIndex(std::clamp(t.PriceType, 0, 2));
    Edit1->setText(QString::number(t.PriceRate));
    ComboBox2->setCurrentIndex(std::clamp(t.SortCls1, 0, 3));
    ComboBox3->setCurrentIndex(std::clamp(t.SortCls2, 0, 1));
    Edit2->setText(t.Memo);
}

StockTake TfmTanaSlip::ShownTake() const
{
    // Starts from the loaded take so that what has no control on the page, such as the ID, is
    // kept; the shown values and the current lines then replace theirs.
    StockTake t = m_edit.take;
    t.AdjuDate = TanaDate->date();
    t.EditAdju = DBComboBox3->currentText();
    t.EmpCode = DBLookupComboBox6->currentData().toString();
    t.PriceType = ComboBox1->currentIndex();
    t.PriceRate = rateOf(Edit1->text());
    t.SortCls1 = ComboBox2->currentIndex();
    t.SortCls2 = ComboBox3->currentIndex();
    t.Memo = Edit2->text();
    t.lines = m_lines;
    return t;
}

void TfmTanaSlip::cellEdited(int row, int col, const QString &oldText)
{
    if (m_showing || row < 1 || row > m_lines.size())
        return;
    // The grid already holds the new text when this is called, so a refused edit has to put the
    // old one back.
    const auto putBack = [&] { putBackCell(TanaGrid, row, col, oldText); };
    if (!takeChange(putBack))
        return;
    const std::optional<TanaCell> cell = cellOf(col);
    if (!cell || m_lines[row - 1].isGroup) {
        putBack();
        return;
    }
    // The calculation works on a copy. If RecalcTanaLine refuses the input, m_lines is untouched
    // and the row is written again from it, which removes the typed text; otherwise the copy
    // replaces the line and its dependent cells are shown with it.
    TanaLine line = m_lines[row - 1];
    const int mode = services().dm.foundInfo().TaxFrac_S;
    if (!RecalcTanaLine(line, *cell, TanaGrid->cellText(row, col), mode, row)) {
        writeRow(row, m_lines[row - 1]);
        return;
    }
    m_lines[row - 1] = line;
    writeRow(row, line);
    showTotal();
}

void TfmTanaSlip::SortShownLines()
{
    // An open editor is committed first, while its row still belongs to the same line; after
    // sorting, the text would land on another food. If the commit fails, the order stays as it is.
    if (!TanaGrid->commitEditor() || m_lines.isEmpty())
        return;
    m_lines = SortTanaLines(m_lines, ComboBox2->currentIndex(), ComboBox3->currentIndex(), codeno());
    showLines();
    TanaGrid->setCurrentCell(1, countedCol());
}

// Leaves a fresh take dated today, no lines and no record, with the page disabled. showHead and
// showLines read m_edit and m_lines, so these are reset first.
void TfmTanaSlip::ClearSlip()
{
    m_edit = StockTakeEdit();
    m_edit.take.AdjuDate = today();
    m_lines.clear();
    m_hasRecord = false;
    m_state = EditState::Browse;
    showHead();
    showLines();
    TanaDate->setEnabled(false);
    Edit1->setEnabled(false);
    DetailPage->setEnabled(false);
    FitColumns();
}

// --- The frame's record hooks ----------------------------------------------------------------------

void TfmTanaSlip::setSessionReadOnly(bool on)
{
    // The date and the rate are not switched here: they are locked by default, and eventFilter
    // refuses to unlock them while m_readOnly is set.
    m_readOnly = on;
    TanaGrid->setReadOnly(on);
    DBComboBox3->setEnabled(!on);
    DBLookupComboBox6->setEnabled(!on);
    Edit2->setReadOnly(on);
}

void TfmTanaSlip::showListRecord(const std::optional<QVariant> &key)
{
    // The reader puts its result into this local, so the page keeps its present slip if nothing
    // could be read. The lines are loaded with the current code setting, which is passed along.
    std::optional<StockTakeEdit> loaded;
    if (!readListedSlip(key, [&](Db &database, qint64 id) {
            return (loaded = LoadStockTake(database, id, codeno())).has_value();
        }))
        return;
    m_edit = *loaded;
    m_lines = m_edit.take.lines;
    TanaDate->setEnabled(false);
    Edit1->setEnabled(false);
    showHead();
    showLines();
    TanaGrid->setCurrentCell(1, countedCol());
    FitColumns();
    updateState();
}

// Returns true only once a new slip is on the page. The steps that can fail, be cancelled or be
// refused come before m_edit and m_lines are touched, so each early return leaves the shown slip
// as it was.
bool TfmTanaSlip::startInsert()
{
    if (m_readOnly || !db())
        return false;
    SetMainStatusText(QString());
    std::optional<StockTake> preset;
    try {
        // The latest take supplies the dialog's presets, and it is looked up only when the list
        // has rows. An error here ends the insert before any dialog opens.
        if (DBGrid1->recordCount() > 0)
            preset = LatestStockTake(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
    TfmTanaAddDlg dialog(this);
    dialog.AdjuDate->setDate(today());
    // A preset is used only if it is a valid index of its box; otherwise the first entry is taken,
    // and for the rate 100.
    dialog.PriceType->setCurrentIndex(preset && preset->PriceType >= 0 && preset->PriceType <= 2 ? preset->PriceType : 0);
    dialog.PriceRateEdit->setValue(preset && preset->PriceRate > 0 ? preset->PriceRate : 100);
    dialog.SortCls1->setCurrentIndex(preset && preset->SortCls1 >= 0 && preset->SortCls1 <= 3 ? preset->SortCls1 : 0);
    dialog.SortCls2->setCurrentIndex(preset && preset->SortCls2 >= 0 && preset->SortCls2 <= 1 ? preset->SortCls2 : 0);
    if (runDialog(dialog) != QDialog::Accepted)
        return false;

    const QDate date = dialog.AdjuDate->date();
    StockTakeEdit fresh;
    StockTake &t = fresh.take;
    t.AdjuDate = date;
    t.EditAdju = monthTakeName(date);
    t.PriceType = dialog.PriceType->currentIndex();
    t.PriceRate = dialog.PriceRateEdit->value();
    t.SortCls1 = dialog.SortCls1->currentIndex();
    t.SortCls2 = dialog.SortCls2->currentIndex();
    try {
        // The date is checked before the lines are built: first a refusal that cannot be
        // overridden, then the question the user may answer with no.
        if (RefusesClearedStockTakeDate(*db(), date))
            return false;
        if (!ConfirmsNewStockTakeDate(*db(), date))
            return false;
        // Building the lines may take a while. Both objects end with the try block, so the busy
        // state and the cursor are taken back on an exception too.
        BusyGuard busy(services().flags);
        WaitCursor wait;
        t.lines = BuildStockTakeLines(*db(), date, t.PriceType, t.PriceRate, t.SortCls1, t.SortCls2, codeno());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
    // t still refers to fresh, so the lines are available after this copy.
    m_edit = fresh;
    m_lines = t.lines;
    m_state = EditState::Insert;
    TanaDate->setEnabled(false);
    Edit1->setEnabled(false);
    DetailPage->setEnabled(true);
    showHead();
    showLines();
    TanaGrid->setCurrentCell(1, countedCol());
    // Group rows are left out of the count: 40 foods under 3 captions show as 40.
    SetStatusPanelText(1, QStringLiteral("%1 件").arg(std::count_if(m_lines.cbegin(), m_lines.cend(),
                                                                     [](const TanaLine &l) { return !l.isGroup; })));
    FitColumns();
    PageControl1->setFocus();
    return true;
}

void TfmTanaSlip::stateChanged()
{
    const bool browsing = m_state == EditState::Browse;
    // Printing needs a slip that is not being edited, has a record and is on the detail page. A
    // change of state or of tab leads here.
    ePrint->setEnabled(browsing && m_hasRecord && PageControl1->currentWidget() == DetailPage);
    eDelete->setEnabled(!m_readOnly);
}

bool TfmTanaSlip::SaveSlip()
{
    // The save works on this copy, taken from the page when the first callable runs. m_edit
    // changes in the second one, which also locks date and rate again and shows the header as
    // saved, with its slip number.
    StockTakeEdit edit;
    return storeSlip(
        [&](Db &database) {
            edit = m_edit;
            edit.take = ShownTake();
            return SaveStockTake(database, edit);
        },
        [&] {
            m_edit = edit;
            TanaDate->setEnabled(false);
            Edit1->setEnabled(false);
            showHead();
        });
}

void TfmTanaSlip::eDeleteSlip()
{
    deleteSlip(DeleteQuestion, [this](Db &database) {
        // A copy is changed, so m_edit keeps what was read if the deletion does not go through.
        // With no record behind the page or an empty list, asRead is dropped so that no reading of
        // another slip is passed on.
        StockTakeEdit edit = m_edit;
        if (!m_hasRecord || DBGrid1->recordCount() == 0)
            edit.asRead.reset();
        return DeleteStockTake(database, edit);
    });
}

void TfmTanaSlip::ApplyViewOptions()
{
    openByPeriod();
}

void TfmTanaSlip::optionsChanged()
{
    const int caseUnit = ReadEnvOptions(services().settings).CaseUnit;
    // A change of the case setting alters the number of columns, so the grid is rebuilt.
    // ShowCodeColumn afterwards covers a change of the code setting alone, and returns at once if
    // the rebuild has already applied it.
    if (caseUnit != m_caseUnit) {
        m_caseUnit = caseUnit;
        SetupGridColumns();
    }
    ShowCodeColumn();
}

void TfmTanaSlip::eOptionExecute()
{
    if (runOptionsDialog())
        ApplyViewOptions();
}

bool TfmTanaSlip::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == plButton4 || watched == plButton6) && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Ctrl and a click unlock (or lock again) the date or the rate.
        if ((mouse->modifiers() & Qt::ControlModifier) && !m_readOnly && sessionHasRecord()) {
            // The casts give both branches one common type, QWidget. The state is toggled, so a
            // second Ctrl and click locks the field again.
            QWidget *target = watched == plButton4 ? static_cast<QWidget *>(TanaDate) : static_cast<QWidget *>(Edit1);
            target->setEnabled(!target->isEnabled());
        }
        // The press is watched, not consumed: the button still handles it and looks pressed.
        return false;
    }
    return TSlipWindow::eventFilter(watched, event);
}

// --- Printing --------------------------------------------------------------------------------------

bool TfmTanaSlip::printReport(StockTakeReport which, TPrevX &canvas, const PrintSettings &settings)
{
    // A cell still being edited must reach m_lines first, or the print would lack it; if the text
    // is refused, nothing is printed.
    if (!TanaGrid->commitEditor())
        return false;
    StockTakePrint print;
    print.AdjuDate = TanaDate->date();
    print.PriceType = ComboBox1->currentIndex();
    print.caseDisplay = caseLayout();
    try {
        // Without a supplier the report takes the lines and total from the screen, in the order
        // shown. For one supplier the lines are read from the database by the slip's ID, and the
        // supplier's name goes along to the report.
        if (CheckBox1->isChecked() || DBLookupComboBox5->currentIndex() < 0) {
            print.lines = m_lines;
            print.total = StockTakeTotal(m_lines);
        } else {
            if (!db())
                return false;
            print.supplierName = DBLookupComboBox5->currentText();
            print.lines = StockTakePrintLines(*db(), m_edit.take.ID, DBLookupComboBox5->currentData().toLongLong());
        }
        return PrintStockTakeReport(which, print, canvas, settings, services().dm.foundInfo(), today());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

// This and the two routines below are what the constructor attaches to the report registry; they
// differ only in the layout they pass on, so data selection and error handling stay in
// printReport.
bool TfmTanaSlip::PrintCountSheet(TPrevX &canvas, const PrintSettings &settings)
{
    return printReport(StockTakeReport::CountSheet, canvas, settings);
}

bool TfmTanaSlip::PrintStockTakeList(TPrevX &canvas, const PrintSettings &settings)
{
    return printReport(StockTakeReport::List, canvas, settings);
}

bool TfmTanaSlip::PrintStockTakeDetail(TPrevX &canvas, const PrintSettings &settings)
{
    return printReport(StockTakeReport::Detail, canvas, settings);
}
