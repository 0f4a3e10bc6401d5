/*
 * Shows stored goods sheets, keyed by CostNo, as a list and as a detail page. The two combos and
 * the class list feed BuildGoodsQuery, whose statement RefreshGoodsList hands to the register. The
 * record being edited lives in m_session: the detail controls change it through m_fields, and
 * listValue lays it over its row in the list until it is saved. Net price and cost rate are
 * computed for display on both pages from the tax calendar and rounding mode that fillChoices
 * reads. Making or fully editing a sheet is handed to the cost-sheet window, and frameActivated
 * reads the list again afterwards.
 */
#include "masters/ui/GoodsWindow.h"

#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/NumberPicture.h"
#include "common/ui/WaitCursor.h"
#include "data/CompanyInfo.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/Lookups.h"
#include "data/Schema.h"
#include "masters/ui/MoneyEdit.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 64;
const QString CostSheetWindowClass = QStringLiteral("TfmGenka");
const QString Section = QStringLiteral("Goods");
const QColor CaptionColor(0xD2, 0xEA, 0xFF);

// The list's columns, in order.
enum ListColumn { ColFlag, ColGoodsNo, ColClass, ColDivision, ColName, ColTaxation, ColPrice, ColGenka, ColRate };

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(80);
    l->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid #9fb4c8; padding: 1px 2px; }")
                         .arg(CaptionColor.name()));
    return l;
}

// Builds a box for a computed value: it takes no focus, so tabbing passes it by, and it is painted
// in the button colour to set it off from the boxes that accept input.
QLineEdit *readOnlyBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setFixedWidth(120);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
    return e;
}

// The schema's length for a column of CostMast, or 0 when the table or the column is not found.
// The table is looked up once and kept for later calls.
int costBytes(const char *column)
{
    static const TableDef *cost = FindTable(QStringLiteral("CostMast"));
    const ColumnDef *c = cost ? cost->column(QString::fromLatin1(column)) : nullptr;
    return c ? c->length : 0;
}

} // namespace

// The order matters here: the combos, the class list and the detail controls are made first, then
// the kept choices and the class names are put in, and only then is the first list statement built
// from them and given to setupRegister.
TfmGoods::TfmGoods(Services &services, QWidget *parent) : TRegisterOf<GoodsRow>(services, parent)
{
    setObjectName(QStringLiteral("fmGoods"));
    // Closing the window does not destroy it, so its controls and members outlive a close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The list page: the combos above, the class list left of the grid.
    auto *listLayout = static_cast<QVBoxLayout *>(ListPage->layout());
    // The grid is taken out of the page's layout so that it can go back in beside the class list,
    // below the strip with the combos.
    listLayout->removeWidget(DBGrid1);
    listLayout->addWidget(buildListStrip());
    auto *body = new QHBoxLayout;
    body->setSpacing(2);
    ClassList = new QListWidget(ListPage);
    ClassList->setObjectName(QStringLiteral("ClassList"));
    ClassList->setFixedWidth(150);
    body->addWidget(ClassList);
    // itemClicked comes from the mouse only, so the setCurrentRow in fillChoices does not start a
    // read of the list.
    connect(ClassList, &QListWidget::itemClicked, this, [this] {
        this->services().dm.checkSessionAlive();
        if (ConfirmSavePending())
            RefreshGoodsList();
    });
    body->addWidget(DBGrid1, 1);
    listLayout->addLayout(body, 1);
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 12, 4, 4);
    detail->addWidget(buildDetailPage());
    detail->addStretch();
    resize(900, 560);

    // The choices kept for this window.
    const IniFile &ini = services.settings;
    // A kept index may lie outside the entries, so it is clamped: with four entries a stored 9
    // becomes 3 and a stored -2 becomes 0.
    ComboBox1->setCurrentIndex(std::clamp(ini.readInteger(Section, QStringLiteral("SortIndex"), 0), 0, ComboBox1->count() - 1));
    ComboBox2->setCurrentIndex(std::clamp(ini.readInteger(Section, QStringLiteral("OrderIndex"), 0), 0, ComboBox2->count() - 1));
    // Has to come before BuildGoodsQuery below, because selectedClass reads the current item of
    // the list filled here.
    fillChoices();

    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintGoodsList"), [this](const ReportJob &job) {
            return PrintGoodsList(job.canvas, job.settings);
        });
    }

    // Makes the callback that supplies a column's values: it asks listValue for the field, so that
    // the unsaved record can stand in for the stored row.
    const auto value = [this](const char *field) {
        const QString f = QString::fromLatin1(field);
        return [this, f](const DataGrid &, int row) { return listValue(row, f); };
    };
    Setup setup;
    setup.caption = QStringLiteral("商品台帳");
    setup.listCaption = QStringLiteral("商品台帳");
    setup.detailCaption = QStringLiteral("商品情報");
    setup.titleColor = CaptionColor;
    const GoodsListStatement statement = BuildGoodsQuery(ComboBox1->currentIndex(), ComboBox2->currentIndex(), selectedClass());
    setup.listSql = statement.sql;
    setup.listParams = statement.params;
    setup.keyField = QStringLiteral("CostNo");
    setup.columns = {
        DataColumn(QStringLiteral("GoodsFlg"), QStringLiteral("販売"), 40).calculated(value("GoodsFlg")),
        DataColumn(QStringLiteral("GoodsNo"), QStringLiteral("商品番号"), 70, FieldKind::Integer).calculated(value("GoodsNo")),
        DataColumn(QStringLiteral("BunruiName"), QStringLiteral("商品分類"), 120).calculated(value("BunruiName")),
        DataColumn(QStringLiteral("KubunName"), QStringLiteral("商品区分"), 120).calculated(value("KubunName")),
        DataColumn(QStringLiteral("CostName"), QStringLiteral("商品名"), 200).calculated(value("CostName")),
        DataColumn(QStringLiteral("Taxation"), QStringLiteral("課税区分"), 70).calculated(value("Taxation")),
        DataColumn(QStringLiteral("Price"), QStringLiteral("販売価格"), 70, FieldKind::Money).masked(QStringLiteral("#,###")).calculated(value("Price")),
        DataColumn(QStringLiteral("Genka"), QStringLiteral("原価"), 70, FieldKind::Money).masked(QStringLiteral("#,###")).calculated(value("Genka")),
        DataColumn(QStringLiteral("GenkaRate"), QStringLiteral("原価率"), 70, FieldKind::Real).masked(QStringLiteral("#0.0 %")).calculated(value("GenkaRate")),
    };
    setup.reports = {GoodsListReportName};
    setup.helpContext = HelpContext;
    setup.deleteQuestion = QStringLiteral("削除してもよいですか？ 二度と復活することはできません。");
    setup.nothingToDelete = QStringLiteral("削除すデータはありません。");
    setup.statePlace = StatePlace::MainStatusBar;
    setup.refreshAction = true;

    // The sale flag: a check box drawn into the first column, inverted by a click.
    DBGrid1->setDrawCellHandler([](QPainter &p, const QRect &rect, int, int col, const QVariant &v, bool) {
        if (col != ColFlag)
            return false;
        p.fillRect(rect, Qt::white);
        // The 12-pixel box is centred in the cell; in a cell 40 wide it starts 14 from the left.
        // The outline is drawn one pixel smaller because drawRect with a one-pixel pen covers one
        // more than the given width and height.
        const QRect box(rect.left() + (rect.width() - 12) / 2, rect.top() + (rect.height() - 12) / 2, 12, 12);
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (DbValue::toBool(v)) {
            p.setPen(QPen(Qt::red, 1));
            // The tick is drawn three times, each one pixel lower, which makes it thick. For a box
            // at (100, 20) the first stroke runs from (102, 25) over (104, 27) to (110, 21).
            for (int k = 0; k < 3; ++k) {
                const QPoint a(box.left() + 2, box.top() + k + 5), b(box.left() + 4, box.top() + k + 7),
                    c(box.left() + 10, box.top() + k + 1);
                p.drawLine(a, b);
                p.drawLine(b, c);
            }
        }
        return true;
    });
    // ToggleSaleFlag works on the session's record and not on a row number, so a click counts only
    // on the row that is the current record.
    connect(DBGrid1, &DataGrid::cellReleased, this, [this](int row, int col) {
        if (col == ColFlag && row >= 0 && row == DBGrid1->currentRecord())
            ToggleSaleFlag();
    });
    // Printing is offered on the list page only. The name column is fitted again because the
    // grid's width may differ once its page shows.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        ePrint->setEnabled(PageControl1->currentWidget() == ListPage);
        arrangeLayout();
    });

    setup.editAction = true;
    // The disconnects below remove whatever these signals reach in this object, so they come after
    // setupRegister; a connection it made later would run beside the new handlers.
    setupRegister(setup);
    eFirst->setText(QStringLiteral("先頭のレコード"));
    // New sheets and their recipes are made in the cost-sheet window: 新規, 編集 and a double click
    // hand the goods item over to it.
    QObject::disconnect(eAdd, &QAction::triggered, this, nullptr);
    QObject::disconnect(eEdit, &QAction::triggered, this, nullptr);
    QObject::disconnect(DBGrid1, &QAbstractItemView::doubleClicked, this, nullptr);
    connect(eAdd, &QAction::triggered, this, [this] {
        if (probe() && this->services().dm.checkWriteRight())
            OpenGoodsEditor(GoodsEditorMode::New);
    });
    connect(eEdit, &QAction::triggered, this, [this] {
        if (probe() && this->services().dm.checkWriteRight())
            OpenGoodsEditor(GoodsEditorMode::Edit);
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { OpenGoodsEditor(GoodsEditorMode::Edit); });
    // In the one-class order the list on the left already names the class, so the class column is
    // hidden; in the other orders it is the other way round.
    ClassList->setVisible(classOrder());
    DBGrid1->setColumnHidden(ColClass, classOrder());
}

TfmGoods::~TfmGoods() = default;

QWidget *TfmGoods::buildListStrip()
{
    auto *strip = new QWidget(ListPage);
    auto *l = new QHBoxLayout(strip);
    l->setContentsMargins(4, 2, 4, 2);
    ComboBox1 = new QComboBox(strip);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(GoodsOrderNames());
    ComboBox2 = new QComboBox(strip);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(GoodsFilterNames());
    l->addWidget(ComboBox1);
    l->addSpacing(12);
    l->addWidget(new QLabel(QStringLiteral("表示対象"), strip));
    l->addWidget(ComboBox2);
    l->addStretch();
    // Another choice reads the list again; an edited sheet is settled first.
    for (QComboBox *combo : {ComboBox1, ComboBox2}) {
        connect(combo, &QComboBox::activated, this, [this, combo](int) {
            // shownIndex is the entry the list was last read with. activated arrives when the
            // combo has already moved on, so the old choice has to come from here.
            const int last = combo->property("shownIndex").toInt();
            this->services().dm.checkSessionAlive();
            if (combo->currentIndex() != last && !ConfirmSavePending()) {
                // Puts the combo back to match the list still on screen. setCurrentIndex does not
                // emit activated, so this handler is not entered again.
                combo->setCurrentIndex(last);
                return;
            }
            RefreshGoodsList();
        });
    }
    return strip;
}

// Makes the controls, lays them out and binds them to the members of GoodsRow. JunPrice and
// GenkaRate stay unbound because they hold no stored value; showComputed fills them.
QWidget *TfmGoods::buildDetailPage()
{
    auto *page = new QWidget(DetailPage);
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    DetailPanel = new QWidget(page);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    outer->addStretch();
    outer->addWidget(DetailPanel);
    outer->addStretch();
    auto *grid = new QGridLayout(DetailPanel);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    GoodsNo = new QLineEdit(DetailPanel);
    GoodsNo->setObjectName(QStringLiteral("GoodsNo"));
    // Nine digits go up to 999,999,999, which fits the int that GoodsNo is stored in.
    SetTextRule(GoodsNo, KeyFilters::Digits, 9);
    GoodsNo->setAttribute(Qt::WA_InputMethodEnabled, false);
    GoodsNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GoodsNo->setFixedWidth(100);
    CostName = new QLineEdit(DetailPanel);
    CostName->setObjectName(QStringLiteral("CostName"));
    CostName->setMaxLength(50);
    // Two limits work together: setMaxLength counts characters, while the validator is given the
    // column's length from the schema, which full-width text can reach sooner.
    CostName->setValidator(new TextRuleValidator({}, costBytes("CostName"), CostName));
    CostName->setMinimumWidth(360);
    BunruiNo = new QComboBox(DetailPanel);
    BunruiNo->setObjectName(QStringLiteral("BunruiNo"));
    BunruiNo->setMinimumWidth(200);
    KubunNo = new QComboBox(DetailPanel);
    KubunNo->setObjectName(QStringLiteral("KubunNo"));
    KubunNo->setMinimumWidth(200);
    TourokuDate = new DateBox(DetailPanel);
    TourokuDate->setObjectName(QStringLiteral("TourokuDate"));
    TourokuDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    TourokuDate->setCalendarPopup(true);
    TourokuDate->setFixedWidth(120);
    Genka = new MoneyEdit(DetailPanel);
    Genka->setObjectName(QStringLiteral("Genka"));
    Genka->setAccessibleName(QStringLiteral("材料原価"));
    Genka->setFixedWidth(120);
    GenkaRate = readOnlyBox(DetailPanel, "GenkaRate");
    Price = new MoneyEdit(DetailPanel);
    Price->setObjectName(QStringLiteral("Price"));
    Price->setAccessibleName(QStringLiteral("販売価格"));
    Price->setFixedWidth(120);
    JunPrice = readOnlyBox(DetailPanel, "JunPrice");
    Unit = new QComboBox(DetailPanel);
    Unit->setObjectName(QStringLiteral("Unit"));
    Unit->setEditable(true);
    Unit->setInsertPolicy(QComboBox::NoInsert);
    // The combo has a line edit only once it is editable, so setEditable must come before these
    // calls. With NoInsert a typed unit is stored in the record without joining the drop-down
    // list.
    Unit->lineEdit()->setMaxLength(4);
    Unit->lineEdit()->setValidator(new TextRuleValidator({}, costBytes("Unit"), Unit));
    Unit->setFixedWidth(100);
    Taxation = new QComboBox(DetailPanel);
    Taxation->setObjectName(QStringLiteral("Taxation"));
    // The name is both text and data: FieldBinder::code finds and stores an item by its data, and
    // the record holds the taxation as this text.
    for (const QString &t : GoodsTaxationNames())
        Taxation->addItem(t, t);
    Taxation->setFixedWidth(100);
    TaxFlg = new QCheckBox(DetailPanel);
    TaxFlg->setObjectName(QStringLiteral("TaxFlg"));
    GoodsFlg = new QCheckBox(DetailPanel);
    GoodsFlg->setObjectName(QStringLiteral("GoodsFlg"));

    int r = 0;
    // line gives one control the rest of the row, pair puts two captioned controls side by side;
    // both move r on. The five lines fill rows 0 to 4 and the four pairs rows 5 to 8.
    const auto line = [&](const char16_t *text, QWidget *w, int span = 3) {
        grid->addWidget(caption(QString::fromUtf16(text), DetailPanel), r, 0);
        grid->addWidget(w, r, 1, 1, span, Qt::AlignLeft);
        ++r;
    };
    const auto pair = [&](const char16_t *a, QWidget *wa, const char16_t *b, QWidget *wb) {
        grid->addWidget(caption(QString::fromUtf16(a), DetailPanel), r, 0);
        grid->addWidget(wa, r, 1, Qt::AlignLeft);
        grid->addWidget(caption(QString::fromUtf16(b), DetailPanel), r, 2);
        grid->addWidget(wb, r, 3, Qt::AlignLeft);
        ++r;
    };
    line(u"商品番号", GoodsNo);
    line(u"商 品 名", CostName);
    line(u"商品分類", BunruiNo);
    line(u"商品区分", KubunNo);
    line(u"登録月日", TourokuDate);
    pair(u"材料原価", Genka, u"原 価 率", GenkaRate);
    pair(u"販売価格", Price, u"本体価格", JunPrice);
    pair(u"販売単位", Unit, u"課税区分", Taxation);
    pair(u"税込価格", TaxFlg, u"販売商品", GoodsFlg);
    // Column 4 holds nothing and takes the spare width, so the captions and boxes stay together.
    grid->setColumnStretch(4, 1);

    m_fields.number(GoodsNo, &GoodsRow::GoodsNo, QStringLiteral("GoodsNo"));
    m_fields.text(CostName, &GoodsRow::CostName, QStringLiteral("CostName"));
    m_fields.code(BunruiNo, &GoodsRow::BunruiNo, QStringLiteral("BunruiNo"));
    m_fields.code(KubunNo, &GoodsRow::KubunNo, QStringLiteral("KubunNo"));
    // A record without a valid date shows today. That date is not written into the record, since
    // m_fields refuses changes while it is showing one.
    m_fields.custom(TourokuDate, QStringLiteral("TourokuDate"), [this](const GoodsRow &row) {
        TourokuDate->setDate(row.TourokuDate.isValid() ? row.TourokuDate : QDate::currentDate());
    });
    // dateChanged is also emitted when the program sets the date, unlike the edit signals of the
    // other controls; the apply of m_fields ignores it while a record is being shown.
    connect(TourokuDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        m_fields.apply(QStringLiteral("TourokuDate"), [d](GoodsRow &row) { row.TourokuDate = d; });
    });
    m_fields.money(Genka, &GoodsRow::Genka, QStringLiteral("Genka"));
    m_fields.money(Price, &GoodsRow::Price, QStringLiteral("Price"));
    m_fields.phrase(Unit, &GoodsRow::Unit, QStringLiteral("Unit"));
    m_fields.code(Taxation, &GoodsRow::Taxation, QStringLiteral("Taxation"));
    m_fields.check(TaxFlg, &GoodsRow::TaxFlg, QStringLiteral("TaxFlg"));
    m_fields.check(GoodsFlg, &GoodsRow::GoodsFlg, QStringLiteral("GoodsFlg"));
    // Releasing the mouse on "税込価格" goes on to the next field.
    connect(TaxFlg, &QCheckBox::clicked, this, [this] { focusNextChild(); });
    return page;
}

// Reads what the window needs besides the goods themselves: tax calendar, rounding mode, classes,
// divisions and units. It also runs again from loadRow, so every list is emptied before it is
// filled. A failure is reported and ends the filling at that point.
void TfmGoods::fillChoices()
{
    if (!db())
        return;
    try {
        const FoundInfoRow company = ReadFoundInfo(*db());
        m_calendar = TaxCalendar(company.TaxDate);
        m_roundingMode = company.TaxFrac_H;

        // Kept before the list is cleared, because clearing it loses the current item.
        const QString chosen = selectedClass();
        ClassList->clear();
        BunruiNo->clear();
        m_classNames.clear();
        DbQuery classes(*db(), QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
        classes.exec();
        while (classes.next()) {
            const QString code = classes.text(0);
            const QString name = classes.text(1);
            // listValue needs these names for the edited row, whose record holds only the code.
            m_classNames.insert(code, name);
            auto *item = new QListWidgetItem(name, ClassList);
            item->setData(Qt::UserRole, code);
            BunruiNo->addItem(name, code);
        }
        // The class chosen before is found again by its code, as its row may have moved; when it
        // is gone, the first class is taken.
        int row = 0;
        for (int i = 0; i < ClassList->count(); ++i)
            if (ClassList->item(i)->data(Qt::UserRole).toString() == chosen)
                row = i;
        if (ClassList->count() > 0)
            ClassList->setCurrentRow(row);

        KubunNo->clear();
        m_divisionNames.clear();
        DbQuery divisions(*db(), QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish ORDER BY KubunNo COLLATE ja"));
        divisions.exec();
        while (divisions.next()) {
            m_divisionNames.insert(divisions.text(0), divisions.text(1));
            KubunNo->addItem(divisions.text(1), divisions.text(0));
        }

        Unit->clear();
        if (const std::optional<QStringList> units = FillUnitNames(*db()))
            Unit->addItems(*units);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

QString TfmGoods::selectedClass() const
{
    const QListWidgetItem *item = ClassList ? ClassList->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// True when the list is ordered within a single class, the one order in which the class list is
// shown.
bool TfmGoods::classOrder() const
{
    return ComboBox1->currentIndex() == GoodsOrder::OneClass;
}

// --- The list ------------------------------------------------------------------------------------

void TfmGoods::RefreshGoodsList()
{
    // A call that comes while the guard is held elsewhere returns at once and leaves the list as
    // it is.
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    QElapsedTimer timer;
    timer.start();
    // Toolbar and pages are locked during the read, so the user cannot start an action on a list
    // that is being replaced.
    ToolBar1->setEnabled(false);
    PageControl1->setEnabled(false);
    const bool byClass = classOrder();
    DBGrid1->setColumnHidden(ColClass, byClass);
    ClassList->setVisible(byClass);
    const GoodsListStatement statement = BuildGoodsQuery(ComboBox1->currentIndex(), ComboBox2->currentIndex(), selectedClass());
    setListQuery(statement.sql, statement.params);
    ComboBox1->setProperty("shownIndex", ComboBox1->currentIndex());
    ComboBox2->setProperty("shownIndex", ComboBox2->currentIndex());
    arrangeLayout();
    // The timer counts milliseconds, so 1250 is shown as 1.25 seconds.
    if (services().flags.ShowElapsedTime)
        SetStatusPanelText(0, FormatFloat(double(timer.elapsed()) / 1000.0));
    ToolBar1->setEnabled(true);
    PageControl1->setEnabled(true);
    updateState();
}

void TfmGoods::listRead()
{
    // Reading the list sets the columns anew: the class column goes with the order by class.
    DBGrid1->setColumnHidden(ColClass, classOrder());
    arrangeLayout();
    // Noted here as well, for a read of the list that did not start in RefreshGoodsList; the
    // combos fall back to these entries when a save is called off.
    ComboBox1->setProperty("shownIndex", ComboBox1->currentIndex());
    ComboBox2->setProperty("shownIndex", ComboBox2->currentIndex());
}

// Rows are matched by CostNo and not by position. A record with CostNo 0 is not stored yet and so
// matches no row.
bool TfmGoods::isEditedRow(int row) const
{
    return m_session.editing() && m_session.current().CostNo != 0
        && DbValue::toInt64(DBGrid1->value(row, QStringLiteral("CostNo"))) == m_session.current().CostNo;
}

// Gives the grid its cell values from two sources: for the row being edited from the session's
// record, so that changes show before they are saved, and for other rows from the query. The cost
// rate is computed in both cases.
QVariant TfmGoods::listValue(int row, const QString &field) const
{
    if (isEditedRow(row)) {
        const GoodsRow &r = m_session.current();
        const Currency net = GoodsNetPrice(m_calendar, r.Taxation, r.TaxFlg, m_roundingMode, r.Price, QDate::currentDate());
        if (field == u"GoodsFlg")
            return r.GoodsFlg;
        // A sheet without a goods number holds 0, which is shown as an empty cell.
        if (field == u"GoodsNo")
            return r.GoodsNo != 0 ? QVariant(r.GoodsNo) : QVariant();
        if (field == u"BunruiName")
            return m_classNames.value(r.BunruiNo);
        if (field == u"KubunName")
            return m_divisionNames.value(r.KubunNo);
        if (field == u"CostName")
            return r.CostName;
        if (field == u"Taxation")
            return r.Taxation;
        if (field == u"Price")
            return QVariant(qlonglong(r.Price.raw()));
        if (field == u"Genka")
            return QVariant(qlonglong(r.Genka.raw()));
        if (field == u"GenkaRate")
            return GoodsCostRate(r.Genka, net);
        return QVariant();
    }
    // Computed from the row's own price, taxation and tax flag by the same two functions
    // showComputed uses, so list and detail page agree.
    if (field == u"GenkaRate") {
        const Currency price = DbValue::toMoney(DBGrid1->value(row, QStringLiteral("Price")));
        const Currency net = GoodsNetPrice(m_calendar, DbValue::toText(DBGrid1->value(row, QStringLiteral("Taxation"))),
                                           DbValue::toBool(DBGrid1->value(row, QStringLiteral("TaxFlg"))), m_roundingMode,
                                           price, QDate::currentDate());
        return GoodsCostRate(DbValue::toMoney(DBGrid1->value(row, QStringLiteral("Genka"))), net);
    }
    return DBGrid1->value(row, field);
}

// Inverts the sale flag of the current record from the list. A sheet going on sale without a
// number gets the next free one: flag off and number 0 become, say, flag on and number 57. Taking
// it off sale again keeps the 57.
void TfmGoods::ToggleSaleFlag()
{
    if (!db() || m_session.readOnly() || !m_session.hasRecord() || m_session.inserting())
        return;
    const bool on = !m_session.current().GoodsFlg;
    int number = m_session.current().GoodsNo;
    if (on && number == 0) {
        // The number is fetched before the record is touched, so a failure leaves flag and number
        // as they were.
        try {
            number = TakeNextGoodsNo(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
            return;
        }
    }
    if (changeRecord([&](GoodsRow &r) {
            r.GoodsFlg = on;
            r.GoodsNo = number;
        }))
        showRecord();
    DBGrid1->viewport()->update();
}

// Follows up a change to one column. Ticking the sale flag on the detail page draws a number just
// as ToggleSaleFlag does in the list; after that the computed boxes and the list are brought up to
// date.
void TfmGoods::fieldChanged(const QString &column)
{
    if (column == u"GoodsFlg" && m_session.current().GoodsFlg && m_session.current().GoodsNo == 0 && db()) {
        int number = 0;
        try {
            number = TakeNextGoodsNo(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
            return;
        }
        changeRecord([&](GoodsRow &r) { r.GoodsNo = number; });
        // changeRecord alters the record but not this box, so the box is set here; the other
        // controls already show their values.
        m_fields.showColumn(QStringLiteral("GoodsNo"), m_session.current());
    }
    showComputed();
    // Repaints the list, because listValue takes the edited row from the record that has just
    // changed.
    DBGrid1->viewport()->update();
}

// --- The record ----------------------------------------------------------------------------------

std::optional<GoodsRow> TfmGoods::loadRow(const QVariant &key)
{
    std::optional<GoodsRow> row = LoadGoods(*db(), key.toLongLong());
    // A class or division made since the window read its choices is read with them again, so that
    // its box shows its name.
    const auto unknown = [](const QString &code, const QHash<QString, QString> &names) {
        // An empty code means no class or division was chosen and is no reason to read again. A
        // code the tables do not hold causes a new read at each load of such a record.
        return !code.isEmpty() && !names.contains(code);
    };
    if (row && (unknown(row->BunruiNo, m_classNames) || unknown(row->KubunNo, m_divisionNames)))
        fillChoices();
    return row;
}

GoodsRow TfmGoods::newRow()
{
    // New sheets are made in the cost-sheet window; the register only edits stored ones.
    return GoodsRow();
}

// Runs the checks on the record alone first and asks the database only when they pass. A goods
// number used by another sheet is allowed if the user agrees; the question appears only when the
// count is above 0.
std::optional<Refusal> TfmGoods::checkRow(const GoodsRow &row)
{
    if (std::optional<Refusal> refusal = CheckGoods(row))
        return refusal;
    try {
        if (CountOtherGoodsNo(*db(), row.GoodsNo, row.CostNo) > 0
            && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("重複した商品番号が存在します。よろしいですか。"))
                   != MsgAnswer::Yes)
            return Refusal{QString(), QStringLiteral("GoodsNo")};
    } catch (const std::exception &e) {
        ReportDbError(e);
        // When the count fails the save is refused too, with GoodsNo named as the field concerned;
        // ReportDbError has already told the user the cause.
        return Refusal{QString(), QStringLiteral("GoodsNo")};
    }
    return std::nullopt;
}

void TfmGoods::storeRow(GoodsRow &row)
{
    ::SaveGoods(*db(), row);
}

QVariant TfmGoods::keyOf(const GoodsRow &row) const
{
    // A record not stored yet has CostNo 0 and yields an invalid QVariant, that is, no key.
    return row.CostNo > 0 ? QVariant(row.CostNo) : QVariant();
}

bool TfmGoods::rowUsed(const GoodsRow &row)
{
    return FindGoodsUse(*db(), row.CostNo) != GoodsUse::None;
}

QString TfmGoods::recordUseRefusal()
{
    // Asks by the original record, the one the session holds as it was before any edit.
    return GoodsUseMessage(FindGoodsUse(*db(), m_session.original().CostNo));
}

bool TfmGoods::removeRow(const GoodsRow &row)
{
    // DeleteGoods returns the use it found; any use other than None means false.
    return ::DeleteGoods(*db(), row) == GoodsUse::None;
}

// --- Display -------------------------------------------------------------------------------------

void TfmGoods::stateChanged()
{
    eRefresh->setEnabled(true);
    showComputed();
    if (DBGrid1)
        DBGrid1->viewport()->update();
}

// Derives the net price from price, taxation, tax flag and today's date, then the cost rate from
// cost and that net price. Without a record both boxes are emptied, so no values of an earlier one
// remain.
void TfmGoods::showComputed()
{
    const GoodsRow &r = m_session.current();
    if (!m_session.hasRecord()) {
        JunPrice->clear();
        GenkaRate->clear();
        return;
    }
    const Currency net = GoodsNetPrice(m_calendar, r.Taxation, r.TaxFlg, m_roundingMode, r.Price, QDate::currentDate());
    JunPrice->setText(FormatFloatPicture(net.toDouble(), u"#,###"));
    GenkaRate->setText(FormatFloatPicture(GoodsCostRate(r.Genka, net), u"#0.0 %"));
}

void TfmGoods::arrangeLayout()
{
    // The name takes what the other columns leave.
    const int others = classOrder() ? 519 : 640;
    // The other columns are set to 630 pixels together, 510 without the class column; 640 and 519
    // leave a little over. A viewport of 880 gives the name 240 or 361, and it is never set below
    // 80.
    DBGrid1->setColWidth(ColName, std::max(80, DBGrid1->viewport()->width() - others));
}

void TfmGoods::resizeEvent(QResizeEvent *event)
{
    TRegisterOf<GoodsRow>::resizeEvent(event);
    arrangeLayout();
}

void TfmGoods::showEvent(QShowEvent *event)
{
    TRegisterOf<GoodsRow>::showEvent(event);
    // The register fills the main window's child area.
    if (QMdiSubWindow *sub = childWindow(); sub && !m_maximized) {
        // Set once, so a window the user has made smaller is not maximized again at its next
        // showing.
        m_maximized = true;
        sub->setWindowState(sub->windowState() | Qt::WindowMaximized);
    }
    arrangeLayout();
}

// Hands the current sheet, or a new one, to the cost-sheet window. Pending changes are settled
// first, because only the sheet's number is passed on and not the edited record.
void TfmGoods::OpenGoodsEditor(GoodsEditorMode mode)
{
    if (!ConfirmSavePending())
        return;
    // Edit without a current row yields 0 and stops here; otherwise 0 would be taken as a request
    // for a new sheet.
    const int costNo = mode == GoodsEditorMode::Edit ? DbValue::toInt(DBGrid1->currentValue(QStringLiteral("CostNo"))) : 0;
    if (mode == GoodsEditorMode::Edit && costNo <= 0)
        return;
    Services &s = services();
    QWidget *editor = s.showChild ? s.showChild(CostSheetWindowClass) : nullptr;
    if (!editor || !s.registry) {
        ShowWarning(QStringLiteral("原価台帳を開けませんでした。"));
        return;
    }
    try {
        // The sheet of costNo on the sheet page, or a new sheet for 0.
        s.registry->applyPreset(CostSheetWindowClass, editor, costNo);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // What the cost-sheet window adds or changes shows when the register comes forward again.
    m_handedOver = true;
    ePrint->setEnabled(PageControl1->currentWidget() == ListPage);
}

void TfmGoods::frameActivated()
{
    // m_handedOver stays set while a record is being edited or the database may not be read now,
    // so a later activation makes up for the refresh.
    if (!m_handedOver || editState() != EditState::Browse || !services().dm.mayReadUnasked())
        return;
    m_handedOver = false;
    refreshList();
}

void TfmGoods::done(int result)
{
    // Writes the two choices under the keys the constructor reads, before the base class ends the
    // window.
    IniFile &ini = services().settings;
    ini.writeInteger(Section, QStringLiteral("SortIndex"), ComboBox1->currentIndex());
    ini.writeInteger(Section, QStringLiteral("OrderIndex"), ComboBox2->currentIndex());
    TRegisterOf<GoodsRow>::done(result);
}

// --- Report --------------------------------------------------------------------------------------

bool TfmGoods::PrintGoodsList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    WaitCursor wait;
    // The rows are read anew with the choices now set and not taken from the grid, so the print
    // shows stored values without an unsaved edit.
    const std::vector<GoodsListRow> rows = ReadGoodsList(*db(), ComboBox1->currentIndex(), ComboBox2->currentIndex(),
                                                         selectedClass(), ReadFoundInfo(*db()));
    // The leading :: picks the free function; the member of the same name would hide it.
    return ::PrintGoodsList(rows, ComboBox1->currentText(), ComboBox2->currentText(), canvas, settings);
}
