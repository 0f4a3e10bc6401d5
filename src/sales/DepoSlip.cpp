#include "sales/DepoSlip.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "masters/Customer.h"

const PaymentSlipSide &CustomerPaymentSide()
{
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
        s.closingMast = QStringLiteral("SaleClMat");
        s.closingDetl = QStringLiteral("SaleClDel");
        s.closingPaidColumn = QStringLiteral("ConInMoney");
        s.noPartnerMessage = QStringLiteral("得意先の入力が必要です。");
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

PartnerTermsText DescribeCustomerTerms(Db &db, const CustomerRow &c)
{
    PartnerTermsText t;
    const auto monthText = [](int m) -> QString {
        switch (m) {
        case 0: return QStringLiteral("今月　");
        case 1: return QStringLiteral("翌月　");
        case 2: return QStringLiteral("翌々月　");
        default: break;
        }
        if (m >= 3 && m <= 6)
            return QString::number(m) + QStringLiteral("ヶ月後　");
        return QStringLiteral("締後　");
    };
    const auto dayText = [](int d) -> QString {
        if (d >= 1 && d <= 30)
            return QString::number(d) + QStringLiteral("日");
        if (d == 31)
            return QStringLiteral("末日");
        return QStringLiteral("**日");
    };
    switch (c.Fix_0) {
    case 0:
        t.deal = QStringLiteral("現金販売");
        t.closing = t.due = QStringLiteral("----");
        break;
    case 1:
        t.deal = QStringLiteral("掛（都度請求）");
        t.closing = QStringLiteral("販売当日");
        t.due = monthText(c.Fix_2) + dayText(c.Fix_3);
        break;
    case 2:
        t.deal = QStringLiteral("掛（締め請求）");
        t.closing = c.Fix_1 == 31 ? QStringLiteral("末日締") : QString::number(c.Fix_1) + QStringLiteral("日締");
        t.due = monthText(c.Fix_2) + dayText(c.Fix_3);
        break;
    default:
        t.deal = QStringLiteral("情報なし");
        t.closing = t.due = QStringLiteral("----");
        break;
    }
    t.method = UsualMethodText(db, c.Fix_4);
    return t;
}

const PaymentListWords &DepoSlipListWords()
{
    static const PaymentListWords words{DepoSlipListReportName, QStringLiteral("入金伝票一覧表"), QStringLiteral("入金日"),
                                        QStringLiteral("得意先名"), QStringLiteral("入金合計")};
    return words;
}

PartnerTermsText CustomerTermsOf(Db &db, qint64 customerId)
{
    if (customerId > 0) {
        if (const std::optional<CustomerRow> c = LoadCustomer(db, customerId))
            return DescribeCustomerTerms(db, *c);
    }
    PartnerTermsText t;
    t.deal = QStringLiteral("情報なし");
    t.closing = t.due = t.method = QStringLiteral("----");
    return t;
}
