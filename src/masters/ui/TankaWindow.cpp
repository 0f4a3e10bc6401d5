/*
 * Runs the food register: a list in a chosen order, optionally for one supplier or under a search
 * filter, and the detail page of one food. m_view holds what the list shows; the handlers change
 * it or the stored settings, OpenFoodList turns it into a statement, and showListOrder brings the
 * controls round the list into line. Edits go from the controls through m_fields into m_session,
 * and fieldChanged keeps paired controls together. m_choosing is set while code moves the supplier
 * list, so that its signal does not open the food list again. The company row in m_company decides
 * the nutrient captions, the use of the weight and the fallback rounding.
 */
#include "masters/ui/TankaWindow.h"

#include "common/Codes.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/Lookups.h"
#include "masters/Supplier.h"
#include "masters/ui/DetailControls.h"
#include "masters/ui/MoneyEdit.h"
#include "masters/ui/SearchFoodsWindow.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 60;
// The list's columns: the supplier's name (hidden in the per-supplier order), the code and the
// name, which takes the width the others leave.
constexpr int SupplierColumn = 0;
constexpr int NameColumn = 2;
constexpr int SupplierColumnWidth = 132;
const QColor CaptionColor(0xFF, 0xE8, 0xC8);
// Section and key under which the chosen list order is kept in the settings.
const QString Tanka = QStringLiteral("Tanka");
const QString SuppSort = QStringLiteral("SuppSort");

// Names and units refuse the half-width blank, "&" and ",".
bool wordChar(QChar c)
{
    // Only the blank U+0020 is refused here; the full-width blank U+3000 passes.
    return c != u' ' && c != u'&' && c != u',';
}

QLabel *caption(const QString &text, QWidget *parent, int width = 96)
{
    return CaptionLabel(text, CaptionColor, parent, width);
}

// A unit may be picked or typed. The box must be made editable first, since lineEdit() is null
// until then, and NoInsert keeps typed units out of the list.
QComboBox *unitBox(QWidget *parent, const char *name)
{
    QComboBox *box = ListBox(parent, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setValidator(new TextRuleValidator(wordChar, 4, box));
    box->setFixedWidth(80);
    return box;
}

// A right-aligned box for decimals. Yield and weight set narrower rules on top of this one after
// they are made.
QLineEdit *numberBox(QWidget *parent, const char *name, int width = 90)
{
    QLineEdit *box = TextBox(parent, name, 16, 0, KeyFilters::Decimal, false);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFixedWidth(width);
    SetNumberRule(box, NumberKind::Float);
    return box;
}

MoneyEdit *moneyBox(QWidget *parent, const char *name, int decimals, int width = 110)
{
    auto *box = new MoneyEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setFixedWidth(width);
    return box;
}

// The code is given twice, as the first column's text and as the item's value. fieldChanged finds
// the item again by that value.
void fillCodes(QComboBox *list, const std::vector<CodeChoice> &choices)
{
    std::vector<TwoColumnItem> items;
    for (const CodeChoice &c : choices)
        items.push_back({c.code, c.name, c.code});
    FillTwoColumnList(list, items);
}

} // namespace

// The order of the steps matters. The widgets come first, then fillChoices reads the suppliers,
// from which m_view takes its first one; the columns and the statement are then made from m_view
// and handed to setupRegister. showListOrder follows because it sets widths on the columns given
// there.
TfmTanka::TfmTanka(Services &services, QWidget *parent) : TRegisterOf<FoodRow>(services, parent)
{
    setObjectName(QStringLiteral("fmTanka"));
    eSearch = addToolAction("eSearch", QStringLiteral("絞込"), QString(), QStringLiteral("絞"));
    eOption = addToolAction("eOption", QStringLiteral("オプション"), QStringLiteral("環境オプション"), QStringLiteral("設"));
    eAdd->setToolTip(QStringLiteral("新規追加"));
    connect(eSearch, &QAction::triggered, this, &TfmTanka::eSearchExecute);
    connect(eOption, &QAction::triggered, this, &TfmTanka::eOptionExecute);
    const WindowRegistry *registry = services.registry;
    // The action is made in any case and only hidden where the program has no options dialog, so
    // eOption can be used without a null test.
    eOption->setVisible(registry && registry->has(QStringLiteral("TfmEnvOption")));

    addListStrip(buildListStrip());
    SupplierList = new QListWidget(ListPage);
    SupplierList->setObjectName(QStringLiteral("SupplierList"));
    SupplierList->setFixedWidth(150);
    addListSide(SupplierList);
    // The viewport is watched rather than the window, because its width is what the name column is
    // fitted to and it also changes when the supplier list is shown or hidden.
    DBGrid1->viewport()->installEventFilter(this);
    // This signal comes for changes made by code as well as by the user, which is why
    // SupplierListSelect tests m_choosing.
    connect(SupplierList, &QListWidget::currentRowChanged, this, &TfmTanka::SupplierListSelect);

    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 4, 4, 4);
    detail->addWidget(buildDetailPage());
    resize(800, 640);

    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintFoodList"), [this](const ReportJob &job) {
            return PrintFoodList(job.canvas, job.settings);
        });
    }
    fillChoices();

    const EnvOptions options = ReadEnvOptions(services.settings);
    // The order kept from the last use, with OfSupplier as the default and 0 to 3 as the bounds.
    m_view.order = services.settings.readInteger(Tanka, SuppSort, FoodListOrder::OfSupplier, 0, 3);
    m_view.codeno = options.codeno;
    m_view.selectSort = options.SelectSort;
    // The list starts on the first supplier read, or on ID 0 when there is none or the suppliers
    // could not be read.
    m_view.supplierID = m_suppliers.empty() ? 0 : m_suppliers.front().ID;

    Setup setup;
    setup.caption = QStringLiteral("材料台帳");
    setup.detailCaption = QStringLiteral("材料情報");
    setup.titleColor = CaptionColor;
    setup.columns = listColumns();
    setup.reports = {FoodListReportName};
    setup.helpContext = HelpContext;
    setup.deleteQuestion = QStringLiteral("選択しているデータを削除します。よろしいですか？");
    // The SQL and its parameters come from one FoodListQuery call and belong together; taking them
    // from different states of m_view would bind the wrong values.
    const FoodListStatement st = FoodListQuery(m_view);
    setup.listSql = st.sql;
    setup.listParams = st.params;
    setupRegister(setup);
    SubPages->setCurrentIndex(0);
    showListOrder();
    showRecord();
}

TfmTanka::~TfmTanka() = default;

QWidget *TfmTanka::buildListStrip()
{
    auto *strip = new QWidget(ListPage);
    auto *l = new QHBoxLayout(strip);
    l->setContentsMargins(4, 2, 4, 2);
    ComboBox1 = ListBox(strip, "ComboBox1", FoodListOrderNames());
    ComboBox1->setFixedWidth(130);
    CodeSearch = TextBox(strip, "CodeSearch", 14, 14, KeyFilters::Digits, false);
    CodeSearch->setFixedWidth(130);
    l->addWidget(ComboBox1);
    l->addSpacing(16);
    l->addWidget(new QLabel(QStringLiteral("コード検索"), strip));
    l->addWidget(CodeSearch);
    l->addStretch();
    // activated comes only from the user's choice, so the setCurrentIndex in showListOrder does
    // not lead back into ComboBox1Select.
    connect(ComboBox1, &QComboBox::activated, this, &TfmTanka::ComboBox1Select);
    connect(CodeSearch, &QLineEdit::returnPressed, this, &TfmTanka::CodeSearchEnter);
    return strip;
}

// Builds the controls group by group, then binds them to the columns of FoodRow, and connects the
// buttons last. The bindings take the pointers as they are at that moment, so a new control has to
// be made above its binding.
QWidget *TfmTanka::buildDetailPage()
{
    auto *page = new QWidget(DetailPage);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    // The food
    auto *food = new QGroupBox(page);
    auto *fl = new QVBoxLayout(food);
    // Left empty here: the caption depends on which code is in use and is set by showListOrder.
    CodeLabel = caption(QString(), food);
    FoodsNo = TextBox(food, "FoodsNo", 13, 13, KeyFilters::UpperAlnum, false);
    FoodsNo->setFixedWidth(130);
    FoodsName = TextBox(food, "FoodsName", FoodNameBytes, FoodNameBytes, wordChar);
    FoodsName->setMinimumWidth(300);
    Number = numberBox(food, "Number");
    Unit = unitBox(food, "Unit");
    Price = moneyBox(food, "Price", 4);
    TaxChk = new QCheckBox(QStringLiteral("税込"), food);
    TaxChk->setObjectName(QStringLiteral("TaxChk"));
    SiireUnit = unitBox(food, "SiireUnit");
    Yield = numberBox(food, "Yield", 60);
    // A yield of 0 would leave every line of the food without a cost.
    SetNumberRule(Yield, NumberKind::Float, 0.0);
    Taxation = ListBox(food, "Taxation");
    // The word is both the text and the data of the item, so the code binding of Taxation stores
    // the word itself.
    for (const QString &t : FoodTaxationNames())
        Taxation->addItem(t, t);
    Taxation->setFixedWidth(90);
    TekiZai = numberBox(food, "TekiZai");
    LastPrice = moneyBox(food, "LastPrice", 0);
    // The last purchase price is for display. Its binding further down only shows the value, and
    // applyFieldAccess keeps the box read-only.
    MakeDisplayBox(LastPrice);
    Button1 = new QPushButton(QStringLiteral("←単価代入"), food);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    WeightLabel = caption(QStringLiteral("重量(g)"), food);
    weight = numberBox(food, "weight", 70);
    // numberBox has set the rules for decimals. The weight takes whole numbers of up to 9 digits,
    // so both the text rule and the number rule are given again.
    SetTextRule(weight, KeyFilters::Digits, 9);
    SetNumberRule(weight, NumberKind::Integer);
    fl->addLayout(ControlRow({CodeLabel, FoodsNo}));
    fl->addLayout(ControlRow({caption(QStringLiteral("材料名"), food), FoodsName}, false));
    fl->addLayout(ControlRow({caption(QStringLiteral("内容量"), food), Number, caption(QStringLiteral("容量単位"), food), Unit}));
    fl->addLayout(ControlRow({caption(QStringLiteral("標準単価"), food), Price, TaxChk, caption(QStringLiteral("仕入単位"), food),
                              SiireUnit}));
    fl->addLayout(ControlRow({caption(QStringLiteral("歩留り(%)"), food), Yield, caption(QStringLiteral("課税区分"), food), Taxation}));
    fl->addLayout(ControlRow({caption(QStringLiteral("適正在庫数"), food), TekiZai, WeightLabel, weight}));
    fl->addLayout(ControlRow({caption(QStringLiteral("最終仕入単価(税抜)"), food, 130), LastPrice, Button1}));
    grid->addWidget(food, 0, 0);

    // 分類 and 栄養成分
    SubPages = new QTabWidget(page);
    SubPages->setObjectName(QStringLiteral("SubPages"));
    auto *classPage = new QWidget;
    auto *cl = new QVBoxLayout(classPage);
    // Makes one row of code box, list and button, and sets the members through the reference
    // parameters. The list's object name is the box's with "List" added: "ClsLCode" gives
    // "ClsLCodeList".
    const auto codeRow = [&](QWidget *parent, const QString &title, const char *name, QLineEdit *&box, QComboBox *&list,
                             QPushButton *&button) {
        box = TextBox(parent, name, 4, 4, KeyFilters::UpperAlnumHyphen, false);
        box->setFixedWidth(50);
        list = ListBox(parent, (QByteArray(name) + "List").constData());
        MakeTwoColumnList(list, 50);
        list->setMinimumWidth(170);
        button = SmallButton(QStringLiteral("…"), parent);
        return ControlRow({caption(title, parent), box, list, button});
    };
    auto *classes = new QGroupBox(QStringLiteral("分類"), classPage);
    auto *classesLayout = new QVBoxLayout(classes);
    classesLayout->addLayout(codeRow(classes, QStringLiteral("分類－１"), "ClsLCode", ClsLCode, ClsLList, ClsLButton));
    classesLayout->addLayout(codeRow(classes, QStringLiteral("分類－２"), "ClsMCode", ClsMCode, ClsMList, ClsMButton));
    auto *storage = new QGroupBox(QStringLiteral("保管場所"), classPage);
    storage->setLayout(codeRow(storage, QStringLiteral("保管場所"), "StorageCode", StorageCode, StorageList, StorageButton));
    cl->addWidget(classes);
    cl->addWidget(storage);
    cl->addStretch();
    SubPages->addTab(classPage, QStringLiteral("分類"));

    auto *nutrientPage = new QWidget;
    auto *nl = new QVBoxLayout(nutrientPage);
    NutrientGroup = new QGroupBox(nutrientPage);
    auto *ng = new QGridLayout(NutrientGroup);
    for (int i = 0; i < 8; ++i) {
        IngrLabel[i] = caption(QString(), NutrientGroup, 90);
        // The temporary byte array lives until the call returns, which is long enough because
        // moneyBox copies the name into a QString.
        Ingr[i] = moneyBox(NutrientGroup, QStringLiteral("Ingr%1").arg(i + 1).toLatin1().constData(), 4, 100);
        IngrUnit[i] = new QLabel(NutrientGroup);
        IngrUnit[i]->setFixedWidth(40);
        // Two blocks of four rows, each three grid columns wide (caption, value, unit). For i = 5
        // the row is 1 and the first column 3, so the sixth nutrient stands beside the second.
        const int r = i % 4, c = (i / 4) * 3;
        ng->addWidget(IngrLabel[i], r, c);
        ng->addWidget(Ingr[i], r, c + 1);
        ng->addWidget(IngrUnit[i], r, c + 2);
    }
    nl->addWidget(NutrientGroup);
    nl->addStretch();
    SubPages->addTab(nutrientPage, QStringLiteral("栄養成分"));
    grid->addWidget(SubPages, 1, 0);

    // 仕入先, the flags and the remark
    auto *supplier = new QGroupBox(QStringLiteral("仕入先"), page);
    SupplierID = ListBox(supplier, "SupplierID");
    MakeTwoColumnList(SupplierID, 80);
    SupplierID->setMinimumWidth(220);
    supplier->setLayout(ControlRow({SupplierID}));
    auto *flags = new QGroupBox(page);
    auto *flagsLayout = new QVBoxLayout(flags);
    NoStkFlg = new QCheckBox(QStringLiteral("在庫管理対象外"), flags);
    NoStkFlg->setObjectName(QStringLiteral("NoStkFlg"));
    MarkFlg0 = new QCheckBox(QStringLiteral("入出庫一括表示対象"), flags);
    MarkFlg0->setObjectName(QStringLiteral("MarkFlg0"));
    FreeBol = new QCheckBox(QStringLiteral("休止材料（非選択素材）"), flags);
    FreeBol->setObjectName(QStringLiteral("FreeBol"));
    for (QCheckBox *box : {NoStkFlg, MarkFlg0, FreeBol})
        flagsLayout->addWidget(box);
    auto *memo = new QGroupBox(QStringLiteral("メモ"), page);
    Memo = TextBox(memo, "Memo", 100, 100);
    memo->setLayout(ControlRow({caption(QStringLiteral("備考"), memo, 50), Memo}, false));
    auto *side = new QVBoxLayout;
    side->addWidget(supplier);
    side->addWidget(flags);
    side->addStretch();
    grid->addLayout(side, 0, 1, 2, 1);
    grid->addWidget(memo, 2, 0, 1, 2);
    // Row 3 holds nothing and takes the spare height, so the groups stay together at the top. The
    // spare width is shared 3 to 1 between the food and the side column.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    // Every control of a column shows and takes that column.
    m_fields.custom(FoodsNo, QStringLiteral("FoodsNo"), [this](const FoodRow &r) {
        // With codeno 0 the ID serves as the code: ID 123 shows "123", and a new food, whose ID is
        // still 0, shows an empty box. With any other codeno the box shows FoodsNo.
        FoodsNo->setText(m_view.codeno == 0 ? (r.ID > 0 ? QString::number(r.ID) : QString()) : r.FoodsNo);
    });
    // textEdited comes from typing and not from setText, so showing a record does not count as an
    // edit. With the ID as the code nothing is written back, or the shown ID would end up in
    // FoodsNo.
    connect(FoodsNo, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_view.codeno != 0)
            m_fields.apply(QStringLiteral("FoodsNo"), [t](FoodRow &r) { r.FoodsNo = t; });
    });
    m_fields.text(FoodsName, &FoodRow::FoodsName, QStringLiteral("FoodsName"));
    m_fields.real(Number, &FoodRow::Number, QStringLiteral("Number"), QStringLiteral("###0.####"), 0);
    m_fields.phrase(Unit, &FoodRow::Unit, QStringLiteral("Unit"));
    m_fields.money(Price, &FoodRow::Price, QStringLiteral("Price"));
    m_fields.check(TaxChk, &FoodRow::TaxChk, QStringLiteral("TaxChk"));
    m_fields.phrase(SiireUnit, &FoodRow::SiireUnit, QStringLiteral("SiireUnit"));
    m_fields.real(Yield, &FoodRow::Yield, QStringLiteral("Yield"), QStringLiteral("###"), 100);
    m_fields.code(Taxation, &FoodRow::Taxation, QStringLiteral("Taxation"));
    m_fields.real(TekiZai, &FoodRow::TekiZai, QStringLiteral("TekiZai"), QStringLiteral("###0.####"), 0);
    m_fields.custom(LastPrice, QStringLiteral("LastPrice"), [this](const FoodRow &r) { LastPrice->setValue(r.LastPrice); });
    m_fields.number(weight, &FoodRow::weight, QStringLiteral("weight"));
    // ClsLCode, ClsMCode and StorageCode are each bound twice, to a text box and to a list. Either
    // control writes the same column, and fieldChanged then brings the other into line.
    m_fields.text(ClsLCode, &FoodRow::ClsLCode, QStringLiteral("ClsLCode"));
    m_fields.code(ClsLList, &FoodRow::ClsLCode, QStringLiteral("ClsLCode"));
    m_fields.text(ClsMCode, &FoodRow::ClsMCode, QStringLiteral("ClsMCode"));
    m_fields.code(ClsMList, &FoodRow::ClsMCode, QStringLiteral("ClsMCode"));
    m_fields.text(StorageCode, &FoodRow::StorageCode, QStringLiteral("StorageCode"));
    m_fields.code(StorageList, &FoodRow::StorageCode, QStringLiteral("StorageCode"));
    // Pointers to members let the loop below bind the eight separate columns. Their order must be
    // that of Ingr[], so that Ingr[0] goes with Ingr1.
    Currency FoodRow::*const nutrients[8] = {&FoodRow::Ingr1, &FoodRow::Ingr2, &FoodRow::Ingr3, &FoodRow::Ingr4,
                                             &FoodRow::Ingr5, &FoodRow::Ingr6, &FoodRow::Ingr7, &FoodRow::Ingr8};
    for (int i = 0; i < 8; ++i)
        m_fields.money(Ingr[i], nutrients[i], QStringLiteral("Ingr%1").arg(i + 1));
    m_fields.key(SupplierID, &FoodRow::SupplierID, QStringLiteral("SupplierID"));
    m_fields.check(NoStkFlg, &FoodRow::NoStkFlg, QStringLiteral("NoStkFlg"));
    m_fields.check(MarkFlg0, &FoodRow::MarkFlg0, QStringLiteral("MarkFlg0"));
    m_fields.check(FreeBol, &FoodRow::FreeBol, QStringLiteral("FreeBol"));
    m_fields.text(Memo, &FoodRow::Memo, QStringLiteral("Memo"));

    connect(Button1, &QPushButton::clicked, this, &TfmTanka::Button1Click);
    // The number is the page the class register opens on: 0 and 1 for the two classes, 2 for the
    // storage places, in the order of the rows above.
    connect(ClsLButton, &QPushButton::clicked, this, [this] { openClassRegister(0); });
    connect(ClsMButton, &QPushButton::clicked, this, [this] { openClassRegister(1); });
    connect(StorageButton, &QPushButton::clicked, this, [this] { openClassRegister(2); });
    const WindowRegistry *registry = services().registry;
    // The buttons are of use only where the program has the class register; without it they are
    // hidden and codes are still typed or picked.
    const bool classRegister = registry && registry->has(QStringLiteral("TfmClsFood"));
    for (QPushButton *b : {ClsLButton, ClsMButton, StorageButton})
        b->setVisible(classRegister);
    return page;
}

// Reads the company row and the units, then the suppliers and classes. A failed read is reported
// and the rest goes on: the captions are set from whatever m_company holds, and the two calls at
// the end have their own error handling.
void TfmTanka::fillChoices()
{
    if (!db())
        return;
    try {
        m_company = ReadFoundInfo(*db());
        const std::optional<QStringList> units = FillUnitNames(*db());
        for (QComboBox *box : {Unit, SiireUnit}) {
            box->clear();
            if (units)
                box->addItems(*units);
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // The nutrients are named by the company row; the weight counts where they are per 100 g.
    const QString names[8] = {m_company.A1, m_company.A2, m_company.A3, m_company.A4,
                              m_company.A5, m_company.A6, m_company.A7, m_company.A8};
    const QString units[8] = {m_company.B1, m_company.B2, m_company.B3, m_company.B4,
                              m_company.B5, m_company.B6, m_company.B7, m_company.B8};
    for (int i = 0; i < 8; ++i) {
        IngrLabel[i]->setText(names[i]);
        IngrUnit[i]->setText(units[i]);
    }
    // Flg2 says that the nutrients are given per 100 g, and only then does the weight matter.
    // applyFieldAccess enables the weight box by the same flag.
    NutrientGroup->setTitle(m_company.Flg2 ? QStringLiteral("重量100ｇあたりの成分") : QStringLiteral("内容量あたりの成分"));
    WeightLabel->setEnabled(m_company.Flg2);
    fillSuppliers();
    fillClasses();
}

// Fills both the side list and the supplier box of the detail page. When the read fails it returns
// before touching either, so the former choices stay.
void TfmTanka::fillSuppliers()
{
    if (!db())
        return;
    try {
        m_suppliers = ReadSupplierChoices(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    std::vector<TwoColumnItem> items;
    // Clearing the list can move its current row. Without the mark SupplierListSelect would open
    // the food list, during construction even before setupRegister has run.
    m_choosing = true;
    SupplierList->clear();
    for (const SupplierChoice &s : m_suppliers) {
        items.push_back({s.SupplierNo, s.SupplierName, int(s.ID)});
        // The rows are added in the order of m_suppliers. SupplierListSelect and
        // selectSupplierInList use the row number as the index into it.
        SupplierList->addItem(s.SupplierName);
    }
    m_choosing = false;
    FillTwoColumnList(SupplierID, items);
}

// The three reads share one try block: if the second fails, the first is new and the other two
// keep their earlier contents. The lists are filled in either case from what is then held.
void TfmTanka::fillClasses()
{
    if (!db())
        return;
    try {
        m_classes1 = ReadFoodClasses1(*db());
        m_classes2 = ReadFoodClasses2(*db());
        m_storages = ReadStoragePlaces(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    fillCodes(ClsLList, m_classes1);
    fillCodes(ClsMList, m_classes2);
    fillCodes(StorageList, m_storages);
}

void TfmTanka::openClassRegister(int page)
{
    const WindowRegistry *registry = services().registry;
    if (!registry)
        return;
    if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmClsFood"), services(), this)) {
        registry->applyPreset(QStringLiteral("TfmClsFood"), dialog.get(), page);
        dialog->exec();
    }
    // Classes may have been added or renamed in the dialog, so the lists are filled again whatever
    // its answer. Refilling loses their selection, so the current record is then shown again.
    fillClasses();
    m_fields.show(m_session.current());
}

// --- The list ------------------------------------------------------------------------------------

std::vector<DataColumn> TfmTanka::listColumns() const
{
    // With the ID as the code the column reads the whole number ID, otherwise the text FoodsNo. It
    // keeps its place either way.
    const bool byId = m_view.codeno == 0;
    DataColumn code(byId ? QStringLiteral("ID") : QStringLiteral("FoodsNo"), FoodCodeCaption(m_view.codeno), 100,
                    byId ? FieldKind::Integer : FieldKind::Text);
    // SupplierColumn (0) and NameColumn (2) are positions in this list and must be changed with
    // it. The supplier's name is given width -1 in the per-supplier order instead of being left
    // out, so the positions hold in each order.
    return {
        DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"),
                   m_view.order == FoodListOrder::OfSupplier ? -1 : SupplierColumnWidth),
        code,
        DataColumn(QStringLiteral("FoodsName"), QStringLiteral("材料名"), 200),
        DataColumn(QStringLiteral("Number"), QStringLiteral("内容量"), 64, FieldKind::Real).masked(QStringLiteral("#,##0.###")),
        DataColumn(QStringLiteral("Unit"), QStringLiteral("単位"), 44),
        DataColumn(QStringLiteral("Price"), QStringLiteral("単価"), 72, FieldKind::Money).masked(QStringLiteral("#,##0")),
        DataColumn(QStringLiteral("fTaxChk"), QStringLiteral("税"), 30).centred(),
        DataColumn(QStringLiteral("Taxation"), QStringLiteral("課税区分"), 64),
        DataColumn(QStringLiteral("Yield"), QStringLiteral("歩留り"), 52, FieldKind::Real).masked(QStringLiteral("###%")),
    };
}

// Opens the list for the present m_view. The order, the sort and the kind of code are read from
// the settings again and replace those in m_view; only the supplier and the filter are taken as
// the caller left them. A caller that changes the order must therefore write the setting first.
void TfmTanka::OpenFoodList()
{
    const EnvOptions options = ReadEnvOptions(services().settings);
    m_view.order = services().settings.readInteger(Tanka, SuppSort, FoodListOrder::OfSupplier, 0, 3);
    m_view.selectSort = options.SelectSort;
    m_view.codeno = options.codeno;
    const FoodListStatement st = FoodListQuery(m_view);
    setListStatement(st.sql, st.params);
    // Painting is held back while the rows are replaced, so the grid does not flicker through the
    // steps of opening.
    DBGrid1->setUpdatesEnabled(false);
    openList();
    DBGrid1->setUpdatesEnabled(true);
}

// Takes up changed options. The kind of code and the order must be in m_view before listColumns,
// which depends on both, and the columns must be in place before the list is opened. The record is
// shown again at the end because the code box may now have to show the other code.
void TfmTanka::ApplyListSettings()
{
    m_view.codeno = ReadEnvOptions(services().settings).codeno;
    m_view.order = services().settings.readInteger(Tanka, SuppSort, FoodListOrder::OfSupplier, 0, 3);
    DBGrid1->setColumns(listColumns());
    OpenFoodList();
    showListOrder();
    showRecord();
}

void TfmTanka::showListOrder()
{
    const bool perSupplier = m_view.order == FoodListOrder::OfSupplier;
    ComboBox1->setCurrentIndex(m_view.order);
    // The code search is not offered in the per-supplier order, so a code left in the box is
    // removed before the box is disabled.
    if (perSupplier)
        CodeSearch->clear();
    CodeSearch->setEnabled(!perSupplier);
    SupplierList->setVisible(perSupplier);
    DBGrid1->setColWidth(SupplierColumn, perSupplier ? -1 : SupplierColumnWidth);
    CodeLabel->setText(FoodCodeCaption(m_view.codeno));
    selectSupplierInList();
    // Last, because the name column gets what the others leave and the supplier column has just
    // changed its width.
    SizeListColumns();
}

void TfmTanka::selectSupplierInList()
{
    // Stays -1 when the supplier of m_view is not among the choices, and then no row is selected.
    int row = -1;
    for (int i = 0; i < int(m_suppliers.size()); ++i)
        if (m_suppliers[size_t(i)].ID == m_view.supplierID)
            row = i;
    m_choosing = true;
    SupplierList->setCurrentRow(row);
    m_choosing = false;
}

// Gives the name column the rest of the viewport's width, counting only columns with a positive
// width. With the supplier column shown the others take 558, so a viewport of 750 leaves 192. One
// of 600 would leave 42, so the name gets its minimum of 80 and the columns together are wider
// than the view.
void TfmTanka::SizeListColumns()
{
    int others = 0;
    for (int c = 0; c < int(DBGrid1->columns().size()); ++c)
        if (c != NameColumn && DBGrid1->columns()[size_t(c)].width > 0)
            others += DBGrid1->columns()[size_t(c)].width;
    DBGrid1->setColWidth(NameColumn, std::max(80, DBGrid1->viewport()->width() - others));
}

void TfmTanka::ComboBox1Select(int index)
{
    if (index < 0 || index > FoodListOrder::ByName)
        return;
    // Written before the list is opened, since OpenFoodList reads the order back from the settings
    // and would otherwise return to the old one.
    services().settings.writeInteger(Tanka, SuppSort, index);
    m_view.order = index;
    OpenFoodList();
    showListOrder();
}

// Ignores moves made by code and row -1, which means no selection. The order does not change here,
// so opening the list is enough and showListOrder is not needed.
void TfmTanka::SupplierListSelect(int row)
{
    if (m_choosing || row < 0 || row >= int(m_suppliers.size()))
        return;
    m_view.supplierID = m_suppliers[size_t(row)].ID;
    OpenFoodList();
}

void TfmTanka::CodeSearchEnter()
{
    const QString text = CodeSearch->text();
    // The question about unsaved changes is asked last, so the user is not troubled with it when
    // there is no code to look for or no open list.
    if (text.isEmpty() || !DBGrid1->isOpen() || !ConfirmSavePending())
        return;
    if (m_view.codeno == 0) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        // Text that does not convert to a number moves nothing. The other branch looks for FoodsNo
        // as text, so leading zeros count there: "007" and "7" are different codes.
        if (ok)
            locateKey(id);
    } else {
        DBGrid1->locate(QStringLiteral("FoodsNo"), text);
    }
    // The box gets the focus back, so that the next code can be entered at once.
    CodeSearch->setFocus();
}

void TfmTanka::showEvent(QShowEvent *event)
{
    TRegisterOf<FoodRow>::showEvent(event);
    // The widths set during construction were worked out before the window was laid out, so they
    // are fitted again on showing.
    SizeListColumns();
}

bool TfmTanka::eventFilter(QObject *watched, QEvent *event)
{
    // The name column follows the grid's width: the window's, less the supplier list's when shown.
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Resize)
        SizeListColumns();
    // The resize is only observed and passed on; returning true would keep it from the grid
    // itself.
    return TRegisterOf<FoodRow>::eventFilter(watched, event);
}

// --- Actions -------------------------------------------------------------------------------------

int TfmTanka::supplierRounding(int supplierID) const
{
    // The food's own supplier rounds; a food without one takes the company's purchasing rounding.
    if (supplierID > 0 && db()) {
        // The supplier is read from the database at each call, so a rounding changed in the
        // supplier register counts at once.
        if (std::optional<SupplierRow> s = LoadSupplier(*db(), supplierID))
            return s->TaxFrac;
    }
    // Also reached when the supplier's row is not found or there is no database.
    return m_company.TaxFrac_S;
}

// Puts a price worked out from the last purchase into the standard price. The calculation takes
// the company's tax dates, the rounding of the food's supplier and today's date. The price is
// worked out in full before the record is touched, so an error leaves the food as it was.
void TfmTanka::Button1Click()
{
    if (!probe() || !m_session.hasRecord())
        return;
    Currency price;
    try {
        const FoodRow &r = m_session.current();
        price = PriceFromLastPurchase(r, TaxCalendar(m_company.TaxDate), supplierRounding(r.SupplierID), QDate::currentDate());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    // changeRecord answers whether the change was taken; only then is the price box shown again,
    // and the other controls are left alone.
    if (changeRecord([price](FoodRow &r) { r.Price = price; }))
        m_fields.showColumn(QStringLiteral("Price"), m_session.current());
}

void TfmTanka::eSearchExecute()
{
    if (!probe())
        return;
    TfmSearchFoods dialog(m_classes1, m_classes2, m_storages, this);
    dialog.exec();
    // Applied replaces the filter and Removed drops it. Cancelled returns before the list is
    // opened, so the list and its position stay as they are. The filter lives in m_view and so
    // holds on when the order or supplier changes.
    switch (dialog.outcome()) {
    case TfmSearchFoods::Outcome::Applied: m_view.filter = dialog.filter(); break;
    case TfmSearchFoods::Outcome::Removed: m_view.filter.reset(); break;
    case TfmSearchFoods::Outcome::Cancelled: return;
    }
    OpenFoodList();
    showListOrder();
}

void TfmTanka::eOptionExecute()
{
    if (!probe())
        return;
    const WindowRegistry *registry = services().registry;
    if (registry) {
        if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), services(), this)) {
            // The page "台帳".
            registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 1);
            dialog->exec();
        }
    }
    // Runs whatever the dialog answered, since its result is not looked at; with unchanged
    // settings the same list is simply opened again.
    ApplyListSettings();
}

// --- The record --------------------------------------------------------------------------------

std::optional<FoodRow> TfmTanka::loadRow(const QVariant &key)
{
    return LoadFood(*db(), key.toLongLong());
}

FoodRow TfmTanka::newRow()
{
    // In the per-supplier order a new food belongs to the supplier whose list is shown; in the
    // other orders it starts with 0, no supplier.
    const int supplier = m_view.order == FoodListOrder::OfSupplier ? int(m_view.supplierID) : 0;
    return NewFood(supplier, ReadEnvOptions(services().settings).TaxFlg);
}

// Refusals of the row itself come first. The duplicate check follows only when the CodeCheck
// option is on, since it needs the database and may ask the user. A duplicate is not forbidden:
// answering Yes lets the food be saved.
std::optional<Refusal> TfmTanka::checkRow(const FoodRow &row)
{
    if (std::optional<Refusal> refusal = CheckFood(row))
        return refusal;
    const EnvOptions options = ReadEnvOptions(services().settings);
    if (!options.CodeCheck)
        return std::nullopt;
    // With SuppCheck on, the code is compared within the food's own supplier; off, nullopt leaves
    // the supplier out of the search. A stored food passes its ID so that it is not taken for its
    // own duplicate, and a new one passes 0.
    bool duplicate = false;
    try {
        // The duplicate is looked for among the foods of the food's own supplier.
        duplicate = IsFoodCodeDuplicate(*db(), row.stored ? row.ID : 0, row.FoodsNo,
                                         options.SuppCheck ? std::optional<int>(row.SupplierID) : std::nullopt);
    } catch (const std::exception &e) {
        ReportDbError(e);
        // When the lookup fails the save is refused too, so a code that could not be checked does
        // not pass as unique.
        return Refusal{QString(), QStringLiteral("FoodsNo")};
    }
    if (duplicate
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("材料コードが重複しています。よろしいですか？"))
               != MsgAnswer::Yes)
        return Refusal{QString(), QStringLiteral("FoodsNo")};
    return std::nullopt;
}

void TfmTanka::storeRow(FoodRow &row)
{
    ::SaveFood(*db(), row);
}

QVariant TfmTanka::keyOf(const FoodRow &row) const
{
    // IDs start above 0, so a food not stored yet has no key and gives an invalid QVariant.
    return row.ID > 0 ? QVariant(row.ID) : QVariant();
}

bool TfmTanka::rowUsed(const FoodRow &row)
{
    WaitCursor wait;
    // The uses are kept in m_uses and not just counted, because inUseText lists them in the
    // message afterwards.
    m_uses = ListFoodUsage(*db(), row.ID);
    return !m_uses.isEmpty();
}

bool TfmTanka::removeRow(const FoodRow &row)
{
    // Emptied first, so that uses found for an earlier food cannot appear in the text about this
    // one. DeleteFood is given the same list.
    m_uses.clear();
    return ::DeleteFood(*db(), row, &m_uses) == DeleteResult::Deleted;
}

// Adds the uses to the base text after a blank line, one to a line. It relies on m_uses from the
// latest rowUsed or removeRow, and with none it returns the base text alone.
QString TfmTanka::inUseText() const
{
    QString text = TRegisterOf<FoodRow>::inUseText();
    if (!m_uses.isEmpty())
        text += QStringLiteral("\n\n") + m_uses.join(u'\n');
    return text;
}

void TfmTanka::fieldChanged(const QString &column)
{
    // A class is typed as its code or picked from its list: the other control follows.
    const FoodRow &r = m_session.current();
    // The box is written only when its text differs, because setText would move the cursor of the
    // user who is typing in it. findData gives -1 for an unknown code, so while "A" of "A1" is
    // typed and no class "A" exists, the list shows no choice.
    const auto follow = [](QLineEdit *box, QComboBox *list, const QString &code) {
        if (box->text() != code)
            box->setText(code);
        list->setCurrentIndex(list->findData(code));
    };
    if (column == u"ClsLCode")
        follow(ClsLCode, ClsLList, r.ClsLCode);
    else if (column == u"ClsMCode")
        follow(ClsMCode, ClsMList, r.ClsMCode);
    else if (column == u"StorageCode")
        follow(StorageCode, StorageList, r.StorageCode);
}

void TfmTanka::applyFieldAccess()
{
    // The base sets the general access first; the lines below then narrow it for single controls
    // and would be overwritten if they came before.
    TRegisterOf<FoodRow>::applyFieldAccess();
    const bool writable = !m_session.readOnly() && m_session.hasRecord();
    // With the ID as the code the box only shows it.
    const bool idCode = m_view.codeno == 0;
    FoodsNo->setReadOnly(!writable || idCode);
    ShadeControl(FoodsNo, idCode);
    LastPrice->setReadOnly(true);
    // The weight is open only where the nutrients are per 100 g, and is shaded otherwise.
    weight->setEnabled(m_company.Flg2);
    ShadeControl(weight, !m_company.Flg2);
    Button1->setEnabled(writable);
}

// --- Report --------------------------------------------------------------------------------------

bool TfmTanka::PrintFoodList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    WaitCursor wait;
    QString supplierName;
    // Looks up the name of the chosen supplier for the report; it stays empty when that supplier
    // is not among the choices.
    for (const SupplierChoice &s : m_suppliers)
        if (s.ID == m_view.supplierID)
            supplierName = s.SupplierName;
    // The report gets the same m_view as the list, so order, supplier and filter agree with the
    // screen. The :: is needed because the member of the same name hides the free function.
    return ::PrintFoodList(*db(), canvas, settings, m_view, ReadFoundInfo(*db()), supplierName);
}
