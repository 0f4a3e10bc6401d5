// The stock journal writer and the partner locks, on the real tables of both engines.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "ledger/PartnerLock.h"
#include "ledger/StockJournal.h"

namespace {

StockMove move(int itemNo, int foodsId, double out, const QDate &date = QDate(2024, 4, 10))
{
    StockMove m;
    m.ItemNo = itemNo;
    m.FoodsID = foodsId;
    m.NumberR = out;
    m.WillDate = date;
    m.DueDate = date;
    m.Pros = QStringLiteral("売上");
    m.CardNo = 77;
    return m;
}

const QString Sales = QString::fromUtf16(StockMoveKind::Sales);
const QString Purchase = QString::fromUtf16(StockMoveKind::Purchase);

qint64 countRows(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM Stockfoods"));
    return q.first() ? q.int64(0) : -1;
}

} // namespace

class tst_StockJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void replaceTouchesOneSlipOfOneKind();
    void rowsKeepEveryValue();
    void oneWriterForManySlips();
    void replaceWithinTheCallersTransaction();
    void refusedRowChangesNothing();
    void partnerLockIsRefusedToAnotherSeat();
};

// Replacing the rows of sales slip 5 leaves slip 6 and the purchase rows of slip 5 alone.
void tst_StockJournal::replaceTouchesOneSlipOfOneKind()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {move(1, 100, 2), move(2, 101, 3)}));
    MT_TRY(AddStockMoves(t.db(), Sales, 6, {move(1, 100, 9)}));
    StockMove in = move(1, 100, 0);
    in.NumberL = 40;
    in.Pros = QStringLiteral("入荷");
    MT_TRY(ReplaceStockMoves(t.db(), Purchase, 5, {in}));

    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {move(3, 102, 1.5)}));
    QCOMPARE(ReadStockMoves(t.db(), Sales, 5), QList<StockMove>{move(3, 102, 1.5)});
    QCOMPARE(ReadStockMoves(t.db(), Sales, 6), QList<StockMove>{move(1, 100, 9)});
    QCOMPARE(ReadStockMoves(t.db(), Purchase, 5), QList<StockMove>{in});

    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {}));
    QVERIFY(ReadStockMoves(t.db(), Sales, 5).isEmpty());
    MT_TRY(DeleteStockMoves(t.db(), Purchase, 5));
    QVERIFY(ReadStockMoves(t.db(), Purchase, 5).isEmpty());
    QCOMPARE(countRows(t.db()), qint64(1));
}

void tst_StockJournal::rowsKeepEveryValue()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    StockMove a = move(8999, 2147483647, 0.0001, QDate(2024, 2, 29));
    a.WillDate = QDate(2024, 2, 1);
    a.NumberL = 12345.6789;
    a.OutInFlag = false;
    a.CardNo = 0;
    a.Pros.clear();
    // Two rows alike in every column are both kept.
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 1, {a, move(1, 5, 1), move(1, 5, 1)}));
    QCOMPARE(ReadStockMoves(t.db(), Sales, 1), (QList<StockMove>{a, move(1, 5, 1), move(1, 5, 1)}));
}

// One writer over many slips, as the journal rebuild uses it: the kind, the dates and the process
// text change from slip to slip and back, and each row keeps its own.
void tst_StockJournal::oneWriterForManySlips()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QList<StockMove> first{move(1, 100, 2, QDate(2024, 4, 1)), move(2, 101, 3, QDate(2024, 4, 1))};
    StockMove undated = move(1, 100, 1, QDate());
    undated.Pros.clear();
    QList<StockMove> second{move(1, 100, 1, QDate(2024, 4, 2)), undated, move(3, 102, 4, QDate(2024, 4, 2))};
    StockMove in = move(1, 100, 0, QDate(2024, 4, 1));
    in.NumberL = 40;
    in.Pros = QStringLiteral("入荷");
    {
        DbTransaction tx(t.db());
        StockMoveWriter writer(t.db());
        writer.add(Sales, 1, first);
        writer.add(Purchase, 1, in);
        writer.add(Sales, 2, second);
        MT_TRY(writer.finish());
        tx.commit();
    }
    QCOMPARE(ReadStockMoves(t.db(), Sales, 1), first);
    QCOMPARE(ReadStockMoves(t.db(), Purchase, 1), QList<StockMove>{in});
    QCOMPARE(ReadStockMoves(t.db(), Sales, 2), second);
}

// Inside a save's transaction the rows come and go with the save.
void tst_StockJournal::replaceWithinTheCallersTransaction()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 3, {move(1, 100, 2)}));
    {
        DbTransaction save(t.db());
        MT_TRY(ReplaceStockMoves(t.db(), Sales, 3, {move(1, 200, 4), move(2, 201, 5)}));
        QCOMPARE(ReadStockMoves(t.db(), Sales, 3).size(), 2);
        // the save fails afterwards: its guard rolls back
    }
    QCOMPARE(ReadStockMoves(t.db(), Sales, 3), QList<StockMove>{move(1, 100, 2)});
}

// A row the journal cannot hold is refused before anything is written: the slip keeps its rows.
void tst_StockJournal::refusedRowChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 4, {move(1, 100, 2)}));
    StockMove bad = move(2, 101, 1);
    bad.Pros = QStringLiteral("売上売上売"); // 10 bytes in 6
    try {
        ReplaceStockMoves(t.db(), Sales, 4, {move(1, 100, 7), bad});
        QFAIL("a text too long for its column was written");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::TooLong);
    }
    QCOMPARE(ReadStockMoves(t.db(), Sales, 4), QList<StockMove>{move(1, 100, 2)});
}

// Saves share a customer's lock; a closing holds it alone, and a lock refused on one partner holds
// none of the others.
void tst_StockJournal::partnerLockIsRefusedToAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    auto other = t.connect();
    {
        PartnerLock closing(t.db(), PartnerSide::Customer, {7, 3, 7, 0}, PartnerLockMode::Sole);
        QVERIFY(closing.acquired());
        PartnerLock save(*other, PartnerSide::Customer, {5, 3}, PartnerLockMode::Shared);
        QVERIFY(!save.acquired());
        // Customer 5 is not kept by the refused lock.
        PartnerLock five(t.db(), PartnerSide::Customer, {5}, PartnerLockMode::Sole);
        QVERIFY(five.acquired());
        PartnerLock supplier(*other, PartnerSide::Supplier, {3}, PartnerLockMode::Sole);
        QVERIFY(supplier.acquired());
    }
    {
        PartnerLock save(t.db(), PartnerSide::Customer, {3, 5}, PartnerLockMode::Shared);
        PartnerLock otherSave(*other, PartnerSide::Customer, {3}, PartnerLockMode::Shared);
        QVERIFY(save.acquired());
        QVERIFY(otherSave.acquired());
        auto third = t.connect();
        PartnerLock closing(*third, PartnerSide::Customer, {3}, PartnerLockMode::Sole);
        QVERIFY(!closing.acquired());
    }
    PartnerLock again(*other, PartnerSide::Customer, {3, 5, 7}, PartnerLockMode::Sole);
    QVERIFY(again.acquired());
}

QTEST_GUILESS_MAIN(tst_StockJournal)
#include "tst_stockjournal.moc"
