#pragma once

#include "common/Currency.h"
#include "data/FoundInfo.h"
#include "sales/SaleRows.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// The prints of the sales slip window: the slip list of a date range, the A4 sheet with two slip
// documents (delivery note, invoice, copy) and the B5 order slip with its copy. Each print has a
// reader that gathers its data from the database into plain values and a drawing routine that
// lays those values out on the page canvas; the window attaches the pair to its report names.

inline const QString SlipListReportName = QStringLiteral("普通紙Ａ４（売上伝票一覧表）");
inline const QString OrderSlipReportName = QStringLiteral("白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）");
inline const QString DeliveryInvoiceReportName = QStringLiteral("白紙Ａ４[２面]（納品書・請求書）");
inline const QString DeliveryCopyReportName = QStringLiteral("白紙Ａ４[２面]（納品書・納品書[控]）");
inline const QString InvoiceCopyReportName = QStringLiteral("白紙Ａ４[２面]（請求書・請求書[控]）");

// ---- slip list ---------------------------------------------------------------------------------

// One slip of the list with its deal, invoice and collection state as the list shows them.
struct SlipListRow {
    qint64 ID = 0;
    QDate SalesDate;
    qint64 SalesNo = 0;
    QString CustomerName;
    Currency SumTotal;
    QString Bay; // "現金" or "売掛"
    QString Sei; // "----" (cash), "未発行" (in no invoice) or the closing date "MM/dd"
    QString Inn; // "済" when the invoice holding the slip is collected, else empty
};

// Every slip dated from `from` through `to` (both days included) straight from the database, in
// date and number order. Raises DbError.
std::vector<SlipListRow> ReadSlipList(Db &db, const QDate &from, const QDate &to);

// "売上伝票一覧表": the rows, 40 to an A4 portrait page, with the store of the company row, the
// period, and `today` as the creation date. False, drawing nothing, without rows.
bool DrawSlipList(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company, const QDate &from,
                  const QDate &to, const std::vector<SlipListRow> &rows, const QDate &today = QDate::currentDate());

// The list of the print dialog's period (settings.DateFrom .. DateTo). False when no slip lies in
// it; a database failure is shown (ReportDbError) and gives False.
bool PrintSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const QDate &today = QDate::currentDate());

// How many slips of the customer are dated in the year up to `date`: from the day after the same
// day a year earlier (clamped to the month's end) through `date`, both included. 0 when the
// database cannot be read.
int CountCustomerSlips(Db &db, qint64 customerId, const QDate &date);

// ---- slip documents ----------------------------------------------------------------------------

// One printed line of a slip document: a goods line, or the summary of one tax rate (Kind 2:
// Name is the rate's label, Price its taxable base and Amount its tax).
struct SlipPrintLine {
    int Kind = 1;
    QString Name;
    QString Remark;
    QString Quantity; // as the quantity field shows it ("2", "2.5"); empty on a summary line
    double Number = 0;
    QString Unit;
    Currency Price;
    Currency Amount;
    bool operator==(const SlipPrintLine &) const = default;
};

// What a slip document prints: the stored slip, its customer and the company row.
struct SlipDocument {
    SaleMastRow head;
    QList<SaleDetlRow> lines; // goods lines in line order, with the goods item's name and unit
    QString CustomerName;
    QString Person;
    QString Title;
    QString Address0;
    QString Address1;
    QString Address2;
    QString Tel;
    FoundInfoRow company;
    bool okonomi = false; // [SaleSlip] Okonomi: the documents have a remark column
    int visits = 0;       // the order slip's visit count (CountCustomerSlips)
};

// The stored slip `slipId` with its customer, the company row and the visit count; nothing when
// there is no such slip. Raises DbError.
std::optional<SlipDocument> ReadSlipDocument(Db &db, qint64 slipId, bool okonomi);

// True when the slip's taxes follow the current rates (its closing date on or after the company's
// tax-change date): its reduced-rate lines are marked and its taxes summed up per rate.
bool SlipInNewTaxPeriod(const SlipDocument &doc);

// The lines every slip document prints: one per goods line ("GoodsNo）name", with " (※)" after a
// reduced-rate line of the new tax period), then, in the new tax period, the standard-rate and the
// reduced-rate summary with the bases and taxes the slip stored (also when they are 0).
std::vector<SlipPrintLine> BuildPrintLines(const SlipDocument &doc);

// The amount the order slip takes as tendered is the next power of ten above the whole-yen total
// (1,234 -> 10,000); the change is that minus the total. Nothing for a total of 0 or less.
std::optional<Currency> ChangeFor(Currency total);

// The A4 sheet of two documents of the slip, variant 0 delivery note and invoice, 1 delivery note
// and its copy, 2 invoice and its copy; 10 lines to a page. False for any other variant.
bool DrawDeliveryNote(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc, int variant);

// The B5 order slip and its copy; 10 lines to a page.
bool DrawOrderSlip(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc);
