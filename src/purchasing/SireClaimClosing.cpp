/*
 * Describes the supplier side of the closing run as data: the tables, columns, slip condition,
 * lock name and message words are filled into one ClosingRunSide. There is no closing logic here;
 * a caller passes the description on to code that works from it.
 */
#include "purchasing/SireClaimClosing.h"

const ClosingRunSide &SupplierClosingSide()
{
    // Filled once, at the first call, and then shared; the reference stays valid until the program
    // ends and the contents are const.
    static const ClosingRunSide side = [] {
        ClosingRunSide s;
        s.side = PartnerSide::Supplier;
        s.partnerTable = QStringLiteral("Supplier");
        s.partnerColumn = QStringLiteral("SupplierID");
        s.partnerNameColumn = QStringLiteral("SupplierName");
        s.slipMast = QStringLiteral("SireMast");
        s.slipDetl = QStringLiteral("SireDetl");
        s.slipNoColumn = QStringLiteral("SiireNo");
        // SQL text with the alias M, so it fits only a query that names the slip header table M.
        s.slipDateColumn = QStringLiteral("SiireDate");
        // Only received slips are purchases; held and ordered ones never enter a statement.
        s.slipCondition = QStringLiteral("M.Card = '入荷'");
        s.itemTable = QStringLiteral("FoodsPri");
        s.itemKeyColumn = QStringLiteral("ID");
        s.lineItemColumn = QStringLiteral("FoodsID");
        // The food's ID serves both as the key to its register row and as the code of the line.
        s.lineCodeColumn = QStringLiteral("FoodsID");
        s.itemNameColumn = QStringLiteral("FoodsName");
        s.itemUnitColumn = QStringLiteral("SiireUnit");
        s.closingMast = QStringLiteral("BuysClMat");
        s.closingDetl = QStringLiteral("BuysClDel");
        s.paidColumn = QStringLiteral("ConMoney");
        s.doneFlagColumn = QStringLiteral("MoutFlg");
        s.closingCodeColumn = QStringLiteral("FoodsID");
        s.closingNameColumn = QStringLiteral("FoodsName");
        s.payMast = QStringLiteral("MOutMast");
        s.payDateColumn = QStringLiteral("MOutDate");
        s.paymentLabel = QStringLiteral("＜御支払＞");
        s.slipWord = QStringLiteral("仕入");
        s.paymentWord = QStringLiteral("支払");
        s.lockName = QStringLiteral("Cardtbl/BuysClMat");
        s.documentWord = QStringLiteral("支払書");
        s.markWord = QStringLiteral("支払済み");
        // Starts with a blank and a counter word, so it reads properly only after a number.
        s.issuedText = QStringLiteral(" 件の支払書を発行（締め処理）しました。");
        s.skippedText = QStringLiteral(" 件の支払書は他のユーザーによって既に発行済みでした。支払書で確認して下さい。");
        return s;
    }();
    return side;
}
