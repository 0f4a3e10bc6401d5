// The total average of a stock-take's valuation and the purchases a data clear keeps for it, on
// both engines: each branch pinned by figures worked by hand.
#include "LedgerFixture.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "stock/TotalAverage.h"

using namespace ledgerfix;

namespace {

const QDate ValuedOn(2024, 4, 10);

QDate dateOf(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

// One food and what happened to it, each event written as "<kind> <yyyy-MM-dd> <quantity>@<price>":
// take: a stock-take counting the quantity at the price; buy: a received purchase line at the net
// price; order: one not received; nofood: a received line without a food; cleared: a data clear up
// to the date that kept the quantity and amount (the price is the amount) after the latest
// stock-take up to it; cleared-other: the same kept after a stock-take that is no longer there.
// "drop-kept" drops the table of kept figures.
struct TakeBooks {
    Db &db;
    int food = 0;
    qint64 lastTake = 0;

    explicit TakeBooks(Db &d) : db(d)
    {
        food = int(insertReturning(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit) "
                                                      "VALUES ('F', 'F', 1000, 'g', '袋') RETURNING ID"),
                                   {}));
    }

    void purchase(const QDate &date, int foodsId, double quantity, const QString &price, bool received)
    {
        const qint64 id = insertReturning(db, QStringLiteral("INSERT INTO SireMast (SiireDate, Card) VALUES (?, ?) RETURNING ID"),
                                          {DbValue::param(date), DbValue::param(QStringLiteral("入荷"))});
        DbQuery(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Kenpin, JunPrice) VALUES (?, 1, ?, ?, ?, ?)"))
            .bind(0, id)
            .bind(1, foodsId)
            .bind(2, quantity)
            .bind(3, received)
            .bind(4, *Currency::parse(price))
            .exec();
    }

    void run(const QString &event)
    {
        const QStringList part = event.split(u' ');
        if (part[0] == u"drop-kept") {
            db.exec(QStringLiteral("DROP TABLE AdjuKuri"));
            return;
        }
        const QDate date = dateOf(part[1]);
        const double quantity = part[2].section(u'@', 0, 0).toDouble();
        const QString price = part[2].section(u'@', 1);
        if (part[0] == u"take") {
            lastTake = insertReturning(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju) VALUES (?, '棚卸') RETURNING ID"),
                                       {DbValue::param(date)});
            DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Zaiko, CostPrice) VALUES (?, 1, ?, ?, ?)"))
                .bind(0, lastTake)
                .bind(1, food)
                .bind(2, quantity)
                .bind(3, *Currency::parse(price))
                .exec();
        } else if (part[0] == u"buy" || part[0] == u"order" || part[0] == u"nofood") {
            purchase(date, part[0] == u"nofood" ? 0 : food, quantity, price, part[0] != u"order");
        } else if (part[0] == u"cleared" || part[0] == u"cleared-other") {
            DbQuery(db, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, date).exec();
            DbQuery(db, QStringLiteral("INSERT INTO AdjuKuri (AdjuID, DelDate, FoodsID, SireNumber, SireTotal) VALUES (?, ?, ?, ?, ?)"))
                .bind(0, part[0] == u"cleared" ? lastTake : qint64(999999))
                .bind(1, date)
                .bind(2, food)
                .bind(3, quantity)
                .bind(4, *Currency::parse(price))
                .exec();
        } else {
            qFatal("no such event");
        }
    }

    // The kept figures as "<stock-take> <date> <quantity> <amount>", the stock-take "take" for the
    // latest one, "none" for none; another food's marked.
    QStringList kept()
    {
        DbQuery q(db, QStringLiteral("SELECT AdjuID, DelDate, FoodsID, SireNumber, SireTotal FROM AdjuKuri ORDER BY FoodsID"));
        q.exec();
        QStringList out;
        while (q.next()) {
            const qint64 take = q.int64(0);
            out << QStringLiteral("%1 %2 %3 %4%5")
                       .arg(take == 0 ? QStringLiteral("none") : take == lastTake ? QStringLiteral("take") : QString::number(take),
                            q.date(1).toString(Qt::ISODate), QString::number(q.real(3), 'g', 17), q.money(4).toString(),
                            q.integer(2) == food ? QString() : QStringLiteral(" of food %1").arg(q.integer(2)));
        }
        return out;
    }
};

} // namespace

class tst_TotalAverage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void averageOfEachBranch_data();
    void averageOfEachBranch();
    void keptByTheClear_data();
    void keptByTheClear();
};

void tst_TotalAverage::averageOfEachBranch_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("average"); // per purchase unit, to the ten-thousandth; empty: none
    // (0.123 x 100.1234 + 0.877 x 100) / (0.123 + 0.877) = 100.0151782 / 1: 7 decimals over none.
    QTest::newRow("0.123 at 100.1234 and 0.877 at 100") << QStringList{"take 2024-03-31 0.123@100.1234", "buy 2024-04-05 0.877@100"}
                                                        << ValuedOn << "100.0152";
    // (10 x 100 + 20 x 130.01) / 30 = 3600.2 / 30 = 120.00666..
    QTest::newRow("10 at 100 and 20 at 130.01") << QStringList{"take 2024-03-31 10@100", "buy 2024-04-05 20@130.01"} << ValuedOn
                                                << "120.0067";
    // The older count, the earlier one of the same day and the purchase on its day play no part;
    // nor does a count on the day valued.
    QTest::newRow("the latest earlier stock-take, the later of one day")
        << QStringList{"take 2024-03-01 5@999", "take 2024-03-31 7@999", "take 2024-03-31 10@100", "buy 2024-03-31 50@999",
                       "buy 2024-04-05 20@130.01", "take 2024-04-10 99@999"}
        << ValuedOn << "120.0067";
    // (10 x 100 + 20 x 130.01) / 30 again, from the purchases alone; the order and the purchase
    // after the date play no part.
    QTest::newRow("no earlier stock-take: the received lines up to the date")
        << QStringList{"buy 2024-03-20 10@100", "buy 2024-04-05 20@130.01", "order 2024-04-06 40@500", "buy 2024-04-11 40@500"}
        << ValuedOn << "120.0067";
    // (1000 + 2600 - 300) / 30
    QTest::newRow("a discount: the amount only") << QStringList{"take 2024-03-31 10@100", "buy 2024-04-05 20@130", "buy 2024-04-06 1@-300"}
                                                 << ValuedOn << "110";
    // (1000 + 2600 - 650) / 25
    QTest::newRow("a return: quantity and amount") << QStringList{"take 2024-03-31 10@100", "buy 2024-04-05 20@130", "buy 2024-04-06 -5@130"}
                                                   << ValuedOn << "118";
    // 10 + 20 - 27 = 3 yen over 0.1 + 0.2 - 0.3 = 0 bags (5.55e-17 in doubles).
    QTest::newRow("0.1 + 0.2 - 0.3 bags: none") << QStringList{"buy 2024-04-01 0.1@100", "buy 2024-04-02 0.2@100", "buy 2024-04-03 -0.3@90"}
                                                << ValuedOn << "";
    QTest::newRow("a line without a food: none of its own") << QStringList{"nofood 2024-04-05 5@100", "buy 2024-04-05 10@100"} << ValuedOn
                                                            << "100";
    // (1000 + 2600.2 kept + 1500) / 40 = 127.505
    QTest::newRow("the purchases a clear kept after its stock-take")
        << QStringList{"take 2024-03-31 10@100", "cleared 2024-04-05 20@2600.2", "buy 2024-04-08 10@150"} << ValuedOn << "127.505";
    // (2600.2 + 1500) / 30 = 136.67333..
    QTest::newRow("kept with no stock-take before them") << QStringList{"cleared 2024-04-05 20@2600.2", "buy 2024-04-08 10@150"}
                                                         << ValuedOn << "136.6733";
    // (1000 + 1500) / 20: kept after a stock-take that no longer opens the period.
    QTest::newRow("kept after another stock-take")
        << QStringList{"take 2024-03-31 10@100", "cleared-other 2024-04-05 20@2600.2", "buy 2024-04-08 10@150"} << ValuedOn << "125";
    // On the cleared date itself the kept lines are not after it: 1000 / 10.
    QTest::newRow("valued on the cleared date") << QStringList{"take 2024-03-31 10@100", "cleared 2024-04-05 20@2600.2"}
                                                << QDate(2024, 4, 5) << "100";
    QTest::newRow("no table of kept figures")
        << QStringList{"take 2024-03-31 10@100", "cleared 2024-04-05 20@2600.2", "drop-kept", "buy 2024-04-08 10@150"} << ValuedOn
        << "125";
    // 0.1 + 0.2 summed in doubles by an earlier build (0.30000000000000004) is the 0.3 it stands
    // for: 30 - 27 = 3 yen over 0 bags.
    QTest::newRow("a kept 0.1 + 0.2 added in doubles, returned")
        << QStringList{"cleared 2024-04-05 0.30000000000000004@30", "buy 2024-04-08 -0.3@90"} << ValuedOn << "";
}

// (the previous count x its price + the received lines after it up to the date) / (the count + their
// quantities), the exact amount over the exact quantity rounded once; none for a quantity of 0.
void tst_TotalAverage::averageOfEachBranch()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QStringList, events);
    QFETCH(QDate, date);
    QFETCH(QString, average);
    TestDatabase t(engine, TestSchema::Current);
    TakeBooks b(t.db());
    for (const QString &e : events)
        b.run(e);
    QHash<int, Currency> prices;
    MT_TRY(prices = TotalAveragePrices(t.db(), date));
    QCOMPARE(prices.contains(b.food) ? prices.value(b.food).toString() : QString(), average);
    QCOMPARE(prices.size(), average.isEmpty() ? 0 : 1);
}

void tst_TotalAverage::keptByTheClear_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("kept"); // after a clear up to 2024-04-30
    QTest::newRow("after the stock-take it keeps, up to its date")
        << QStringList{"take 2024-03-31 10@100", "buy 2024-03-31 5@100", "buy 2024-04-05 20@130.01", "order 2024-04-06 3@100",
                       "buy 2024-05-01 5@100"}
        << QStringList{"take 2024-04-30 20 2600.2"};
    // 10 x 100 + 20 x 130.01 over 30.
    QTest::newRow("no stock-take: every received line") << QStringList{"buy 2024-03-05 10@100", "buy 2024-04-05 20@130.01"}
                                                        << QStringList{"none 2024-04-30 30 3600.2"};
    // 20 for 2600.2 kept by the clear up to 04-10, and 5 at 110 since.
    QTest::newRow("an earlier clear's figures carried on")
        << QStringList{"take 2024-03-31 10@100", "cleared 2024-04-10 20@2600.2", "buy 2024-04-20 5@110"}
        << QStringList{"take 2024-04-30 25 3150.2"};
    QTest::newRow("an earlier clear's after another stock-take go")
        << QStringList{"take 2024-03-31 10@100", "cleared-other 2024-04-10 20@2600.2", "buy 2024-04-20 5@110"}
        << QStringList{"take 2024-04-30 5 550"};
    // 0.1 + 0.2 - 0.3 bags for 10 + 20 - 30 yen: nothing kept.
    QTest::newRow("a sum of nothing") << QStringList{"take 2024-03-31 10@100", "buy 2024-04-01 0.1@100", "buy 2024-04-02 0.2@100",
                                                     "buy 2024-04-03 -0.3@100"}
                                      << QStringList{};
}

// What a clear keeps of the purchases it deletes: per food, after the stock-take it keeps (the
// last up to its date) up to its date, with what an earlier clear kept after the same stock-take.
void tst_TotalAverage::keptByTheClear()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QStringList, events);
    QFETCH(QStringList, kept);
    TestDatabase t(engine, TestSchema::Current);
    TakeBooks b(t.db());
    for (const QString &e : events)
        b.run(e);
    MT_TRY(KeepClearedReceivedPurchases(t.db(), QDate(2024, 4, 30)));
    QCOMPARE(b.kept(), kept);
}

QTEST_GUILESS_MAIN(tst_TotalAverage)
#include "tst_totalaverage.moc"
