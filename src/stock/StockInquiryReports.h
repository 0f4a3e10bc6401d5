#pragma once

#include "print/ListReport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The three lists of the stock inquiry, printed from what its grids show (each row's cells by grid
// column, column 0 the row number): no report reads the database. Every page is A4 portrait with
// 40 rows at a pitch of 59 and the full head.

// The head every list shares.
struct StockReportHead {
    QString store; // StoreLine(store number, store name)
    QDate today;
};

// The stock list. Grid columns: 1 code, 2 name, 3 contents; with cases 4 whole cases, 5 loose,
// 6 unit price, 7 amount; otherwise 4 quantity, 5 unit price, 6 amount; 8 the food's ID (hidden).
// A row without an ID is a group heading (its text in the name cell), a name cell "小計" a subtotal, printed without its
// amount. After the last row: "====  合　計  ====" and the grand total.
inline constexpr int StockListIdColumn = 8;
struct StockListSheet {
    StockReportHead head;
    QDate asOf;
    QString groupItem; // the chosen group item; empty: none
    QString priceBase; // "標準単価" or "最終仕入単価"
    bool cases = false;
    QList<QStringList> rows;
    QString total; // the grand total as the totals grid shows it
};
ListReport StockListReport(const StockListSheet &sheet);

// The in/out list. Grid columns: 1 code, 2 name, 3 contents, 4 carried over, 5 in, 6 out, 7 stock.
struct InOutListSheet {
    StockReportHead head;
    QDate start;
    QDate end;
    QList<QStringList> rows;
};
ListReport InOutListReport(const InOutListSheet &sheet);

// The history of one food. Grid columns: 1 date, 2 kind, 3 slip number, 4 counterpart, 5 in,
// 6 out, 7 stock; totals: in, out and the final stock.
struct InOutDetailSheet {
    StockReportHead head;
    QDate start;
    QDate end;
    QList<QStringList> rows;
    QString totalIn;
    QString totalOut;
    QString finalStock;
};
ListReport InOutDetailReport(const InOutDetailSheet &sheet);
