/*
 * Sets up the shared payment slip window for suppliers. The constructor passes the supplier's
 * payment side and one structure of words to PaymentSlipWindow; that structure also holds the
 * words of the printed list and a function that fetches payment terms.
 */
#include "purchasing/ui/SireDbitSlipWindow.h"

#include "purchasing/SireDbitSlip.h"

namespace {

PaymentWindowWords supplierWords()
{
    PaymentWindowWords w;
    w.windowClass = QStringLiteral("TfmSireDbitSlip");
    w.objectName = QStringLiteral("fmSireDbitSlip");
    w.title = QStringLiteral("支払伝票");
    w.gridName = QStringLiteral("PayGrid");
    w.partnerCaption = QStringLiteral("仕入先");
    w.dateCaption = QStringLiteral("支払日");
    w.sumCaption = QStringLiteral("支払合計");
    w.methodCaption = QStringLiteral("支払方法");
    w.termsTitle = QStringLiteral("仕入先支払条件");
    w.termsCaptions = {QStringLiteral("【取引区分】"), QStringLiteral("【締め日】"), QStringLiteral("【支払予定日】"),
                       QStringLiteral("【支払方法】")};
    w.historyTitle = QStringLiteral("　支払履歴");
    w.historyCaptions = {QStringLiteral("締切日"), QStringLiteral("支払予定日"), QStringLiteral("繰越額"),
                         QStringLiteral("仕入額"), QStringLiteral("支払額"), QStringLiteral("残高")};
    w.salesPaste = QStringLiteral("仕入額貼り付け");
    w.balancePaste = QStringLiteral("残高貼り付け");
    w.matchPaste = QStringLiteral("残高支払合計一致");
    w.registerClass = QStringLiteral("TfmSupplier");
    w.helpContext = 118;
    w.report = DbitSlipListWords();
    // Captures nothing and gets the connection and the supplier's ID with each call, so terms are
    // read when they are asked for, not while these words are being built before the window
    // exists.
    w.terms = [](Db &db, qint64 supplierId) { return SupplierTermsOf(db, supplierId); };
    return w;
}

} // namespace

TfmSireDbitSlip::TfmSireDbitSlip(Services &services, QWidget *parent)
    : PaymentSlipWindow(services, SupplierPaymentSide(), supplierWords(), parent)
{
}
