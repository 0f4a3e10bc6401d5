/*
 * Seeds one test database through small helpers that each run a single statement. The helpers for
 * goods, suppliers and foods return the generated key, or 0 when the insert returns no row, and
 * the recipe, forecast and journal helpers take such keys. A usual setup therefore creates food
 * and goods first, then links them by a recipe, then adds forecasts and journal rows.
 */
#pragma once

// The registers, recipes, forecasts and journal rows that the forecast, requirement and posting
// tests set up, written straight into their tables.

#include "LedgerFixture.h"

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QDate>
#include <QString>

#include <optional>

namespace forecastfix {

using ledgerfix::insertReturning;
using ledgerfix::yen;

// Keeps only a reference, so the database must outlive it.
struct Kitchen {
    Db &db;

    void menuClass(const QString &no, const QString &name)
    {
        DbQuery(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES (?, ?)")).bind(0, no).bind(1, name).exec();
    }
    // A sellable goods item of class `bunrui`; a goods number of 0 stores none.
    int goods(const QString &name, int goodsNo, const QString &bunrui = QStringLiteral("01"), bool sellable = true)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, BunruiNo, GoodsNo, GoodsFlg, SauceCk, Sauce) "
                                     "VALUES (?, ?, ?, ?, ?, ?, 1) RETURNING CostNo"));
        q.bind(0, name).bind(1, yen("800")).bind(2, bunrui);
        q.bind(3, goodsNo > 0 ? std::optional<int>(goodsNo) : std::nullopt);
        q.bind(4, sellable).bind(5, false);
        return q.first() ? q.integer(0) : 0;
    }
    // The quantity travels as text into NumberStr, so a test can give "1.0001" exactly.
    void recipe(int costNo, int itemNo, int foodsId, const QString &quantity, double yield = 100)
    {
        DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                                   "VALUES (?, ?, ?, ?, ?, 1)"))
            .bind(0, costNo)
            .bind(1, itemNo)
            .bind(2, foodsId)
            .bind(3, quantity)
            .bind(4, yield)
            .exec();
    }
    qint64 supplier(const QString &name, std::optional<int> taxMode, int taxFrac = 0)
    {
        // The counter is shared by every Kitchen in the process, so numbers run on across
        // databases: S001, S002 and so on.
        static int no = 0;
        DbQuery q(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, TaxFrac) "
                                     "VALUES (?, ?, 2, 31, 1, 10, ?, ?) RETURNING ID"));
        q.bind(0, QStringLiteral("S%1").arg(++no, 3, 10, QLatin1Char('0'))).bind(1, name);
        q.bind(2, taxMode).bind(3, taxFrac);
        return q.first() ? q.int64(0) : 0;
    }
    // contents is how much one purchase unit holds: with 4, a journal row of 4 is one unit.
    // FoodsNo is built from the name, so equal names share it. Without a supplier the column gets
    // 0, not null.
    int food(const QString &name, double contents, qint64 supplierId = 0, const char *price = "0",
             const QString &taxation = ledgerfix::Standard, bool priceIncludesTax = false, double target = 0)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, SupplierID, Price, "
                                     "Taxation, TaxChk, TekiZai) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?, ?) RETURNING ID"));
        q.bind(0, QStringLiteral("F-") + name).bind(1, name).bind(2, contents).bind(3, supplierId).bind(4, yen(price));
        q.bind(5, taxation).bind(6, priceIncludesTax).bind(7, target);
        return q.first() ? q.integer(0) : 0;
    }
    // GoodsNo is stored as 0, so a row seeded here can be told apart from one saved with its goods
    // number.
    void forecast(const QDate &date, int costNo, double portions)
    {
        DbQuery(db, QStringLiteral("INSERT INTO Predicti (Date, CostNo, GoodsNo, Number) VALUES (?, ?, 0, ?)"))
            .bind(0, date)
            .bind(1, costNo)
            .bind(2, portions)
            .exec();
    }
    // A journal row in content units.
    void journal(int foodsId, double in, bool counting, const QString &pros, const QDate &due, double out = 0)
    {
        // The one date fills both WillDate and DueDate, so a test can't make them differ.
        DbQuery(db, QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, "
                                   "WillDate, DueDate, Pros, CardNo) VALUES ('2', 1, 1, ?, ?, ?, ?, ?, ?, ?, 1)"))
            .bind(0, foodsId)
            .bind(1, in)
            .bind(2, out)
            .bind(3, counting)
            .bind(4, due)
            .bind(5, due)
            .bind(6, pros)
            .exec();
    }
    void stockKeeping(bool on)
    {
        // Has no WHERE clause, so it sets the flag on every row of FoundInfo.
        DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, on).exec();
    }
};

} // namespace forecastfix
