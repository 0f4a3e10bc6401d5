#pragma once

#include "common/Currency.h"
#include "data/CompanyInfo.h"
#include "data/FoundInfo.h"
#include "masters/EditSession.h"
#include "masters/PartnerColumns.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Db;
class Record;
class TPrevX;
struct PrintSettings;

// The customer register (table Customer): the parties the business sells to, their contact data
// and the collection terms that a sales slip copies when the customer is chosen.

// The columns of a customer that the register reads and writes. A NULL number reads as 0, a NULL
// text as "". The combos store their item index: Fix_0 the deal kind (DealKind), Fix_2 and Fix22
// the collection month (0 "当月" .. 7 "締後"), Taxjob the tax mode, TaxFrac the rounding.
struct CustomerRow : PartnerFields {
    qint64 ID = 0; // 0 for a customer not stored yet
    QString CustomerNo;
    QString CustomerName;
    qint64 ClaimCustID = 0; // the bill-to customer; 0 for none
    QString EmpCode;
    QDateTime LastDate;
    // The row as it was read or stored (the columns the register does not edit, and what a later
    // update compares with); empty for a customer not stored yet. Copies of a row share it.
    std::shared_ptr<const Record> stored;

    bool operator==(const CustomerRow &) const = default;
};

// The items of the combos, index 0 first.
QStringList CustomerDealKindNames(); // "現金販売", "掛（都度請求）", "掛（締め請求）"
QStringList CollectionMonthNames();  // "当月", "翌月", "翌々月", "３ヶ月" .. "６ヶ月", "締後"
QStringList CustomerTaxModeNames();  // "税込", "税抜(伝票計)", "税抜(請求計)"
QStringList CustomerRoundingNames(); // "四捨五入", "切り捨て", "切り上げ"
QStringList HonorificNames();        // "様", "殿", "御中"

// A new customer: the sales terms of the company row, everything else empty.
CustomerRow NewCustomer(const FoundInfoRow &company);

// The checks of a save, in their order: the name, the deal kind, then the terms of condition 1 and,
// when "採用" is set, of condition 2. An empty day counts as 0; with the month "締後" the collection
// day is a number of days and is not range-checked.
std::optional<Refusal> CheckCustomer(const CustomerRow &row);

// Which term fields a deal kind greys out (they stay editable): cash greys all of them, per-slip
// credit the closing days, credit at closing none; nothing for another value.
struct CustomerTermHints {
    bool closingDays = false; // Fix_1, Fix21
    bool collection = false;  // Fix_2, Fix_3, Fix_4, FirstClaim, Fix22, Fix23
};
std::optional<CustomerTermHints> CustomerTermHintsFor(int dealKind);

// --- Storage ------------------------------------------------------------------------------------
// Every routine raises DbError on a database failure.

// The customer with this ID, or nothing.
std::optional<CustomerRow> LoadCustomer(Db &db, qint64 id);

// Stores the row in one transaction: a new customer (no stored row) is inserted and gets its ID, a
// stored one is updated when nobody changed it since it was read (else DbError ChangedByOther).
// LastDate becomes the time of the save; the columns the register does not edit keep what was
// read. Texts that do not fit their columns are refused with a message naming the field, and
// nothing is written. Afterwards the row holds what was stored.
void SaveCustomer(Db &db, CustomerRow &row);

// Whether sales slips or customer payment slips name the customer. A failure raises: an answer
// that could not be found out is never "not in use".
bool IsCustomerUsed(Db &db, qint64 id);

// Deletes the stored customer in one transaction that first checks again that no slip names it;
// ChangedByOther when another seat changed or deleted it since it was read.
DeleteResult DeleteCustomer(Db &db, const CustomerRow &row);

// The first customer in list order whose code, telephone number, name or first address line
// contains text as typed (quotes, "%" and "_" match themselves); 0 when none does or text is empty.
qint64 SearchCustomer(Db &db, const QString &text);

// The statement of the list: every customer in code order with the columns the list and its
// report show, among them fFix_0 (the deal word "現金"/"掛") and fFix_1 (the closing word "都度",
// "月末" or the day followed by "日").
QString CustomerListSql();
// The same list on PostgreSQL, read along the index of the codes: no rows at all where a
// customer's code is NULL (or there is no customer), when CustomerListSql has to be read instead.
QString CustomerListWithoutNullCodesSql();

// --- Choices of the detail page ------------------------------------------------------------------

// The customer classes (ClsCusto) and the employees (Employee), in code order.
std::vector<CodeChoice> ReadCustomerClasses(Db &db);
std::vector<CodeChoice> ReadEmployees(Db &db);

// The collection methods offered: the named payment methods without the fee class.
std::vector<PayMethod> ReadCollectionMethods(Db &db);

// --- Report -------------------------------------------------------------------------------------

inline const QString CustomerListReportName = QStringLiteral("普通紙Ａ４（得意先一覧表）");

// "得意先一覧表": every customer in list order, 40 rows on an A4 portrait page, with the store of
// the company row and the date of `today`. False (nothing drawn) without customers.
bool PrintCustomerList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &today = QDate::currentDate());
