/*
 * Inserts and reads rows through DbQuery, taking table and column names from a ClosingRunSide, so
 * that the same calls serve customers and suppliers. The ID from partner() goes into closing(),
 * and the ID from closing() into line(), setAmounts() and flagOf(). The fixture holds references
 * only, so the connection and the side must outlive it. It opens no transaction of its own.
 */
#pragma once

// Issued invoices and payment statements written straight into their tables, as a closing run
// leaves them, for the tests of what is done with them afterwards.

#include "common/Currency.h"
#include "data/DbQuery.h"
#include "ledger/IssuedClosings.h"

#include <QDate>
#include <QString>

inline Currency FixtureYen(qint64 yen)
{
    return Currency::fromYen(yen);
}

struct ClosingFixture {
    Db &db;
    const ClosingRunSide &side;

    // Returns the new row's ID, or 0 when the insert gives no row. The number is the name's first
    // 10 characters, so longer names that differ only after those get the same number. billTo is
    // used for customers only.
    qint64 partner(const QString &name, qint64 billTo = 0)
    {
        const bool customer = side.side == PartnerSide::Customer;
        if (!customer) {
            DbQuery q(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Title, FirstClaim) "
                                         "VALUES (?, ?, ?, 0) RETURNING ID"));
            q.bind(0, name.left(10)).bind(1, name).bind(2, QStringLiteral("御中"));
            return q.first() ? q.int64(0) : 0;
        }
        DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Title, ClaimCustID) "
                                     "VALUES (?, ?, ?, ?) RETURNING ID"));
        q.bind(0, name.left(10)).bind(1, name).bind(2, QStringLiteral("様"));
        // "No other payer" is stored as NULL, not as 0.
        if (billTo > 0)
            q.bind(3, billTo);
        else
            q.bind(3, Null);
        return q.first() ? q.int64(0) : 0;
    }

    // A closing with its carry-forward line; amounts in yen.
    qint64 closing(qint64 partnerId, const QDate &closing, const QDate &due, qint64 previous = 0, qint64 claim = 0,
                   bool flag = false)
    {
        // Nothing is paid yet, so the previous claim goes unchanged into both ZenClaim and
        // Kurikosi. ConClaim takes the argument as it is: previous 1000 with claim left out stores
        // 1000, 1000 and a claim of 0.
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate, ZenClaim, %3, Kurikosi, ConPrice, ConTax, "
                                     "ConTotal, ConClaim, %4) VALUES (?, ?, ?, ?, 0, ?, 0, 0, 0, ?, ?) RETURNING ID")
                          .arg(side.closingMast, side.partnerColumn, side.paidColumn, side.doneFlagColumn));
        q.bind(0, partnerId).bind(1, closing).bind(2, due).bind(3, FixtureYen(previous)).bind(4, FixtureYen(previous));
        q.bind(5, FixtureYen(claim)).bind(6, flag);
        const qint64 id = q.first() ? q.int64(0) : 0;
        line(id, QDate(), QStringLiteral("0"), 0, 0, 0, QStringLiteral("＜繰越＞"), 0, QString(), 0, 0);
        return id;
    }

    // Works out Kurikosi and ConTotal but not the claim: previous 1000, payments 400, price 500
    // and tax 50 store 600 and 550, and a matching claim of 1150 must be passed in. The done flag
    // and the detail lines stay as they were.
    void setAmounts(qint64 id, qint64 previous, qint64 payments, qint64 price, qint64 tax, qint64 claim)
    {
        DbQuery(db, QStringLiteral("UPDATE %1 SET ZenClaim = ?, %2 = ?, Kurikosi = ?, ConPrice = ?, ConTax = ?, "
                                   "ConTotal = ?, ConClaim = ? WHERE ID = ?")
                        .arg(side.closingMast, side.paidColumn))
            .bind(0, FixtureYen(previous))
            .bind(1, FixtureYen(payments))
            .bind(2, FixtureYen(previous - payments))
            .bind(3, FixtureYen(price))
            .bind(4, FixtureYen(tax))
            .bind(5, FixtureYen(price + tax))
            .bind(6, FixtureYen(claim))
            .bind(7, id)
            .exec();
    }

    // The code column is always 0, and subTotal is stored as given, not worked out from number and
    // price.
    void line(qint64 id, const QDate &date, const QString &card, qint64 cardId, int itemNo, qint64 cardNo,
              const QString &name, double number, const QString &unit, qint64 price, qint64 subTotal)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo, CardNo, %2, %3, Number, Unit, "
                                     "Price, SubTotal) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)")
                          .arg(side.closingDetl, side.closingCodeColumn, side.closingNameColumn));
        // The key holds the date: "no date" is stored as the zero date, as the closing runs do.
        q.bind(0, id).bind(1, date.isValid() ? date : QDate(1899, 12, 30)).bind(2, card).bind(3, cardId).bind(4, itemNo).bind(5, cardNo).bind(6, name);
        q.bind(7, number).bind(8, unit).bind(9, FixtureYen(price)).bind(10, FixtureYen(subTotal));
        q.exec();
    }

    // -1 means the query gave no row, which keeps it apart from a count of 0.
    qint64 count(const QString &sql)
    {
        DbQuery q(db, sql);
        return q.first() ? q.int64(0) : -1;
    }
    qint64 headers() { return count(QStringLiteral("SELECT COUNT(*) FROM ") + side.closingMast); }
    qint64 lines() { return count(QStringLiteral("SELECT COUNT(*) FROM ") + side.closingDetl); }
    // Also false when no header has this ID.
    bool flagOf(qint64 id)
    {
        DbQuery q(db, QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(side.doneFlagColumn, side.closingMast));
        q.bind(0, id);
        return q.first() && q.boolean(0);
    }
    QDateTime stamp() { return ReadLockStamp(db, side); }
};
