/*
 * Sets up the shared window of issued closings for payments to suppliers. The constructor hands
 * PaymentSide() and one filled text structure to IssuedClosingsWindow; besides captions, that
 * structure carries the two print functions and the class names of related windows.
 */
#include "purchasing/ui/SireClaimWriWindow.h"

#include "purchasing/PaymentStatements.h"

namespace {

IssuedClosingsTexts statementTexts()
{
    IssuedClosingsTexts t;
    t.windowClass = QStringLiteral("TfmSireClaimWri");
    t.objectName = QStringLiteral("fmSireClaimWri");
    t.caption = QStringLiteral("支払書");
    t.partnerCaption = QStringLiteral("　仕入先");
    t.allPartners = QStringLiteral("全仕入先");
    t.listTitles = {QStringLiteral("請求日"),     QStringLiteral("支払予定日"), QStringLiteral("仕入先"),
                    QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("今回仕入額"),
                    QStringLiteral("消費税等"),   QStringLiteral("今回未払額"), QStringLiteral("支払")};
    t.totalTitles = {QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("繰越金額"),
                     QStringLiteral("今回仕入額"), QStringLiteral("消費税等"),   QStringLiteral("今回仕入額計"),
                     QStringLiteral("今回未払額")};
    t.nameTitle = QStringLiteral("材料名");
    t.numberMask = QStringLiteral("#.##");
    t.undoCaption = QStringLiteral("支払取り消し");
    t.listReport = PaymentListReportName;
    t.detailReport = PaymentStatementReportName;
    t.listRoutine = QStringLiteral("PrintPaymentList");
    t.detailRoutine = QStringLiteral("PrintPaymentStatement");
    // The functions themselves, next to the report and routine names set above. The list entries
    // belong together, and so do the detail entries: change one and check its partners.
    t.printList = PrintPaymentList;
    t.printDetail = PrintPaymentStatement;
    t.helpContext = 114;
    t.slipWindow = QStringLiteral("TfmSiireSlip");
    t.paymentWindow = QStringLiteral("TfmSireDbitSlip");
    // Repeats the two slip windows named above and adds the closing window, so a renamed window
    // class has to be changed here too.
    t.closeOnCancel = {QStringLiteral("TfmSiireSlip"), QStringLiteral("TfmSireDbitSlip"), QStringLiteral("TfmSireClaimIss")};
    // The %1 here and in the next text is the place of a count; a rewording has to keep it.
    t.cancelQuestion = QStringLiteral("この支払書と、同じ仕入先のこれ以降の支払書（計 %1 件）を取り消します。よろしいですか？");
    t.markedWarning = QStringLiteral("このうち %1 件は支払済みです（支払の印は失われます）。");
    return t;
}

} // namespace

TfmSireClaimWri::TfmSireClaimWri(Services &services, Db &db, QWidget *parent)
    : IssuedClosingsWindow(services, db, PaymentSide(), statementTexts(), parent)
{
}
