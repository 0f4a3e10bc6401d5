/*
 * Supplies the customer side of the closing run as one table of database names and message texts.
 * It holds no logic: code that works on a ClosingRunSide takes its tables, columns and wording
 * from here.
 */
#include "sales/ClaimClosing.h"

const ClosingRunSide &CustomerClosingSide()
{
    // The lambda runs once, on the first call; later calls return the same object, so the
    // reference stays valid until the program ends.
    static const ClosingRunSide side = [] {
        ClosingRunSide s;
        s.side = PartnerSide::Customer;
        s.partnerTable = QStringLiteral("Customer");
        s.partnerColumn = QStringLiteral("CustomerID");
        s.partnerNameColumn = QStringLiteral("CustomerName");
        s.slipMast = QStringLiteral("SaleMast");
        s.slipDetl = QStringLiteral("SaleDetl");
        s.slipNoColumn = QStringLiteral("SalesNo");
        s.slipDateColumn = QStringLiteral("SalesDate");
        s.itemTable = QStringLiteral("CostMast");
        s.itemKeyColumn = QStringLiteral("CostNo");
        s.lineItemColumn = QStringLiteral("CostNo");
        s.lineCodeColumn = QStringLiteral("GoodsNo");
        s.itemNameColumn = QStringLiteral("CostName");
        s.itemUnitColumn = QStringLiteral("Unit");
        // The closing and payment table names, `ConInMoney` and `MInnDate` also appear in
        // CustomerPaymentSide and must stay equal there.
        s.closingMast = QStringLiteral("SaleClMat");
        s.closingDetl = QStringLiteral("SaleClDel");
        s.paidColumn = QStringLiteral("ConInMoney");
        s.doneFlagColumn = QStringLiteral("MinnFlg");
        s.closingCodeColumn = QStringLiteral("GoodsNo");
        s.closingNameColumn = QStringLiteral("CostName");
        s.payMast = QStringLiteral("MInnMast");
        s.payDateColumn = QStringLiteral("MInnDate");
        s.paymentLabel = QStringLiteral("＜御入金＞");
        s.slipWord = QStringLiteral("売上");
        s.paymentWord = QStringLiteral("入金");
        s.lockName = QStringLiteral("Cardtbl/SaleClMat");
        s.documentWord = QStringLiteral("請求書");
        s.markWord = QStringLiteral("回収済み");
        // This text and the next begin with a space, leaving room for a count in front.
        s.issuedText = QStringLiteral(" 件の請求書を発行（締め処理）しました。");
        s.skippedText = QStringLiteral(" 件の請求書は別のユーザーによって既に発行済みでした。請求書で確認して下さい。");
        return s;
    }();
    return side;
}
