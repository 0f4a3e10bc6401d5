#pragma once

#include "common/Currency.h"
#include "common/Periods.h"
#include "print/ListReport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// The totals and rankings of sales and purchases over a period: one row per customer (supplier),
// goods item (ingredient) or date, summed over the goods lines (item numbers below 9000) of the
// sales slips, of the received purchase slips, or over the received purchase slip headers.
//
// Every query returns its rows in key order (the party's or item's internal number, the date);
// the screens' other orders are stable sorts on top of that, so the key breaks every tie. The
// product of a unit cost (or tax-exclusive price) and a quantity is summed by the engine and made
// a currency value once per row.

// Which figures a screen shows.
enum class TotalsKind {
    Sales,         // quantity; gross, returns, discounts, net sales, gross profit
    Purchases,     // quantity; gross, returns, discounts, net purchases, tax-exclusive purchases
    PurchaseSlips, // gross, returns, discounts, net purchases, tax-exclusive purchases, slip tax
};

struct TotalsRow {
    qint64 keyId = 0;           // party or item; 0 for a date
    QString key;                // name, or the date as "yyyy/MM/dd"
    double quantity = 0;        // Sales, Purchases
    std::vector<Currency> money; // the money measures in column order
    int mode = 0;               // rounding mode of the row (purchase slips: the supplier's)
};

// The party lookups of the screens: every customer (supplier) by its internal number.
struct TotalsParty {
    qint64 id = 0;
    QString name;
};
QList<TotalsParty> TotalsCustomers(Db &db);
QList<TotalsParty> TotalsSuppliers(Db &db);

// key 0 party (never filtered), 1 goods item / ingredient, 2 date (purchase slips: 0 supplier,
// 1 date); partyId 0 filters nothing. Raise DbError.
std::vector<TotalsRow> QuerySalesTotals(Db &db, int key, const DateRange &period, qint64 customerId);
std::vector<TotalsRow> QueryPurchaseTotals(Db &db, int key, const DateRange &period, qint64 supplierId);
// Rows rounded by their supplier's mode (key 0, an empty mode as 0) or by the store's purchase
// mode (key 1).
std::vector<TotalsRow> QueryPurchaseSlipTotals(Db &db, int key, const DateRange &period, qint64 supplierId);
// Rankings: money holds the one measure (sales: net sales, or gross profit when `profit`).
std::vector<TotalsRow> QuerySalesRanking(Db &db, int key, bool profit, const DateRange &period, qint64 customerId);
std::vector<TotalsRow> QueryPurchaseRanking(Db &db, int key, const DateRange &period, qint64 supplierId);

// Orders the rows by a measure, largest first, keeping key order among equals: column -1 keeps
// the key order, 0 is the quantity, 1 and on the money measures.
void SortTotals(std::vector<TotalsRow> &rows, int column);
// Largest first by the first money measure, ties in key order.
void SortRanking(std::vector<TotalsRow> &rows);

// The grid of a totals screen: each figure rounded by its row's mode (the quantity to
// `quantityDecimals`, money to whole yen), and the column sums of the rounded figures.
struct RoundedTotals {
    struct Row {
        QString key;
        std::vector<Currency> cells; // the quantity first where the screen has one
    };
    std::vector<Row> rows;
    std::vector<Currency> totals;
};
RoundedTotals RoundTotals(const std::vector<TotalsRow> &rows, bool withQuantity, int quantityDecimals);

// The figures of a ranking: the row's share of the total in percent (kept to 4 decimals, 0 when
// the total is 0), the running amount and the running share.
struct RankLine {
    QString key;
    Currency amount;
    double share = 0;
    Currency cumulative;
    double cumulativeShare = 0;
};
std::vector<RankLine> RankLines(const std::vector<TotalsRow> &rows);

// What the page heads show besides the rows.
struct TotalsReportHead {
    QString storeNo;
    QString storeName;
    DateRange period;
    QDate today = QDate::currentDate();
};

// The A4 totals reports: rows straight from the query (rows), the totals line from the grid's
// rounded sums. `report` is the dialog's name (job title), `heading` the printed title.
ListReport TotalsReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                              const QStringList &measureTitles, const std::vector<TotalsRow> &rows,
                              bool withQuantity, const std::vector<Currency> &totals, const TotalsReportHead &head);
// The purchase slip totals print the rounded figures of their grid.
ListReport SlipTotalsReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                                  const QStringList &measureTitles, const RoundedTotals &grid,
                                  const TotalsReportHead &head);
// The A4 rankings; `numberPerPage` numbers each page's rows from 1 again, `shareDecimals` 0 or 1.
ListReport RankingReportLayout(const QString &report, const QString &heading, const QString &keyTitle,
                               const QString &measureTitle, const std::vector<RankLine> &lines, bool numberPerPage,
                               int shareDecimals, const TotalsReportHead &head);
