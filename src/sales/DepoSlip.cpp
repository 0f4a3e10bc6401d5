/*
 * Describes customer payment slips to the shared ledger routines: one record names the tables,
 * columns and messages, another the words of the list report. The inline wrappers in the header
 * pass these records on, so a changed name here affects loading, saving, deleting, listing and
 * printing together.
 */
#include "sales/DepoSlip.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"

const PaymentSlipSide &CustomerPaymentSide()
{
    // Filled once on first use and then shared read-only by all callers.
    static const PaymentSlipSide side = [] {
        PaymentSlipSide s;
        s.side = PartnerSide::Customer;
        s.mastTable = QStringLiteral("MInnMast");
        s.detlTable = QStringLiteral("MInnDetl");
        s.dateColumn = QStringLiteral("MInnDate");
        s.partnerColumn = QStringLiteral("CustomerID");
        s.partnerTable = QStringLiteral("Customer");
        s.partnerNoColumn = QStringLiteral("CustomerNo");
        s.partnerNameColumn = QStringLiteral("CustomerName");
        // These closing names repeat those in CustomerClosingSide; both must point at the same
        // tables and paid column.
        s.closingMast = QStringLiteral("SaleClMat");
        s.closingDetl = QStringLiteral("SaleClDel");
        s.closingPaidColumn = QStringLiteral("ConInMoney");
        s.dealWords = {QStringLiteral("現金販売"), QStringLiteral("掛（都度請求）"), QStringLiteral("掛（締め請求）")};
        s.sameDayClosing = QStringLiteral("販売当日");
        s.noPartnerMessage = QStringLiteral("得意先の入力が必要です。");
        s.partnerGoneMessage = QStringLiteral("この伝票の得意先は別のユーザーによって削除されました。得意先を選択し直して下さい。");
        s.noCodeMessage = QStringLiteral("入金方法（コード）の入力が必要です。");
        s.valueWithoutCodeMessage = QStringLiteral("回収方法（コード）の入力が必要です。");
        s.closedAfterMessage = QStringLiteral("すでに入金日以降に請求締切を行っています。入金日を先送りするか、"
                                              "発行済み請求書の取消しを行う必要があります。");
        s.heldChangeMessage = QStringLiteral("請求締切済みの伝票は変更できません。発行済み請求書の取消しを行う必要があります。");
        s.heldDeleteMessage = QStringLiteral("請求締切済みの伝票は削除できません。発行済み請求書の取消しを行う必要があります。");
        return s;
    }();
    return side;
}

const PaymentListWords &DepoSlipListWords()
{
    // The strings are matched to the members of PaymentListWords by position, so their order must
    // follow its declaration. The report name comes from the header constant, which keeps both
    // uses identical.
    static const PaymentListWords words{DepoSlipListReportName, QStringLiteral("入金伝票一覧表"), QStringLiteral("入金日"),
                                        QStringLiteral("得意先名"), QStringLiteral("入金合計")};
    return words;
}

