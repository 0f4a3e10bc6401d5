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

// The supplier register (table Supplier): the parties the business buys from, their contact data
// and the payment terms that a purchase slip copies when the supplier is chosen.

// The columns of a supplier that the register reads and writes. A NULL number reads as 0, a NULL
// text as "". The combos store their item index: Fix_0 the deal kind (0 "現金仕入", 1 "掛（都度支払）",
// 2 "掛（締め支払）"), Fix_2 and Fix22 the payment month (0 "当月" .. 7 "締後"), Taxjob the tax
// mode, TaxFrac the rounding.
struct SupplierRow : PartnerFields {
    qint64 ID = 0; // 0 for a supplier not stored yet
    QString SupplierNo;
    QString SupplierName;
    QDateTime LastDate;
    // The row as it was read or stored; empty for a supplier not stored yet.
    std::shared_ptr<const Record> stored;

    bool operator==(const SupplierRow &) const = default;
};

// The items of the combos, index 0 first.
QStringList SupplierDealKindNames(); // "現金仕入", "掛（都度支払）", "掛（締め支払）"
QStringList PaymentMonthNames();     // "当月", "翌月", "翌々月", "３ヶ月" .. "６ヶ月", "締後"
QStringList SupplierTaxModeNames();  // "税込", "税抜(伝票計)", "税抜(請求時)"
QStringList SupplierRoundingNames(); // "四捨五入", "切り捨て", "切り上げ"

// A new supplier: the purchasing terms of the company row, everything else empty.
SupplierRow NewSupplier(const FoundInfoRow &company);

// The checks of a save, in their order: the name, the deal kind, then the terms of condition 1 and,
// when "採用" is set, of condition 2. An empty day counts as 0; with the month "締後" the payment day
// is a number of days and is not range-checked.
std::optional<Refusal> CheckSupplier(const SupplierRow &row);

// Which term fields a deal kind greys out (they stay editable): cash greys all of them, per-slip
// credit the closing day and the whole of condition 2, credit at closing none; nothing for another
// value.
struct SupplierTermHints {
    bool closing = false; // Fix_1, Fix21, Fix22, Fix23
    bool payment = false; // Fix_2, Fix_3, Fix_4, FirstClaim
};
std::optional<SupplierTermHints> SupplierTermHintsFor(int dealKind);

// --- Storage ------------------------------------------------------------------------------------
// Every routine raises DbError on a database failure.

std::optional<SupplierRow> LoadSupplier(Db &db, qint64 id);

// Stores the row in one transaction, as SaveCustomer does for a customer: a new supplier gets its
// ID, a stored one is updated unless another seat changed it since it was read (ChangedByOther).
// Texts that do not fit their columns are refused with a message naming the field; nothing is
// written then.
void SaveSupplier(Db &db, SupplierRow &row);

// Whether anything names the supplier: a food bought from it, a purchase slip, a supplier payment
// slip or a payment statement. A failure raises: an answer that could not be found out is never
// "not in use".
bool IsSupplierUsed(Db &db, qint64 id);

// Deletes the stored supplier in one transaction that first checks again that nothing names it;
// ChangedByOther when another seat changed or deleted it since it was read.
DeleteResult DeleteSupplier(Db &db, const SupplierRow &row);

// The statement of the list: every supplier in code order with the columns the list shows, among
// them fFix_0 (the deal word "現金"/"掛"), fFix_1 (the closing word "都度", "月末" or the day
// followed by "日"), fFix_2 (the payment month word and day, "翌月31日", "締後10日") and Bunrui (the
// class word of the payment method).
QString SupplierListSql();

// --- Choices of the detail page ------------------------------------------------------------------

// The supplier classes (ClsSuppl) in code order.
std::vector<CodeChoice> ReadSupplierClasses(Db &db);
// The payment methods offered: the named payment methods without the fee class.
std::vector<PayMethod> ReadSupplierPayMethods(Db &db);

// --- Report -------------------------------------------------------------------------------------

inline const QString SupplierListReportName = QStringLiteral("普通紙Ａ４（仕入先一覧表）");

// The texts of the right column of a supplier's block: the terms ("支払形態：掛(締め支払) 末締 1ヶ月後
// 10日払"; with the month "締後" the days after closing, "締後10日払"), the tax mode with the
// rounding, and the payment method's class with its name (`methodName` empty when the method is
// not offered).
QString SupplierTermsText(int dealKind, int closingDay, int payMonth, int payDay);
QString SupplierTaxText(int taxMode, int rounding);
QString SupplierPayMethodText(int howtoNo, const QString &methodName);

// "仕入先一覧表": every supplier in list order in blocks of six lines, eight to an A4 portrait page,
// with the store of the company row and the date of `today`. False (nothing drawn) without
// suppliers.
bool PrintSupplierList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &today = QDate::currentDate());
