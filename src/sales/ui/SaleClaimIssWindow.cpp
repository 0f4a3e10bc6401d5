/*
 * Turns the shared closing window into the one for customer invoices by giving it the customer
 * side and a set of Japanese captions. No behaviour is added here.
 */
#include "sales/ui/SaleClaimIssWindow.h"

#include "sales/ClaimClosing.h"

namespace {

ClosingWindowWords invoiceWords()
{
    ClosingWindowWords w;
    w.objectName = QStringLiteral("fmSaleClaimIss");
    w.title = QStringLiteral("請求締切");
    w.issueButton = QStringLiteral("請求書発行");
    w.partnerCaption = QStringLiteral("得 意 先");
    w.listCaptions = {QStringLiteral("得意先No"), QStringLiteral("得意先"), QStringLiteral("売上額"),
                      QStringLiteral("回収予定日"), QStringLiteral("得意先ID")};
    w.totalsCaptions = {QStringLiteral("前回請求額"), QStringLiteral("今回入金額"), QStringLiteral("繰越金額"),
                        QStringLiteral("御買上額"),   QStringLiteral("消費税等"),   QStringLiteral("御買上額計"),
                        QStringLiteral("今回請求額")};
    w.itemCaption = QStringLiteral("商品名");
    w.helpContext = 90;
    return w;
}

} // namespace

// The words are built while the base class is constructed, so they must not depend on members of
// this object.
TfmSaleClaimIss::TfmSaleClaimIss(Services &services, QWidget *parent)
    : ClosingWindow(services, CustomerClosingSide(), invoiceWords(), parent)
{
}
