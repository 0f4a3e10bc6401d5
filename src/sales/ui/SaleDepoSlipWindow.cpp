/*
 * Turns the shared payment window into the one for payments received from customers. It supplies
 * the customer side, the captions, the wording of the slip list report and a function that looks
 * up a customer's terms.
 */
#include "sales/ui/SaleDepoSlipWindow.h"

#include "sales/DepoSlip.h"

namespace {

PaymentWindowWords customerWords()
{
    PaymentWindowWords w;
    w.windowClass = QStringLiteral("TfmSaleDepoSlip");
    w.objectName = QStringLiteral("fmSaleDepoSlip");
    w.title = QStringLiteral("入金伝票");
    w.gridName = QStringLiteral("SaleDepoGrid");
    w.partnerCaption = QStringLiteral("得意先");
    w.dateCaption = QStringLiteral("入金日");
    w.sumCaption = QStringLiteral("入金合計");
    w.methodCaption = QStringLiteral("回収方法");
    w.termsTitle = QStringLiteral("得意先販売条件");
    w.termsCaptions = {QStringLiteral("【取引区分】"), QStringLiteral("【締め日】"), QStringLiteral("【回収予定日】"),
                       QStringLiteral("【回収方法】")};
    w.historyTitle = QStringLiteral("  請求履歴");
    w.historyCaptions = {QStringLiteral("請求日"), QStringLiteral("入金予定日"), QStringLiteral("繰越額"),
                         QStringLiteral("売上額"), QStringLiteral("入金額"), QStringLiteral("残　高")};
    w.salesPaste = QStringLiteral("売上額貼り付け");
    w.balancePaste = QStringLiteral("残高貼り付け");
    w.matchPaste = QStringLiteral("残高回収合計一致");
    w.registerClass = QStringLiteral("TfmCustomer");
    w.helpContext = 96;
    w.report = DepoSlipListWords();
    // The function captures nothing and gets the database and the customer with each call, so the
    // words hold no connection that could go out of date.
    w.terms = [](Db &db, qint64 customerId) { return CustomerTermsOf(db, customerId); };
    return w;
}

} // namespace

TfmSaleDepoSlip::TfmSaleDepoSlip(Services &services, QWidget *parent)
    : PaymentSlipWindow(services, CustomerPaymentSide(), customerWords(), parent)
{
}
