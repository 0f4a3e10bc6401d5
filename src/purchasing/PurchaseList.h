#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

class Db;

// The purchase slips as the slip list shows them: one row per slip with its supplier's name and its
// payment marks, in the order of order date, arrival date and slip number.

// The marks of a slip: 取引 (the deal), 請求 (the statement) and 支払 (paid).
struct PurchaseMarks {
    QString Bay;
    QString Sei;
    QString Inn;
    bool operator==(const PurchaseMarks &) const = default;
};
// Cash (deal kind 0): "現金" / "----" / "". Credit (1 or 2): "買掛", then "未発行" while no payment
// statement holds the slip, else the closing date "MM/dd" and "済" when the statement is paid.
// Any other deal kind: no marks.
PurchaseMarks PurchaseMarksOf(int dealKind, bool inStatement, bool paid, const QDate &closing);

struct PurchaseListRow {
    qint64 ID = 0;
    QDate HachuDate;
    QDate SiireDate;
    qint64 SiireNo = 0;
    qint64 SupplierID = 0;
    QString SupplierName;
    Currency SumTotal;
    QString Card;
    int Fix_0 = 0;
    QDate SimeDate;
    bool inStatement = false;
    bool paid = false;
    PurchaseMarks marks;
};
// Moved by its bytes when a list of many rows grows (its texts and dates allow it), not row by row.
Q_DECLARE_TYPEINFO(PurchaseListRow, Q_RELOCATABLE_TYPE);

// The statement of the list: the fields of PurchaseListRow by their names (CardID is not NULL when
// a payment statement holds the slip, Paid 1 when it is paid), with parameters for the first and
// the last order date when asked for.
QString PurchaseListSql(bool withStart, bool withEnd);

// The slips whose order date lies from `from` to `to` (both included; an invalid date is no bound).
// Raises DbError.
QList<PurchaseListRow> LoadPurchaseList(Db &db, const QDate &from, const QDate &to = QDate());
