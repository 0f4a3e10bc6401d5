#pragma once

#include "common/Periods.h"
#include "sales/SaleRows.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class Db;
class IniFile;

// The rules of the sales slip window that are not about widgets: the slip list and its billing
// columns, the customer's terms as the header applies and shows them, the closing and collection
// dates they propose, the cash-deal tax rule, the defaults of a new slip and of a copy, and the
// report names of the print action.

// A customer as the slip header uses it: the code and name the combo lists, and the terms.
struct SaleCustomer {
    qint64 ID = 0;
    QString CustomerNo;
    QString CustomerName;
    int Fix_0 = -1;      // deal kind
    int Fix_1 = 0;       // closing day
    int Fix_2 = 0;       // collection month
    int Fix_3 = 0;       // collection day
    bool Fix2Uses = false;
    int Fix21 = 0;
    int Fix22 = 0;
    int Fix23 = 0;
    int Taxjob = -1;     // tax mode
    int TaxFrac = -1;    // rounding
};

// Every customer in code order. Raises DbError.
QList<SaleCustomer> LoadSaleCustomers(Db &db);

// The status text of a customer's terms, "得意先登録情報：【販売形態】掛（締め請求）[20日締.翌月.10日] ...".
QString CustomerTermsText(const SaleCustomer &customer);

// The closing and collection dates the customer's terms give a slip of this deal kind and sales
// date; nothing when the terms give none (the pickers then keep their dates).
struct ClosingProposal {
    QDate closing;
    QDate collection;
    bool operator==(const ClosingProposal &) const = default;
};
std::optional<ClosingProposal> ProposeClosingDates(const SaleCustomer &customer, int dealKind, const QDate &salesDate);
// The collection date that follows a closing date typed by hand; nothing when the terms give none.
std::optional<QDate> CollectionDateFor(const SaleCustomer &customer, int dealKind, const QDate &closingDate);

// A cash deal is never taxed on the invoice: with deal kind cash and tax mode "税抜(請求計)" the
// warning "取引区分が「現金販売」の場合は税抜(伝票計)になります。" is shown and the mode becomes
// "税抜(伝票計)". True when the mode was changed.
bool ApplyCashTaxRule(int dealKind, int &taxMode);
inline const QString CashTaxWarning = QStringLiteral("取引区分が「現金販売」の場合は税抜(伝票計)になります。");

// Which date pickers take input for a deal kind (none or cash: neither; credit per slip: the
// collection date; credit at closing: both).
struct ClosingDateAccess {
    bool closing = false;
    bool collection = false;
    bool operator==(const ClosingDateAccess &) const = default;
};
ClosingDateAccess ClosingDateAccessFor(int dealKind);

// The billing columns of a slip in the list: 取引, 請求, 回収.
struct SaleListState {
    QString Bay;
    QString Sei;
    QString Inn;
    bool operator==(const SaleListState &) const = default;
    // The slip stands in no invoice (請求 "未発行" or "----"): its header may change and it may be
    // deleted.
    bool open() const;
};
// inInvoice: an issued invoice holds the slip; collected: that invoice is marked collected.
SaleListState SaleListStateOf(int dealKind, bool inInvoice, bool collected, const QDate &closingDate);

// The two state labels of the slip page.
struct BillingLabels {
    enum Tone { Plain, Red, Fuchsia };
    QString deal;        // "現金" or "売掛"
    QString billing;     // "入金", "未発行", "締切", "回収"
    Tone billingTone = Plain;
    bool headerEnabled = true;
    bool operator==(const BillingLabels &) const = default;
};
// Nothing for a slip without a deal kind (the labels stay as they are).
std::optional<BillingLabels> BillingLabelsOf(int dealKind, const SaleListState &state);

// The list of the slips from startDate on (every slip for an invalid date), in sales date and
// number order, with the customer's name (CustomerName), whether an issued invoice holds the slip
// (InClaim, 0 or 1) and whether that invoice is collected (cMinnFlg, 0 or 1).
QString SalesListSql();
// The parameters of SalesListSql.
QVariantList SalesListParams(const QDate &startDate);

// [SaleSlip] guest, age, man, moman: what a new slip starts with.
struct NewSlipDefaults {
    int guestType = 0;
    int guestAge = 1;
    int man = 1;
    int woman = 0;
};
NewSlipDefaults ReadNewSlipDefaults(const IniFile &ini);

// A new slip: the customer given (0: none), dated today, with the guest defaults and no number.
SaleMastRow NewSalesSlip(qint64 customerId, const QDate &today, const NewSlipDefaults &defaults);
// The header of "コピー新規": the slip's header one year on (365 days), with no ID and no number.
SaleMastRow CopyOneYearOn(const SaleMastRow &head);

// The report names the print action offers: the list, the order slip and the documents (a slip
// taxed on the invoice has only the delivery note with its copy).
QStringList SalesSlipReportNames(int taxJob);
// The stored report index brought into the list: an index outside it chooses the first report.
int ClampReportIndex(int index, int count);

// The settings keys of the window.
namespace SaleSlipKeys {
inline const QString Section = QStringLiteral("SaleSlip");
inline const QString PrintSection = QStringLiteral("PRINT");
inline const QString PrintKey = QStringLiteral("売上伝票");
} // namespace SaleSlipKeys

// What the slip reports of the window print: the slip shown (0: none), the first day of the list's
// display period (invalid: every slip) and the customer the list is limited to (0: every customer).
struct SalesSlipScope {
    qint64 slipId = 0;
    QDate periodStart;
    qint64 customerId = 0;
};
