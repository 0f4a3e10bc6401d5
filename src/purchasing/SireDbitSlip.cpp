/*
 * Supplies the supplier's tables, columns and messages to the shared payment-slip routines, and
 * the headings to their list report. The inline functions of the header pass these two
 * descriptions along, so a changed name or text here reaches loading, saving, deleting and listing
 * alike.
 */
#include "purchasing/SireDbitSlip.h"

const PaymentSlipSide &SupplierPaymentSide()
{
    // Built at the first call and shared by later ones.
    static const PaymentSlipSide side = [] {
        PaymentSlipSide s;
        s.side = PartnerSide::Supplier;
        s.mastTable = QStringLiteral("MOutMast");
        s.detlTable = QStringLiteral("MOutDetl");
        s.dateColumn = QStringLiteral("MOutDate");
        s.partnerColumn = QStringLiteral("SupplierID");
        s.partnerTable = QStringLiteral("Supplier");
        s.partnerNoColumn = QStringLiteral("SupplierNo");
        s.partnerNameColumn = QStringLiteral("SupplierName");
        s.closingMast = QStringLiteral("BuysClMat");
        s.closingDetl = QStringLiteral("BuysClDel");
        s.closingPaidColumn = QStringLiteral("ConMoney");
        // In the order of deal kinds 0, 1 and 2, the same as in SlipSupplierTermsText; keep the
        // two in step.
        s.dealWords = {QStringLiteral("現金仕入"), QStringLiteral("掛（都度支払）"), QStringLiteral("掛（締め支払）")};
        s.sameDayClosing = QStringLiteral("仕入当日");
        s.noPartnerMessage = QStringLiteral("仕入先の入力が必要です。");
        s.partnerGoneMessage = QStringLiteral("この伝票の仕入先は別のユーザーによって削除されました。仕入先を選択し直して下さい。");
        // A payment slip may be saved without any line.
        s.noCodeMessage.clear();
        s.valueWithoutCodeMessage = QStringLiteral("支払方法（コード）の入力が必要です。");
        s.closedAfterMessage = QStringLiteral("すでに支払日以降に支払締切を行っています。支払日を先送りするか、"
                                              "発行済み支払書の取消しを行う必要があります。");
        s.heldChangeMessage = QStringLiteral("支払締切済みの伝票は変更できません。発行済み支払書の取消しを行う必要があります。");
        s.heldDeleteMessage = QStringLiteral("支払締切済みの伝票は削除できません。発行済み支払書の取消しを行う必要があります。");
        return s;
    }();
    return side;
}

const PaymentListWords &DbitSlipListWords()
{
    // The values are matched to the members by position, so their order must follow the
    // declaration of PaymentListWords.
    static const PaymentListWords words{DbitSlipListReportName, QStringLiteral("支払伝票一覧表"), QStringLiteral("支払日"),
                                        QStringLiteral("仕入先名"), QStringLiteral("支払合計")};
    return words;
}
