#include "sales/ui/SaleClaimWriWindow.h"

#include "data/DataModule.h"
#include "data/FoundInfo.h"
#include "print/ui/PrintDialog.h"
#include "sales/IssuedInvoices.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"

#include <QDate>

namespace {

IssuedClosingsTexts invoiceTexts()
{
    IssuedClosingsTexts t;
    t.caption = QStringLiteral("請求書");
    t.partnerCaption = QStringLiteral("　得意先");
    t.allPartners = QStringLiteral("全得意先");
    t.listTitles = {QStringLiteral("請求日"),     QStringLiteral("回収予定日"), QStringLiteral("得意先"),
                    QStringLiteral("前回請求額"), QStringLiteral("今回入金額"), QStringLiteral("今回売上額"),
                    QStringLiteral("消費税等"),   QStringLiteral("今回請求額"), QStringLiteral("回収")};
    t.totalTitles = {QStringLiteral("前回請求額"), QStringLiteral("今回入金額"), QStringLiteral("繰越金額"),
                     QStringLiteral("御買上額"),   QStringLiteral("消費税等"),   QStringLiteral("御買上額計"),
                     QStringLiteral("今回請求額")};
    t.nameTitle = QStringLiteral("商品名");
    t.numberMask = QStringLiteral("#,###.###");
    t.undoCaption = QStringLiteral("請求取り消し");
    t.listReport = InvoiceListReportName;
    t.detailReport = InvoiceStatementReportName;
    t.helpContext = 92;
    t.slipWindow = QStringLiteral("TfmSalesSlip");
    t.paymentWindow = QStringLiteral("TfmSaleDepoSlip");
    t.closeOnCancel = {QStringLiteral("TfmSaleClaimIss"), QStringLiteral("TfmSalesSlip"), QStringLiteral("TfmSaleDepoSlip")};
    t.cancelQuestion = QStringLiteral("この請求書と、同じ得意先のこれ以降の請求書（計 %1 件）を取り消します。よろしいですか？");
    t.markedWarning = QStringLiteral("このうち %1 件は回収済みです。");
    return t;
}

} // namespace

TfmSaleClaimWri::TfmSaleClaimWri(Services &services, Db &db, QWidget *parent)
    : IssuedClosingsWindow(services, db, InvoiceSide(), invoiceTexts(), parent)
{
    setObjectName(QStringLiteral("fmSaleClaimWri"));
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        reports.attach(this, QStringLiteral("PrintInvoiceList"),
                       [this](const ReportJob &job) { return PrintInvoiceList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintInvoiceStatement"),
                       [this](const ReportJob &job) { return PrintInvoiceStatement(job.canvas, job.settings); });
    }
}

TfmSaleClaimWri::~TfmSaleClaimWri() = default;

bool TfmSaleClaimWri::PrintInvoiceList(TPrevX &canvas, const PrintSettings &settings)
{
    Tdm &dm = services().dm;
    return ::PrintInvoiceList(db(), canvas, settings, dm.foundInfo(), listStart(), partnerFilter(), QDate::currentDate());
}

bool TfmSaleClaimWri::PrintInvoiceStatement(TPrevX &canvas, const PrintSettings &settings)
{
    const qint64 id = currentId();
    if (id <= 0)
        return false;
    return ::PrintInvoiceStatement(db(), canvas, settings, services().dm.foundInfo(), id);
}
