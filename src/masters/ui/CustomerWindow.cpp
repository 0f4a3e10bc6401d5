/*
 * Builds the customer register on top of TPartnerRegister, which keeps the list, the edited record
 * and the save question, while this class supplies the search strip, the detail page and the
 * database calls for one CustomerRow. The constructor builds the controls first, then fills their
 * choices, then hands the list setup to the base. Edits reach the record through m_fields, which
 * ties a control to a column and a member of the row. Searching moves the list to the customer
 * found, and picking stores that customer's ID before the dialog is accepted.
 */
#include "masters/ui/CustomerWindow.h"

#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/Schema.h"
#include "masters/ui/DetailControls.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Passed to the base through setup.helpContext.
constexpr int HelpContext = 56;
// The list's column of the first address line, which takes the width the others leave.
constexpr int AddressColumn = 2;
// The colour of the list's title band and of the captions of the detail page.
const QColor CaptionColor(0xD2, 0xEA, 0xFF);

// Evaluated as an argument of the base constructor, before any member of TfmCustomer exists, hence
// a free function. The two readers are handed over as functions and are not run here.
PartnerPageSide customerPage()
{
    PartnerPageSide side;
    side.table = QStringLiteral("Customer");
    side.captionColor = CaptionColor;
    side.honorifics = HonorificNames();
    side.termsTitle = QStringLiteral("販売条件");
    side.dealKinds = CustomerDealKindNames();
    side.months = CollectionMonthNames();
    side.dueCaption = QStringLiteral("回収予定日");
    side.methodCaption = QStringLiteral("回収方法");
    side.taxModes = CustomerTaxModeNames();
    side.roundings = CustomerRoundingNames();
    side.readClasses = ReadCustomerClasses;
    side.readMethods = ReadCollectionMethods;
    return side;
}

} // namespace

TfmCustomer::TfmCustomer(Services &services, QWidget *parent)
    : TPartnerRegister<CustomerRow>(services, parent, customerPage(), AddressColumn, 60)
{
    setObjectName(QStringLiteral("fmCustomer"));
    addStrip(buildSearchStrip());
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 4, 4, 4);
    detail->addWidget(buildDetailPage());
    resize(790, 600);

    // Without a print dialog the list report is simply not attached. The lambda passes the job's
    // canvas and settings to the member function and returns its result.
    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintCustomerList"), [this](const ReportJob &job) {
            return PrintCustomerList(job.canvas, job.settings);
        });
    }
    // Comes after buildDetailPage, because the drop-down lists it fills are created there.
    fillChoices();

    Setup setup;
    setup.caption = QStringLiteral("得意先台帳");
    setup.detailCaption = QStringLiteral("得意先情報");
    setup.titleColor = CaptionColor;
    setup.listSql = CustomerListSql();
    // The quick query is set for PostgreSQL only; on another database, or with none, quickListSql
    // keeps its default.
    if (db() && db()->isPostgres())
        setup.quickListSql = CustomerListWithoutNullCodesSql();
    // The order matters: AddressColumn counts from 0 in this list, so 2 is Address1, and the
    // bill-to list shows column 1, CustomerName. A column put in front of these shifts both
    // numbers.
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
    // Called last, when the setup is complete and the controls and their choices exist.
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
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the search box
    // would then press one of them besides emitting returnPressed, which already starts the
    // search.
    SearchButton->setAutoDefault(false);
    PickButton = new QPushButton(QStringLiteral("売上伝票へ"), strip);
    PickButton->setAutoDefault(false);
    // Stays disabled until a caller asks for pick mode with EnablePick.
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
    // The width follows the 20 characters set below instead of the longest entry, so a long
    // customer list need not be measured and cannot widen the page.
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

    // Adds the partner boxes to the same grid; cell 0, 0 is already taken by the customer box.
    buildPartnerBoxes(page, grid);

    // Every control of a column shows and takes that column.
    m_fields.text(CustomerNo, &CustomerRow::CustomerNo, QStringLiteral("CustomerNo"));
    m_fields.text(CustomerName, &CustomerRow::CustomerName, QStringLiteral("CustomerName"));
    // The bill-to customer is stored as an ID but shown as a row of the list, so it needs its own
    // display routine. An ID of 0 or less means none and gives index -1, an empty box.
    m_fields.custom(ClaimCustID, QStringLiteral("ClaimCustID"), [this](const CustomerRow &r) {
        ClaimCustID->setCurrentIndex(r.ClaimCustID > 0 ? rowOfKey(r.ClaimCustID) : -1);
    });
    m_fields.code(EmpCode, &CustomerRow::EmpCode, QStringLiteral("EmpCode"));
    bindPartnerFields();

    // The bill-to customer is picked from the list's own rows.
    ClaimCustID->setModel(DBGrid1->model());
    ClaimCustID->setModelColumn(1);
    // All rows are taken to be equally high, which spares the popup from measuring each one of a
    // long list.
    if (auto *view = qobject_cast<QListView *>(ClaimCustID->view()))
        view->setUniformItemSizes(true);
    // The signal activated comes only from a choice by the user, so showing a record with
    // setCurrentIndex does not write back into it. The combo box shares the list's model, so its
    // index i is also the row from which the ID is read.
    connect(ClaimCustID, &QComboBox::activated, this, [this](int i) {
        const qint64 id = DBGrid1->value(i, QStringLiteral("ID")).toLongLong();
        m_fields.apply(QStringLiteral("ClaimCustID"), [id](CustomerRow &r) { r.ClaimCustID = id; });
    });
    connect(ClaimClearButton, &QPushButton::clicked, this, [this] {
        // The box is emptied only when apply accepted the change, so that it keeps showing the
        // customer the record still holds.
        if (m_fields.apply(QStringLiteral("ClaimCustID"), [](CustomerRow &r) { r.ClaimCustID = 0; }))
            ClaimCustID->setCurrentIndex(-1);
    });
    // The employee register may have changed the names, so the choices are read again. Refilling
    // clears the selection, and showColumn then puts back the employee of the current record.
    connect(EmpButton, &QPushButton::clicked, this, [this] {
        openRegister(QStringLiteral("TfmClsEmp"));
        fillEmployees();
        m_fields.showColumn(QStringLiteral("EmpCode"), m_session.current());
    });
    // The button is hidden when no registry exists or the employee register is not in it.
    const WindowRegistry *registry = services().registry;
    EmpButton->setVisible(registry && registry->has(QStringLiteral("TfmClsEmp")));
    return page;
}

void TfmCustomer::fillChoices()
{
    fillPartnerClasses();
    fillEmployees();
    fillUsualMethods();
}

// Each entry shows the name and carries the code as its item data. The list is cleared before the
// read, so a failed read is reported and leaves it empty.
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

// --- The record --------------------------------------------------------------------------------

std::optional<CustomerRow> TfmCustomer::loadRow(const QVariant &key)
{
    // The key arrives as a variant holding the ID; one that cannot be converted becomes 0.
    return LoadCustomer(*db(), key.toLongLong());
}

CustomerRow TfmCustomer::newRow()
{
    // The found info is read afresh for each new record, so a new customer starts from its present
    // values.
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

// Asks by ID, not by the customer code the user can edit.
bool TfmCustomer::rowUsed(const CustomerRow &row)
{
    return IsCustomerUsed(*db(), row.ID);
}

bool TfmCustomer::removeRow(const CustomerRow &row)
{
    // The leading :: selects the free function; the member DeleteCustomer would otherwise hide it.
    // Any result other than Deleted is passed on as false.
    return ::DeleteCustomer(*db(), row) == DeleteResult::Deleted;
}

// --- Display -------------------------------------------------------------------------------------

void TfmCustomer::stateChanged()
{
    showUsualMethodWord();
    shadeTerms();
}

void TfmCustomer::applyFieldAccess()
{
    // The base runs first. The clear button is bound to no column in m_fields, so its state is set
    // here: enabled only while a record is present and the session is not read-only.
    TPartnerRegister<CustomerRow>::applyFieldAccess();
    const bool writable = !m_session.readOnly() && m_session.hasRecord();
    ClaimClearButton->setEnabled(writable);
}

void TfmCustomer::shadeTerms()
{
    // Fix_0 decides the shading. When there are no hints for its value, the controls keep the
    // shading they have.
    const std::optional<CustomerTermHints> hints = CustomerTermHintsFor(m_session.current().Fix_0);
    if (!hints)
        return;
    const auto paint = [](QWidget *w, bool shaded) { ShadeControl(w, shaded); };
    // The controls are of different classes, and a braced list in a range-for needs one common
    // type, hence the casts to QWidget.
    for (QWidget *w : {static_cast<QWidget *>(Fix_1), static_cast<QWidget *>(Fix21)})
        paint(w, hints->closingDays);
    for (QWidget *w : {static_cast<QWidget *>(Fix_2), static_cast<QWidget *>(Fix_3), static_cast<QWidget *>(Fix_4),
                       static_cast<QWidget *>(FirstClaim), static_cast<QWidget *>(Fix22), static_cast<QWidget *>(Fix23)})
        paint(w, hints->collection);
}

// --- Search and pick -----------------------------------------------------------------------------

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
    // The save question comes only after a hit, so a search that finds nothing leaves the edit
    // undisturbed. If ConfirmSavePending returns false, the list stays where it is.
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
    // With an empty list the picked ID keeps its value, 0 at first, and the window still closes as
    // accepted.
    if (DBGrid1->recordCount() > 0)
        m_pickedCustomerID = DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    accept();
}

// --- Report --------------------------------------------------------------------------------------

bool TfmCustomer::PrintCustomerList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    // A local object, so it lasts until the drawing has returned.
    WaitCursor wait;
    return ::PrintCustomerList(*db(), canvas, settings, ReadFoundInfo(*db()));
}
