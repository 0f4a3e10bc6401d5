/*
 * Holds the rules around a slip's header: a customer's payment terms and the dates they lead to,
 * which tax mode and date fields a deal kind allows, how a slip stands in the sales list, and what
 * a new or copied slip starts with. Customers are loaded with their terms, and the date functions
 * work from that record and the slip's own deal kind. A slip's list state is built first, and the
 * billing labels are derived from its texts. Apart from the customer query, the ini reading and
 * the cash tax warning, the functions only turn arguments into results.
 */
#include "sales/SalesSlipHeader.h"

#include "common/ClosingDates.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DbQuery.h"

#include <algorithm>

// The values are read by position in the SELECT list. ID as the second sort key keeps customers
// with equal numbers in a steady order.
QList<SaleCustomer> LoadSaleCustomers(Db &db)
{
    QList<SaleCustomer> list;
    DbQuery q(db, QStringLiteral("SELECT ID, CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Fix2Uses, Fix21, "
                                 "Fix22, Fix23, Taxjob, TaxFrac FROM Customer ORDER BY CustomerNo COLLATE ja, ID"));
    q.exec();
    while (q.next()) {
        SaleCustomer c;
        c.ID = q.int64(0);
        c.CustomerNo = q.text(1);
        c.CustomerName = q.text(2);
        // Null becomes -1 here and for Taxjob and TaxFrac, because 0 is a real choice in all
        // three; CustomerTermsText shows -1 as no information.
        c.Fix_0 = q.value(3).isNull() ? -1 : q.integer(3);
        c.Fix_1 = q.integer(4);
        c.Fix_2 = q.integer(5);
        c.Fix_3 = q.integer(6);
        c.Fix2Uses = q.boolean(7);
        c.Fix21 = q.integer(8);
        c.Fix22 = q.integer(9);
        c.Fix23 = q.integer(10);
        c.Taxjob = q.value(11).isNull() ? -1 : q.integer(11);
        c.TaxFrac = q.value(12).isNull() ? -1 : q.integer(12);
        list << c;
    }
    return list;
}

// Builds the line piece by piece; a code outside the known ones adds nothing. Closing on the 20th,
// payment next month on the 31st gives "[20日締.翌月.末日]".
QString CustomerTermsText(const SaleCustomer &c)
{
    QString text = QStringLiteral("得意先登録情報：");
    switch (c.Fix_0) {
    case -1: text += QStringLiteral("【販売形態】情報なし"); break;
    case 0: text += QStringLiteral("【販売形態】現金販売"); break;
    case 1: text += QStringLiteral("【販売形態】掛（都度請求）"); break;
    case 2: text += QStringLiteral("【販売形態】掛（締め請求）"); break;
    default: break;
    }
    // Only this deal kind has a closing day and a payment month, so the bracket is left out for
    // the others.
    if (c.Fix_0 == 2) {
        text += c.Fix_1 == 31 ? QStringLiteral("[末締.") : QStringLiteral("[%1日締.").arg(c.Fix_1);
        if (c.Fix_2 == 0)
            text += QStringLiteral("今月.");
        else if (c.Fix_2 == 1)
            text += QStringLiteral("翌月.");
        else if (c.Fix_2 == 2)
            text += QStringLiteral("翌々月.");
        else if (c.Fix_2 >= 3 && c.Fix_2 <= 6)
            text += QStringLiteral("%1ヶ月後.").arg(c.Fix_2);
        // From this value on Fix_3 is a number of days, not a day of the month, so it has to be
        // tested before the day ranges below.
        if (c.Fix_2 >= PayMonthDaysAfterClosing)
            text += QStringLiteral("締後%1日]").arg(c.Fix_3); // days after the closing date
        else if (c.Fix_3 >= 1 && c.Fix_3 <= 30)
            text += QStringLiteral("%1日]").arg(c.Fix_3);
        else if (c.Fix_3 == 31)
            text += QStringLiteral("末日]");
        else
            text += QStringLiteral("**日]");
    }
    switch (c.Taxjob) {
    case -1: text += QStringLiteral(" 【消費税】情報なし"); break;
    case 0: text += QStringLiteral(" 【消費税】税込"); break;
    case 1: text += QStringLiteral(" 【消費税】税抜(伝票計)"); break;
    case 2: text += QStringLiteral(" 【消費税】税抜(請求計)"); break;
    default: break;
    }
    switch (c.TaxFrac) {
    case -1: text += QStringLiteral(" 【税端数処理】情報なし"); break;
    case 0: text += QStringLiteral(" 【税端数処理】四捨五入"); break;
    case 1: text += QStringLiteral(" 【税端数処理】切り捨て"); break;
    case 2: text += QStringLiteral(" 【税端数処理】切り上げ"); break;
    default: break;
    }
    return text;
}

// Goes by the deal kind chosen on the slip, not the customer's own Fix_0. Gives both dates or
// nothing, so a caller never sets one without the other.
std::optional<ClosingProposal> ProposeClosingDates(const SaleCustomer &c, int dealKind, const QDate &salesDate)
{
    if (dealKind < 0 || !salesDate.isValid())
        return std::nullopt;
    QDate closing, collection;
    if (!CalcClosingDates(c.Fix2Uses, dealKind, c.Fix_1, salesDate, c.Fix_2, c.Fix_3, c.Fix21, c.Fix22, c.Fix23,
                          closing, collection))
        return std::nullopt;
    // A deal kind the terms do not know leaves both dates alone.
    if (!closing.isValid() || !collection.isValid())
        return std::nullopt;
    return ClosingProposal{closing, collection};
}

// Runs the same calculation with the closing date in place of the sales date and drops the closing
// date that comes out, so one the user has changed is kept.
std::optional<QDate> CollectionDateFor(const SaleCustomer &c, int dealKind, const QDate &closingDate)
{
    const std::optional<ClosingProposal> p = ProposeClosingDates(c, dealKind, closingDate);
    if (!p)
        return std::nullopt;
    return p->collection;
}

// Changes the caller's tax mode and returns true only when it did, so that the caller knows to
// show the new mode and recalculate.
bool ApplyCashTaxRule(int dealKind, int &taxMode)
{
    if (dealKind != DealKind::Cash || taxMode != SalesTaxMode::OnInvoice)
        return false;
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, CashTaxWarning);
    taxMode = SalesTaxMode::PerSlip;
    return true;
}

// Cash and an unknown deal kind lock both fields; credit per slip opens only the second.
ClosingDateAccess ClosingDateAccessFor(int dealKind)
{
    switch (dealKind) {
    case DealKind::CreditPerSlip: return {false, true};
    case DealKind::CreditAtClosing: return {true, true};
    default: return {false, false};
    }
}

// Compares with the texts SaleListStateOf writes, so the two have to change together. A cash slip
// counts as open, since its text is "----".
bool SaleListState::open() const
{
    return Sei == u"未発行" || Sei == u"----";
}

// Cash is settled first, whatever the invoice flags say. An invoiced credit slip shows its closing
// date, 31 March as "03/31", and that text is what makes it no longer open.
SaleListState SaleListStateOf(int dealKind, bool inInvoice, bool collected, const QDate &closingDate)
{
    if (dealKind == DealKind::Cash)
        return {QStringLiteral("現金"), QStringLiteral("----"), QString()};
    if (!inInvoice)
        return {QStringLiteral("売掛"), QStringLiteral("未発行"), QString()};
    return {QStringLiteral("売掛"), closingDate.toString(QStringLiteral("MM/dd")),
            collected ? QStringLiteral("済") : QString()};
}

// Cash has to be handled before open() is asked, because a cash slip is open too and would be
// labelled as credit not yet invoiced.
std::optional<BillingLabels> BillingLabelsOf(int dealKind, const SaleListState &state)
{
    if (dealKind < 0 || dealKind > DealKind::CreditAtClosing)
        return std::nullopt;
    BillingLabels labels;
    if (dealKind == DealKind::Cash) {
        labels.deal = QStringLiteral("現金");
        labels.billing = QStringLiteral("入金");
        labels.billingTone = BillingLabels::Red;
        return labels;
    }
    labels.deal = QStringLiteral("売掛");
    if (state.open()) {
        labels.billing = QStringLiteral("未発行");
        return labels;
    }
    // Reached only by credit slips already in an invoice; their header is locked whether or not
    // the money has come in.
    labels.headerEnabled = false;
    if (state.Inn == u"済") {
        labels.billing = QStringLiteral("回収");
        labels.billingTone = BillingLabels::Red;
    } else {
        labels.billing = QStringLiteral("締切");
        labels.billingTone = BillingLabels::Fuchsia;
    }
    return labels;
}

// The outer joins keep slips whose customer is gone or that are in no invoice; InClaim is then
// null. The one parameter is the start date from SalesListParams.
QString SalesListSql()
{
    // A slip stands in at most one issued invoice; grouping keeps one list row per slip even so.
    return QStringLiteral("SELECT M.*, C.CustomerName, CL.InClaim, CL.cMinnFlg "
                          "FROM SaleMast M "
                          "LEFT JOIN Customer C ON C.ID = M.CustomerID "
                          "LEFT JOIN (SELECT D.CardID, 1 AS InClaim, MAX(COALESCE(H.MinnFlg, 0)) AS cMinnFlg "
                          "FROM SaleClDel D JOIN SaleClMat H ON D.ID = H.ID WHERE D.Card = '1' "
                          "GROUP BY D.CardID) CL ON CL.CardID = M.ID "
                          "WHERE M.SalesDate >= ? "
                          "ORDER BY M.SalesDate, M.SalesNo");
}

// Without a valid start date the list begins at 1900-01-01, which in practice means every slip.
QVariantList SalesListParams(const QDate &startDate)
{
    return {DbValue::param(startDate.isValid() ? startDate : QDate(1900, 1, 1))};
}

// Returns the numbers as the ini file has them; NewSalesSlip brings them into range. The woman
// count is read under the key "moman", and a value under any other spelling is not found.
NewSlipDefaults ReadNewSlipDefaults(const IniFile &ini)
{
    NewSlipDefaults d;
    d.guestType = ini.readInteger(SaleSlipKeys::Section, QStringLiteral("guest"), 0);
    d.guestAge = ini.readInteger(SaleSlipKeys::Section, QStringLiteral("age"), 1);
    d.man = ini.readInteger(SaleSlipKeys::Section, QStringLiteral("man"), 1);
    d.woman = ini.readInteger(SaleSlipKeys::Section, QStringLiteral("moman"), 0);
    return d;
}

SaleMastRow NewSalesSlip(qint64 customerId, const QDate &today, const NewSlipDefaults &defaults)
{
    SaleMastRow h;
    h.CustomerID = customerId;
    h.SalesDate = h.SimeDate = h.SihaDate = today;
    // No deal kind chosen yet: ProposeClosingDates and BillingLabelsOf give nothing for a negative
    // kind.
    h.Fix_0 = -1;
    h.TaxJob = SalesTaxMode::None;
    // An index outside the name list becomes -1, no choice, while the head counts below are pulled
    // to the nearest limit: 25 becomes 20 and -3 becomes 0.
    h.GuestType = defaults.guestType >= 0 && defaults.guestType < int(GuestTypeNames.size()) ? defaults.guestType : -1;
    h.GuestAge = defaults.guestAge >= 0 && defaults.guestAge < int(GuestAgeNames.size()) ? defaults.guestAge : -1;
    h.Man = std::clamp(defaults.man, 0, 20);
    h.Woman = std::clamp(defaults.woman, 0, 20);
    return h;
}

// ID and SalesNo go back to 0 so that the copy doesn't carry the keys of its source. SimeDate and
// SihaDate are copied unchanged.
SaleMastRow CopyOneYearOn(const SaleMastRow &head)
{
    SaleMastRow h = head;
    h.ID = 0;
    h.SalesNo = 0;
    // Counts days, not calendar years: 2023-01-15 becomes 2024-01-15, but 2024-01-15 becomes
    // 2025-01-14 because of the leap day.
    h.SalesDate = head.SalesDate.addDays(365);
    return h;
}

// Tax on the invoice leaves three forms, without those that include a bill; other tax modes give
// five. The same index can therefore mean a different form or none after a tax mode change.
QStringList SalesSlipReportNames(int taxJob)
{
    QStringList names{QStringLiteral("普通紙Ａ４（売上伝票一覧表）"), QStringLiteral("白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）")};
    if (taxJob == SalesTaxMode::OnInvoice)
        names << QStringLiteral("白紙Ａ４[２面]（納品書・納品書[控]）");
    else
        names << QStringLiteral("白紙Ａ４[２面]（納品書・納品書[控]）") << QStringLiteral("白紙Ａ４[２面]（納品書・請求書）")
              << QStringLiteral("白紙Ａ４[２面]（請求書・請求書[控]）");
    return names;
}

// An index that no longer fits falls back to the first entry, not the nearest: 4 with three forms
// gives 0. An empty list gives -1, no selection.
int ClampReportIndex(int index, int count)
{
    if (count <= 0)
        return -1;
    return index >= 0 && index < count ? index : 0;
}
