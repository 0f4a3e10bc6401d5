/*
 * Fills the slip table SaleMast and its line table SaleDetl in one transaction, with values
 * computed from the row's index alone, so every run gets the same data. The heads go in first,
 * then the lines that refer to them by slip number.
 */
#pragma once

// A database of schema 2.1 holding sales slips of 8 lines each, for the benchmarks.

#include "common/Currency.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QDate>
#include <QTime>

inline constexpr int LinesPerSlip = 8;

inline void FillSalesLines(Db &db, int lines)
{
    static const QString names[] = {QStringLiteral("日替わり定食"), QStringLiteral("生ビール（中）"), QStringLiteral("唐揚げ"),
                                    QStringLiteral("ｻﾗﾀﾞ"), QStringLiteral("Coffee")};
    // Rounded up: 17 lines need (17 + 7) / 8 = 3 slips, the last with a single line.
    const int slips = (lines + LinesPerSlip - 1) / LinesPerSlip;
    DbTransaction tx(db);
    {
        DbBulkInsert head(db, QStringLiteral("SaleMast"),
                          {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"),
                           QStringLiteral("SimeDate"), QStringLiteral("SumTotal"), QStringLiteral("Tax"), QStringLiteral("Total"),
                           QStringLiteral("Memo"), QStringLiteral("InTime")});
        for (int s = 1; s <= slips; ++s) {
            const QDate d = QDate(2025, 1, 1).addDays(s % 365);
            // Total is SumTotal plus the tax of 400; the amounts are not added up from the slip's
            // lines.
            head.addRow(s, s, s % 300 + 1, d, d.addDays(31 - d.day()), Currency::fromYen(4000 + s % 900), Currency::fromYen(400),
                        Currency::fromYen(4400 + s % 900), QStringLiteral("ランチ営業 %1").arg(s), QTime(11 + s % 10, s % 60));
        }
        head.finish();
    }
    {
        DbBulkInsert detail(db, QStringLiteral("SaleDetl"),
                            {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("GoodsNo"), QStringLiteral("CostNo"),
                             QStringLiteral("Number"), QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Genka"),
                             QStringLiteral("Taxation"), QStringLiteral("Bikou")});
        for (int i = 0; i < lines; ++i) {
            const int goods = i % 997;
            const double number = 1 + (i % 7) * 0.5;
            const Currency price = Currency::fromYen(380 + goods);
            detail.addRow(i / LinesPerSlip + 1, i % LinesPerSlip + 1, goods, goods + 10000, number, price,
                          Currency::fromDouble(price.toDouble() * number), Currency::fromYen(120), QStringLiteral("軽８％"),
                          names[i % 5]);
        }
        detail.finish();
    }
    // The slip IDs were written explicitly, which on PostgreSQL does not advance an identity's own
    // counter.
    ResyncIdentity(db, *FindTable(QStringLiteral("SaleMast")));
    tx.commit();
}
