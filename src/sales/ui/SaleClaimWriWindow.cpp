/*
 * Turns the shared window of issued closings into the one for customer invoices. It hands over the
 * invoice side, the captions, the print routines and the names of the windows to work with.
 */
#include "sales/ui/SaleClaimWriWindow.h"

#include "sales/IssuedInvoices.h"

namespace {

IssuedClosingsTexts invoiceTexts()
{
    IssuedClosingsTexts t;
    t.windowClass = QStringLiteral("TfmSaleClaimWri");
    t.objectName = QStringLiteral("fmSaleClaimWri");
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
    // Name, report and routine belong together: the two lines below must name the same pair of
    // routines as the two strings here.
    t.listRoutine = QStringLiteral("PrintInvoiceList");
    t.detailRoutine = QStringLiteral("PrintInvoiceStatement");
    t.printList = PrintInvoiceList;
    t.printDetail = PrintInvoiceStatement;
    t.helpContext = 92;
    // These strings match the names under which RegisterSalesWindows registers the windows, so a
    // renaming has to be made in both places.
    t.slipWindow = QStringLiteral("TfmSalesSlip");
    t.paymentWindow = QStringLiteral("TfmSaleDepoSlip");
    t.closeOnCancel = {QStringLiteral("TfmSaleClaimIss"), QStringLiteral("TfmSalesSlip"), QStringLiteral("TfmSaleDepoSlip")};
    // The %1 is replaced by the number of invoices, so a changed wording has to keep it.
    t.cancelQuestion = QStringLiteral("この請求書と、同じ得意先のこれ以降の請求書（計 %1 件）を取り消します。よろしいですか？");
    t.markedWarning = QStringLiteral("このうち %1 件は回収済みです。");
    return t;
}

} // namespace

TfmSaleClaimWri::TfmSaleClaimWri(Services &services, Db &db, QWidget *parent)
    : IssuedClosingsWindow(services, db, InvoiceSide(), invoiceTexts(), parent)
{
}
