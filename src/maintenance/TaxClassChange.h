#pragma once

#include "data/Db.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The bulk change of taxation classes: every goods and cost-sheet row, and every food bought from
// chosen suppliers, take one class at once (the reduced rate applying to most of what a business
// sells and buys). Slip lines keep the class they were written with.
struct TaxClassChange {
    bool goods = false;       // every row of CostMast
    QString goodsClass;       // the class for them ("課税", "軽８％", "非課税")
    QList<qint64> suppliers;  // the suppliers whose foods change
    QString foodsClass;       // the class for those foods
};

// Sets the classes in one transaction and stamps LastDate of every row it sets with `now`, so that
// a register holding such a row on another seat is refused when it saves the old class back.
// Gives the number of rows set (every CostMast row, every food of the suppliers), whether or not
// a row already had the class. Raises DbError; nothing is changed then.
int ApplyTaxClass(Db &db, const TaxClassChange &change, const QDateTime &now = QDateTime::currentDateTime());
