/*
 * Supplies the supplier's side of the shared partner register and leaves the sequence of browsing,
 * editing and saving to TPartnerRegister<SupplierRow>. The constructor builds and binds the detail
 * page, fills its choice lists and then hands the list, report and texts to setupRegister. The
 * record hooks (loadRow, newRow, checkRow, storeRow, rowUsed, removeRow) pass straight to the
 * supplier functions on db(), so rules and SQL are not kept here. stateChanged refreshes what
 * depends on the shown record: the payment method's word and the shading of the terms.
 */
#include "masters/ui/SupplierWindow.h"

#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "masters/ui/DetailControls.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 58;
// The list's column of the supplier name, which takes the width the others leave.
constexpr int NameColumn = 1;
// The colour of the list's title band and of the captions of the detail page.
const QColor CaptionColor(0xCF, 0xE8, 0xCB);

// A free function, because its result is an argument of the base constructor and is needed before
// any member of the window exists. It gathers the titles, word lists and two readers in which a
// supplier's page differs from another partner's.
PartnerPageSide supplierPage()
{
    PartnerPageSide side;
    side.table = QStringLiteral("Supplier");
    side.captionColor = CaptionColor;
    side.honorifics = {QStringLiteral("様"), QStringLiteral("殿"), QStringLiteral("御中")};
    side.termsTitle = QStringLiteral("支払条件");
    side.dealKinds = SupplierDealKindNames();
    side.months = PaymentMonthNames();
    side.dueCaption = QStringLiteral("支払予定日");
    side.methodCaption = QStringLiteral("支払方法");
    side.taxModes = SupplierTaxModeNames();
    side.roundings = SupplierRoundingNames();
    side.readClasses = ReadSupplierClasses;
    side.readMethods = ReadSupplierPayMethods;
    return side;
}

} // namespace

TfmSupplier::TfmSupplier(Services &services, QWidget *parent)
    : TPartnerRegister<SupplierRow>(services, parent, supplierPage(), NameColumn, 80)
{
    setObjectName(QStringLiteral("fmSupplier"));
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 4, 4, 4);
    detail->addWidget(buildDetailPage());
    resize(790, 600);

    // Without a print dialog the window still opens, just with no report routine attached. The
    // lambda holds `this`, and attach is given the window along with it.
    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintSupplierList"), [this](const ReportJob &job) {
            return PrintSupplierList(job.canvas, job.settings);
        });
    }
    fillChoices();

    Setup setup;
    setup.caption = QStringLiteral("仕入先台帳");
    setup.detailCaption = QStringLiteral("仕入先情報");
    setup.titleColor = CaptionColor;
    setup.listSql = SupplierListSql();
    // NameColumn counts from 0 into this list, so 1 is SupplierName. Putting a column before it
    // means changing the constant too.
    setup.columns = {
        DataColumn(QStringLiteral("SupplierNo"), QStringLiteral("コード"), 70),
        DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 243),
        DataColumn(QStringLiteral("Person"), QStringLiteral("担当者"), 80),
        DataColumn(QStringLiteral("Tel"), QStringLiteral("電話番号"), 100),
        DataColumn(QStringLiteral("Fax"), QStringLiteral("FAX番号"), 100),
        DataColumn(QStringLiteral("fFix_0"), QStringLiteral("取引"), 36).centred(),
        DataColumn(QStringLiteral("fFix_1"), QStringLiteral("締日"), 40).centred(),
        DataColumn(QStringLiteral("fFix_2"), QStringLiteral("支払予定日"), 76).centred(),
        DataColumn(QStringLiteral("Bunrui"), QStringLiteral("支払"), 44),
    };
    setup.reports = {SupplierListReportName};
    setup.helpContext = HelpContext;
    setup.deleteQuestion = QStringLiteral("選択している仕入先を削除します。よろしいですか？");
    // Comes last: by now the detail controls are built and bound and their lists are filled.
    setupRegister(setup);
}

TfmSupplier::~TfmSupplier() = default;

// The supplier box takes the first cell of the grid, and buildPartnerBoxes gets the same grid for
// the shared boxes. The fields are bound afterwards, because a binding takes the control's pointer
// and so needs the control to exist.
QWidget *TfmSupplier::buildDetailPage()
{
    auto *page = new QWidget(DetailPage);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    // 仕入先
    auto *supplier = new QGroupBox(QStringLiteral("仕入先"), page);
    SupplierNo = textBox(supplier, "SupplierNo", 8, KeyFilters::UpperAlnum, false);
    SupplierNo->setFixedWidth(90);
    SupplierName = textBox(supplier, "SupplierName", 32);
    SupplierName->setMinimumWidth(220);
    supplier->setLayout(ControlRow({caption(QStringLiteral("仕入先名"), supplier), SupplierNo, SupplierName}));
    grid->addWidget(supplier, 0, 0);

    buildPartnerBoxes(page, grid);

    // Every control of a column shows and takes that column.
    m_fields.text(SupplierNo, &SupplierRow::SupplierNo, QStringLiteral("SupplierNo"));
    m_fields.text(SupplierName, &SupplierRow::SupplierName, QStringLiteral("SupplierName"));
    bindPartnerFields();
    return page;
}

void TfmSupplier::fillChoices()
{
    fillPartnerClasses();
    fillUsualMethods();
}

// --- The record --------------------------------------------------------------------------------

std::optional<SupplierRow> TfmSupplier::loadRow(const QVariant &key)
{
    return LoadSupplier(*db(), key.toLongLong());
}

SupplierRow TfmSupplier::newRow()
{
    // The company row is read again for each new supplier, so a change made to it while this
    // window is open is taken up.
    return NewSupplier(ReadFoundInfo(*db()));
}

std::optional<Refusal> TfmSupplier::checkRow(const SupplierRow &row)
{
    return CheckSupplier(row);
}

// The leading :: is needed in the call: the class has its own SaveSupplier() without arguments,
// which would hide the free function.
void TfmSupplier::storeRow(SupplierRow &row)
{
    ::SaveSupplier(*db(), row);
}

bool TfmSupplier::rowUsed(const SupplierRow &row)
{
    return IsSupplierUsed(*db(), row.ID);
}

bool TfmSupplier::removeRow(const SupplierRow &row)
{
    // Any result other than Deleted counts as not removed.
    return ::DeleteSupplier(*db(), row) == DeleteResult::Deleted;
}

// --- Display -------------------------------------------------------------------------------------

void TfmSupplier::stateChanged()
{
    showUsualMethodWord();
    shadeTerms();
}

void TfmSupplier::shadeTerms()
{
    // The kind of deal in Fix_0 decides the shading. Where it gives no hints, the controls keep
    // the shading they have.
    const std::optional<SupplierTermHints> hints = SupplierTermHintsFor(m_session.current().Fix_0);
    if (!hints)
        return;
    // The controls are of different classes, so each is cast to QWidget * to give the braced list
    // one element type. These four follow the closing hint, the four below the payment hint.
    for (QWidget *w : {static_cast<QWidget *>(Fix_1), static_cast<QWidget *>(Fix21), static_cast<QWidget *>(Fix22),
                       static_cast<QWidget *>(Fix23)})
        ShadeControl(w, hints->closing);
    for (QWidget *w : {static_cast<QWidget *>(Fix_2), static_cast<QWidget *>(Fix_3), static_cast<QWidget *>(Fix_4),
                       static_cast<QWidget *>(FirstClaim)})
        ShadeControl(w, hints->payment);
}

// --- Report --------------------------------------------------------------------------------------

bool TfmSupplier::PrintSupplierList(TPrevX &canvas, const PrintSettings &settings)
{
    // The report needs the database: without one it answers false before the wait cursor is shown.
    if (!db())
        return false;
    WaitCursor wait;
    return ::PrintSupplierList(*db(), canvas, settings, ReadFoundInfo(*db()));
}
