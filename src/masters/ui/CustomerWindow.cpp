#include "masters/ui/CustomerWindow.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/Lookups.h"
#include "data/Schema.h"
#include "masters/ui/DetailControls.h"
#include "masters/ui/MoneyEdit.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 56;
// The list's column of the first address line.
constexpr int AddressColumn = 2;
// The colour of the list's title band and of the captions of the detail page.
const QColor CaptionColor(0xD2, 0xEA, 0xFF);

int columnBytes(const char *column)
{
    return ColumnBytes(QStringLiteral("Customer"), column);
}

// A box of at most `chars` characters that also fits its column's bytes.
QLineEdit *textBox(QWidget *parent, const char *column, int chars, CharFilter filter = {}, bool inputMethod = true)
{
    return TextBox(parent, column, chars, columnBytes(column), std::move(filter), inputMethod);
}

QLabel *caption(const QString &text, QWidget *parent, int width = 76)
{
    return CaptionLabel(text, CaptionColor, parent, width);
}

} // namespace

TfmCustomer::TfmCustomer(Services &services, QWidget *parent) : TRegisterOf<CustomerRow>(services, parent)
{
    setObjectName(QStringLiteral("fmCustomer"));
    addStrip(buildSearchStrip());
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 4, 4, 4);
    detail->addWidget(buildDetailPage());
    resize(790, 600);

    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintCustomerList"), [this](const ReportJob &job) {
            return PrintCustomerList(job.canvas, job.settings);
        });
    }
    fillChoices();

    Setup setup;
    setup.caption = QStringLiteral("得意先台帳");
    setup.detailCaption = QStringLiteral("得意先情報");
    setup.titleColor = CaptionColor;
    setup.listSql = CustomerListSql();
    setup.columns = {
        DataColumn(QStringLiteral("CustomerNo"), QStringLiteral("コード"), 70),
        DataColumn(QStringLiteral("CustomerName"), QStringLiteral("得意先名"), 130),
        DataColumn(QStringLiteral("Address1"), QStringLiteral("住所"), 235),
        DataColumn(QStringLiteral("Address2"), QStringLiteral("建物名"), 150),
        DataColumn(QStringLiteral("Tel"), QStringLiteral("電話番号"), 100),
        DataColumn(QStringLiteral("fFix_0"), QStringLiteral("取引"), 36).centred(),
        DataColumn(QStringLiteral("fFix_1"), QStringLiteral("締日"), 40).centred(),
    };
    setup.reports = {CustomerListReportName};
    setup.helpContext = HelpContext;
    setup.deleteQuestion = QStringLiteral("選択している得意先を削除します。よろしいですか？");
    setupRegister(setup);
}

TfmCustomer::~TfmCustomer() = default;

QWidget *TfmCustomer::buildSearchStrip()
{
    auto *strip = new QWidget(this);
    auto *l = new QHBoxLayout(strip);
    l->setContentsMargins(4, 2, 4, 2);
    Edit1 = new QLineEdit(strip);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(200);
    SearchButton = new QPushButton(QStringLiteral("検索"), strip);
    SearchButton->setAutoDefault(false);
    PickButton = new QPushButton(QStringLiteral("売上伝票へ"), strip);
    PickButton->setAutoDefault(false);
    PickButton->setEnabled(false);
    l->addWidget(new QLabel(QStringLiteral(" 検索"), strip));
    l->addWidget(Edit1);
    l->addWidget(SearchButton);
    l->addSpacing(16);
    l->addWidget(PickButton);
    l->addStretch();
    connect(SearchButton, &QPushButton::clicked, this, &TfmCustomer::SearchButtonClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfmCustomer::SearchButtonClick);
    connect(PickButton, &QPushButton::clicked, this, &TfmCustomer::PickButtonClick);
    return strip;
}

QWidget *TfmCustomer::buildDetailPage()
{
    auto *page = new QWidget(DetailPage);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    // 得意先
    auto *customer = new QGroupBox(QStringLiteral("得意先"), page);
    auto *cl = new QVBoxLayout(customer);
    CustomerNo = textBox(customer, "CustomerNo", 8, KeyFilters::UpperAlnum, false);
    CustomerNo->setFixedWidth(90);
    CustomerName = textBox(customer, "CustomerName", 32);
    CustomerName->setMinimumWidth(220);
    ClaimCustID = ListBox(customer, "ClaimCustID");
    ClaimCustID->setMaxVisibleItems(30);
    ClaimCustID->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ClaimCustID->setMinimumContentsLength(20);
    ClaimClearButton = SmallButton(QStringLiteral("×"), customer);
    EmpCode = ListBox(customer, "EmpCode");
    EmpCode->setMinimumWidth(160);
    EmpButton = SmallButton(QStringLiteral("…"), customer);
    cl->addLayout(ControlRow({caption(QStringLiteral("得意先"), customer), CustomerNo, CustomerName}));
    cl->addLayout(ControlRow({caption(QStringLiteral("請求先"), customer), ClaimCustID, ClaimClearButton}));
    cl->addLayout(ControlRow({caption(QStringLiteral("自社担当"), customer), EmpCode, EmpButton}));
    grid->addWidget(customer, 0, 0);

    // 自由分類
    auto *free = new QGroupBox(QStringLiteral("自由分類"), page);
    ClsCode = ListBox(free, "ClsCode");
    ClsCode->setMinimumWidth(160);
    free->setLayout(ControlRow({caption(QStringLiteral("分類"), free), ClsCode}));
    grid->addWidget(free, 1, 0);

    // 住所
    auto *address = new QGroupBox(QStringLiteral("住所"), page);
    auto *al = new QVBoxLayout(address);
    Companny = textBox(address, "Companny", 48);
    Person = textBox(address, "Person", 24);
    Person->setFixedWidth(170);
    Title = ListBox(address, "Title", HonorificNames());
    Title->setEditable(true);
    Title->setInsertPolicy(QComboBox::NoInsert);
    Title->lineEdit()->setValidator(new TextRuleValidator({}, columnBytes("Title"), Title));
    Title->setFixedWidth(70);
    ZipCode = textBox(address, "ZipCode", 8, KeyFilters::DigitsHyphen, false);
    ZipCode->setFixedWidth(90);
    Address0 = textBox(address, "Address0", 8);
    Address0->setFixedWidth(90);
    Address1 = textBox(address, "Address1", 48);
    Address2 = textBox(address, "Address2", 48);
    Tel = textBox(address, "Tel", 14, KeyFilters::DigitsHyphen, false);
    Tel->setFixedWidth(120);
    Fax = textBox(address, "Fax", 14, KeyFilters::DigitsHyphen, false);
    Fax->setFixedWidth(120);
    eMail = textBox(address, "eMail", 48, {}, false);
    al->addLayout(ControlRow({caption(QStringLiteral("会社名"), address), Companny}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("担当者"), address), Person, caption(QStringLiteral("敬称"), address, 40), Title}));
    al->addLayout(ControlRow({caption(QStringLiteral("郵便番号"), address), ZipCode, caption(QStringLiteral("都道府県"), address), Address0}));
    al->addLayout(ControlRow({caption(QStringLiteral("住所"), address), Address1}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("建物名"), address), Address2}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("電話番号"), address), Tel, caption(QStringLiteral("FAX番号"), address), Fax}));
    al->addLayout(ControlRow({caption(QStringLiteral("E-Mail"), address), eMail}, false));
    grid->addWidget(address, 2, 0, 2, 1);

    // 販売条件
    auto *terms = new QGroupBox(QStringLiteral("販売条件"), page);
    auto *tl = new QVBoxLayout(terms);
    Fix_0 = ListBox(terms, "Fix_0", CustomerDealKindNames());
    tl->addLayout(ControlRow({caption(QStringLiteral("取引区分"), terms), Fix_0}));
    TermTabs = new QTabWidget(terms);
    TermTabs->setObjectName(QStringLiteral("TermTabs"));
    const auto condition = [&](QLineEdit *&closing, QComboBox *&month, QLineEdit *&day, const char *closingName,
                               const char *monthName, const char *dayName, QCheckBox *uses) {
        auto *tab = new QWidget;
        auto *l = new QVBoxLayout(tab);
        if (uses)
            l->addLayout(ControlRow({uses}));
        closing = DayBox(tab, closingName, 2);
        month = ListBox(tab, monthName, CollectionMonthNames());
        day = DayBox(tab, dayName, 3);
        l->addLayout(ControlRow({caption(QStringLiteral("締め日"), tab), closing, new QLabel(QStringLiteral("日"), tab)}));
        l->addLayout(ControlRow({caption(QStringLiteral("回収予定日"), tab), month, day, new QLabel(QStringLiteral("日"), tab)}));
        l->addStretch();
        return tab;
    };
    TermTabs->addTab(condition(Fix_1, Fix_2, Fix_3, "Fix_1", "Fix_2", "Fix_3", nullptr), QStringLiteral("条件１"));
    Fix2Uses = new QCheckBox(QStringLiteral("採用"));
    Fix2Uses->setObjectName(QStringLiteral("Fix2Uses"));
    TermTabs->addTab(condition(Fix21, Fix22, Fix23, "Fix21", "Fix22", "Fix23", Fix2Uses), QStringLiteral("条件２"));
    tl->addWidget(TermTabs);
    Fix_4 = ListBox(terms, "Fix_4");
    // The list shows the class word and the name; the box shows the name.
    MakeTwoColumnList(Fix_4, 70);
    Fix_4->setMinimumWidth(150);
    HowtoCode = new QLineEdit(terms);
    MakeDisplayBox(HowtoCode);
    HowtoCode->setFixedWidth(40);
    HowtoCode->setMaxLength(3);
    HowtoBunrui = new QLineEdit(terms);
    MakeDisplayBox(HowtoBunrui);
    HowtoBunrui->setFixedWidth(70);
    HowtoButton = SmallButton(QStringLiteral("…"), terms);
    tl->addLayout(ControlRow({caption(QStringLiteral("回収方法"), terms), Fix_4, HowtoCode, HowtoBunrui, HowtoButton}));
    Taxjob = ListBox(terms, "Taxjob", CustomerTaxModeNames());
    TaxFrac = ListBox(terms, "TaxFrac", CustomerRoundingNames());
    tl->addLayout(ControlRow({caption(QStringLiteral("消費税"), terms), Taxjob, caption(QStringLiteral("端数処理"), terms), TaxFrac}));
    FirstClaim = new MoneyEdit(terms);
    FirstClaim->setObjectName(QStringLiteral("FirstClaim"));
    FirstClaim->setFixedWidth(120);
    tl->addLayout(ControlRow({caption(QStringLiteral("開始掛残高"), terms), FirstClaim}));
    grid->addWidget(terms, 0, 1, 3, 1);

    // メモ
    auto *memo = new QGroupBox(QStringLiteral("メモ"), page);
    Memo = textBox(memo, "Memo", 100);
    memo->setLayout(ControlRow({caption(QStringLiteral("備考"), memo), Memo}, false));
    grid->addWidget(memo, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Every control of a column shows and takes that column.
    m_fields.text(CustomerNo, &CustomerRow::CustomerNo, QStringLiteral("CustomerNo"));
    m_fields.text(CustomerName, &CustomerRow::CustomerName, QStringLiteral("CustomerName"));
    m_fields.custom(ClaimCustID, QStringLiteral("ClaimCustID"), [this](const CustomerRow &r) {
        ClaimCustID->setCurrentIndex(r.ClaimCustID > 0 ? rowOfKey(r.ClaimCustID) : -1);
    });
    m_fields.code(EmpCode, &CustomerRow::EmpCode, QStringLiteral("EmpCode"));
    m_fields.code(ClsCode, &CustomerRow::ClsCode, QStringLiteral("ClsCode"));
    m_fields.text(Companny, &CustomerRow::Companny, QStringLiteral("Companny"));
    m_fields.text(Person, &CustomerRow::Person, QStringLiteral("Person"));
    m_fields.phrase(Title, &CustomerRow::Title, QStringLiteral("Title"));
    m_fields.text(ZipCode, &CustomerRow::ZipCode, QStringLiteral("ZipCode"));
    m_fields.text(Address0, &CustomerRow::Address0, QStringLiteral("Address0"));
    m_fields.text(Address1, &CustomerRow::Address1, QStringLiteral("Address1"));
    m_fields.text(Address2, &CustomerRow::Address2, QStringLiteral("Address2"));
    m_fields.text(Tel, &CustomerRow::Tel, QStringLiteral("Tel"));
    m_fields.text(Fax, &CustomerRow::Fax, QStringLiteral("Fax"));
    m_fields.text(eMail, &CustomerRow::eMail, QStringLiteral("eMail"));
    m_fields.index(Fix_0, &CustomerRow::Fix_0, QStringLiteral("Fix_0"));
    m_fields.number(Fix_1, &CustomerRow::Fix_1, QStringLiteral("Fix_1"));
    m_fields.index(Fix_2, &CustomerRow::Fix_2, QStringLiteral("Fix_2"));
    m_fields.number(Fix_3, &CustomerRow::Fix_3, QStringLiteral("Fix_3"));
    m_fields.check(Fix2Uses, &CustomerRow::Fix2Uses, QStringLiteral("Fix2Uses"));
    m_fields.number(Fix21, &CustomerRow::Fix21, QStringLiteral("Fix21"));
    m_fields.index(Fix22, &CustomerRow::Fix22, QStringLiteral("Fix22"));
    m_fields.number(Fix23, &CustomerRow::Fix23, QStringLiteral("Fix23"));
    m_fields.key(Fix_4, &CustomerRow::Fix_4, QStringLiteral("Fix_4"));
    m_fields.index(Taxjob, &CustomerRow::Taxjob, QStringLiteral("Taxjob"));
    m_fields.index(TaxFrac, &CustomerRow::TaxFrac, QStringLiteral("TaxFrac"));
    m_fields.money(FirstClaim, &CustomerRow::FirstClaim, QStringLiteral("FirstClaim"));
    m_fields.text(Memo, &CustomerRow::Memo, QStringLiteral("Memo"));

    // The bill-to customer is picked from the list's own rows.
    ClaimCustID->setModel(DBGrid1->model());
    ClaimCustID->setModelColumn(1);
    if (auto *view = qobject_cast<QListView *>(ClaimCustID->view()))
        view->setUniformItemSizes(true);
    connect(ClaimCustID, &QComboBox::activated, this, [this](int i) {
        const qint64 id = DBGrid1->value(i, QStringLiteral("ID")).toLongLong();
        m_fields.apply(QStringLiteral("ClaimCustID"), [id](CustomerRow &r) { r.ClaimCustID = id; });
    });
    connect(ClaimClearButton, &QPushButton::clicked, this, [this] {
        if (m_fields.apply(QStringLiteral("ClaimCustID"), [](CustomerRow &r) { r.ClaimCustID = 0; }))
            ClaimCustID->setCurrentIndex(-1);
    });
    connect(HowtoButton, &QPushButton::clicked, this, [this] {
        openRegister(QStringLiteral("TfmClsHowto"));
        fillPayMethods();
        m_fields.showColumn(QStringLiteral("Fix_4"), m_session.current());
        showPayMethodWord();
    });
    connect(EmpButton, &QPushButton::clicked, this, [this] {
        openRegister(QStringLiteral("TfmClsEmp"));
        fillEmployees();
        m_fields.showColumn(QStringLiteral("EmpCode"), m_session.current());
    });
    const WindowRegistry *registry = services().registry;
    HowtoButton->setVisible(registry && registry->has(QStringLiteral("TfmClsHowto")));
    EmpButton->setVisible(registry && registry->has(QStringLiteral("TfmClsEmp")));
    return page;
}

void TfmCustomer::fillChoices()
{
    if (!db())
        return;
    try {
        ClsCode->clear();
        for (const CodeChoice &c : ReadCustomerClasses(*db()))
            ClsCode->addItem(c.name, c.code);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    fillEmployees();
    fillPayMethods();
}

void TfmCustomer::fillEmployees()
{
    if (!db())
        return;
    try {
        EmpCode->clear();
        for (const CodeChoice &c : ReadEmployees(*db()))
            EmpCode->addItem(c.name, c.code);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void TfmCustomer::fillPayMethods()
{
    if (!db())
        return;
    try {
        m_methods = ReadCollectionMethods(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    std::vector<TwoColumnItem> items;
    for (const PayMethod &m : m_methods)
        items.push_back({m.Bunrui, m.HowtoName, m.HowtoNo});
    FillTwoColumnList(Fix_4, items);
}

void TfmCustomer::openRegister(const QString &windowClass)
{
    if (!services().registry)
        return;
    if (std::unique_ptr<QDialog> dialog = services().registry->createDialog(windowClass, services(), this))
        dialog->exec();
}

// --- The record --------------------------------------------------------------------------------

std::optional<CustomerRow> TfmCustomer::loadRow(const QVariant &key)
{
    return LoadCustomer(*db(), key.toLongLong());
}

CustomerRow TfmCustomer::newRow()
{
    return NewCustomer(ReadFoundInfo(*db()));
}

std::optional<Refusal> TfmCustomer::checkRow(const CustomerRow &row)
{
    return CheckCustomer(row);
}

void TfmCustomer::storeRow(CustomerRow &row)
{
    ::SaveCustomer(*db(), row);
}

QVariant TfmCustomer::keyOf(const CustomerRow &row) const
{
    return row.ID > 0 ? QVariant(row.ID) : QVariant();
}

bool TfmCustomer::rowUsed(const CustomerRow &row)
{
    return IsCustomerUsed(*db(), row.ID);
}

bool TfmCustomer::removeRow(const CustomerRow &row)
{
    return ::DeleteCustomer(*db(), row) == DeleteResult::Deleted;
}

// --- Display -------------------------------------------------------------------------------------

void TfmCustomer::stateChanged()
{
    showPayMethodWord();
    shadeTerms();
}

void TfmCustomer::applyFieldAccess()
{
    TRegisterOf<CustomerRow>::applyFieldAccess();
    const bool writable = !m_session.readOnly() && m_session.hasRecord();
    ClaimClearButton->setEnabled(writable);
}

void TfmCustomer::showPayMethodWord()
{
    const int no = m_session.current().Fix_4;
    HowtoCode->setText(no > 0 ? QString::number(no) : QString());
    QString word;
    for (const PayMethod &m : m_methods)
        if (m.HowtoNo == no)
            word = CutCp932(m.Bunrui, 10);
    HowtoBunrui->setText(word);
}

void TfmCustomer::shadeTerms()
{
    const std::optional<CustomerTermHints> hints = CustomerTermHintsFor(m_session.current().Fix_0);
    if (!hints)
        return;
    const auto paint = [](QWidget *w, bool shaded) { ShadeControl(w, shaded); };
    for (QWidget *w : {static_cast<QWidget *>(Fix_1), static_cast<QWidget *>(Fix21)})
        paint(w, hints->closingDays);
    for (QWidget *w : {static_cast<QWidget *>(Fix_2), static_cast<QWidget *>(Fix_3), static_cast<QWidget *>(Fix_4),
                       static_cast<QWidget *>(FirstClaim), static_cast<QWidget *>(Fix22), static_cast<QWidget *>(Fix23)})
        paint(w, hints->collection);
}

void TfmCustomer::recordSaved()
{
    fitAddressColumn();
}

void TfmCustomer::fitAddressColumn()
{
    // The address takes what the other columns leave of the grid's width.
    int others = 0;
    for (int c = 0; c < int(DBGrid1->columns().size()); ++c)
        if (c != AddressColumn)
            others += DBGrid1->columns()[size_t(c)].width;
    DBGrid1->setColWidth(AddressColumn, std::max(60, DBGrid1->viewport()->width() - others));
}

void TfmCustomer::showEvent(QShowEvent *event)
{
    TRegisterOf<CustomerRow>::showEvent(event);
    fitAddressColumn();
}

// --- Search, pick, postal code -------------------------------------------------------------------

void TfmCustomer::SearchButtonClick()
{
    const QString text = Edit1->text();
    if (text.isEmpty() || !db())
        return;
    qint64 id = 0;
    try {
        id = SearchCustomer(*db(), text);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (id > 0 && ConfirmSavePending())
        locateKey(id);
}

void TfmCustomer::EnablePick()
{
    PickButton->setEnabled(true);
}

void TfmCustomer::PickButtonClick()
{
    // The edited record is settled first, so that a customer just added can be the one handed back.
    if (!ConfirmSavePending())
        return;
    if (DBGrid1->recordCount() > 0)
        m_pickedCustomerID = DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    accept();
}

void TfmCustomer::ZipCodeEnter()
{
    m_zipOnEntry = ZipCode->text();
}

void TfmCustomer::ZipCodeExit()
{
    const QString zip = ZipCode->text();
    if (zip == m_zipOnEntry || !db() || m_session.readOnly() || !m_session.hasRecord())
        return;
    m_zipOnEntry = zip;
    std::optional<ZipAddress> found;
    try {
        found = LookupZipCode(*db(), zip);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (!found)
        return;
    if (!m_session.current().Address1.isEmpty()
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("住所を上書きしてよろしいですか？")) != MsgAnswer::Yes)
        return;
    const QString pref = CutCp932(found->pref, columnBytes("Address0")).left(Address0->maxLength());
    const QString city = CutCp932(found->city, columnBytes("Address1")).left(Address1->maxLength());
    if (changeRecord([&](CustomerRow &r) {
            r.Address0 = pref;
            r.Address1 = city;
        })) {
        m_fields.showColumn(QStringLiteral("Address0"), m_session.current());
        m_fields.showColumn(QStringLiteral("Address1"), m_session.current());
    }
}

bool TfmCustomer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ZipCode) {
        if (event->type() == QEvent::FocusIn)
            ZipCodeEnter();
        else if (event->type() == QEvent::FocusOut)
            ZipCodeExit();
    }
    return TRegisterOf<CustomerRow>::eventFilter(watched, event);
}

// --- Report --------------------------------------------------------------------------------------

bool TfmCustomer::PrintCustomerList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    WaitCursor wait;
    return ::PrintCustomerList(*db(), canvas, settings, ReadFoundInfo(*db()));
}
