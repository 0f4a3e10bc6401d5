/*
 * Fills the ledger tables with SQL whose table and column names come from a LedgerSide, so the
 * same calls serve customers and suppliers. A test registers a partner and an item, then passes
 * their keys on to slip, line, payment and closing; line and taxLine also need the slip's ID.
 * Inserts that create a key read it back with RETURNING and yield 0 when no row comes back. Yen
 * amounts go through Currency::fromYen, and slip totals are stored as given, not added up from
 * lines.
 */
#pragma once

// Slips, payments and closings of either side written straight into their tables, as the slip
// windows and the closing runs leave them, for the ledger tests.

#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "reports/PartnerLedger.h"

#include <QDate>
#include <QString>

// Holds references only, so the database and the side must outlive it.
struct LedgerBooks {
    Db &db;
    const LedgerSide &side;

    // The methods below read their table and column names through this pointer, so the side must
    // have its closing set.
    const ClosingRunSide &s() const { return *side.closing; }
    bool suppliers() const { return s().side == PartnerSide::Supplier; }

    qint64 partner(const QString &number, const QString &name, qint64 firstClaimYen)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, %3, FirstClaim) VALUES (?, ?, ?) RETURNING ID")
                          .arg(s().partnerTable, suppliers() ? QStringLiteral("SupplierNo") : QStringLiteral("CustomerNo"),
                               s().partnerNameColumn));
        q.bind(0, number).bind(1, name).bind(2, Currency::fromYen(firstClaimYen));
        return q.first() ? q.int64(0) : 0;
    }
    // A goods item (customers) or a food (suppliers) with its unit; its key.
    qint64 item(const QString &name, const QString &unit = QStringLiteral("皿"))
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?) RETURNING %4")
                          .arg(s().itemTable, s().itemNameColumn, s().itemUnitColumn, s().itemKeyColumn));
        q.bind(0, name).bind(1, unit);
        return q.first() ? q.int64(0) : 0;
    }
    void dropItem(qint64 key)
    {
        DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(s().itemTable, s().itemKeyColumn)).bind(0, key).exec();
    }
    // A slip header: deal kind 0 cash, 2 credit; purchase slips in the given state. Its ID.
    qint64 slip(qint64 partnerId, const QDate &date, qint64 number, int dealKind, qint64 totalYen,
                const QString &state = QStringLiteral("入荷"))
    {
        // For suppliers %5 and %6 add a Card column and a seventh placeholder; for customers both
        // are empty, leaving six. The arguments fill the markers by position, so their order must
        // match.
        QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4, Fix_0, SimeDate, Total%5) VALUES (?, ?, ?, ?, ?, ?%6) RETURNING ID")
                          .arg(s().slipMast, s().partnerColumn, s().slipDateColumn, s().slipNoColumn,
                               suppliers() ? QStringLiteral(", Card") : QString(), suppliers() ? QStringLiteral(", ?") : QString());
        DbQuery q(db, sql);
        // The slip date is bound twice: SimeDate gets the same day.
        q.bind(0, partnerId).bind(1, date).bind(2, number).bind(3, dealKind).bind(4, date).bind(5, Currency::fromYen(totalYen));
        // The customer statement has no placeholder 6, so the state is bound for suppliers only
        // and otherwise ignored.
        if (suppliers())
            q.bind(6, state);
        return q.first() ? q.int64(0) : 0;
    }
    void line(qint64 slipId, int itemNo, qint64 itemKey, double quantity, qint64 priceYen, qint64 subTotalYen)
    {
        // The subtotal is not worked out from quantity and price; the caller passes figures that
        // match where a test needs that.
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, %2, Number, Price, SubTotal) VALUES (?, ?, ?, ?, ?, ?)")
                          .arg(s().slipDetl, s().lineItemColumn));
        q.bind(0, slipId).bind(1, itemNo).bind(2, itemKey).bind(3, quantity).bind(4, Currency::fromYen(priceYen));
        q.bind(5, Currency::fromYen(subTotalYen)).exec();
    }
    // A tax line of the slip (9111 the slip's tax, 9112 and 9113 its split by rate).
    void taxLine(qint64 slipId, int itemNo, qint64 yen)
    {
        // The one amount goes into both Price and SubTotal; the item and quantity columns are left
        // out of the insert.
        DbQuery(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, Price, SubTotal) VALUES (?, ?, ?, ?)").arg(s().slipDetl))
            .bind(0, slipId)
            .bind(1, itemNo)
            .bind(2, Currency::fromYen(yen))
            .bind(3, Currency::fromYen(yen))
            .exec();
    }
    // A payment slip with its method lines (method code, yen).
    qint64 payment(qint64 partnerId, const QDate &date, qint64 cardNo, QList<std::pair<int, qint64>> lines)
    {
        // Lines of 500 and 300 yen give a header SumMoney of 800; an empty list gives 0 and no
        // lines.
        qint64 sum = 0;
        for (const auto &l : lines)
            sum += l.second;
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, %3, CardNo, SumMoney) VALUES (?, ?, ?, ?) RETURNING ID")
                          .arg(s().payMast, s().partnerColumn, s().payDateColumn));
        q.bind(0, partnerId).bind(1, date).bind(2, cardNo).bind(3, Currency::fromYen(sum));
        const qint64 id = q.first() ? q.int64(0) : 0;
        int itemNo = 0;
        for (const auto &[method, yen] : lines)
            DbQuery(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, HowtoNo, Money) VALUES (?, ?, ?, ?)").arg(side.payDetl))
                .bind(0, id)
                .bind(1, ++itemNo)
                .bind(2, method)
                .bind(3, Currency::fromYen(yen))
                .exec();
        return id;
    }
    // An issued closing with its tax lines (line code, yen).
    qint64 closing(qint64 partnerId, const QDate &date, QList<std::pair<int, qint64>> taxLines)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate) VALUES (?, ?, ?) RETURNING ID")
                          .arg(s().closingMast, s().partnerColumn));
        // addMonths clamps to the month's end: 31 August gives 30 September, while 30 September
        // gives 30 October.
        q.bind(0, partnerId).bind(1, date).bind(2, date.addMonths(1));
        const qint64 id = q.first() ? q.int64(0) : 0;
        // The lines share the closing's ID and date, Card '2' and CardID 0; only the item number
        // and amount vary.
        for (const auto &[itemNo, yen] : taxLines)
            DbQuery(db, QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo, SubTotal) VALUES (?, ?, '2', 0, ?, ?)")
                            .arg(s().closingDetl))
                .bind(0, id)
                .bind(1, date)
                .bind(2, itemNo)
                .bind(3, Currency::fromYen(yen))
                .exec();
        return id;
    }
};
