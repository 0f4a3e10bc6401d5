// The stock journal writer and the partner locks, on the real tables of both engines.
#include "RowWrites.h"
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

// Every stored column but RecordID and CardID of one slip's rows, in RecordID order.
QStringList slipRows(Db &db, const QString &card, qint64 cardId)
{
    return StoredRows(db, QStringLiteral("SELECT Card, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, Pros, OutInFlag, "
                                         "CardNo FROM Stockfoods WHERE Card = ? AND CardID = ? ORDER BY RecordID"),
                      {card, cardId});
}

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
    void storedRowsOfAnyRecordIdGo();
    void replaceWritesOnlyWhatChanged_data();
    void replaceWritesOnlyWhatChanged();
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

// A slip's rows go whatever RecordID they were stored under: 0 and below too (a row carried from
// elsewhere with its number), where the first of the surplus rows is found by its RecordID.
void tst_StockJournal::storedRowsOfAnyRecordIdGo()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {move(1, 100, 2), move(2, 101, 3), move(3, 102, 4)}));
    // Their RecordIDs made -2, -1 and 0, in the same order.
    DbQuery(t.db(), QStringLiteral("UPDATE Stockfoods SET RecordID = RecordID - (SELECT MAX(RecordID) FROM Stockfoods)")).exec();
    DbQuery ids(t.db(), QStringLiteral("SELECT MIN(RecordID), MAX(RecordID) FROM Stockfoods"));
    QVERIFY(ids.first());
    QCOMPARE(ids.int64(0), qint64(-2));
    QCOMPARE(ids.int64(1), qint64(0));

    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {move(1, 100, 2), move(2, 101, 3)}));
    QCOMPARE(ReadStockMoves(t.db(), Sales, 5), (QList<StockMove>{move(1, 100, 2), move(2, 101, 3)}));
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, {}));
    QCOMPARE(countRows(t.db()), qint64(0));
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

void tst_StockJournal::replaceWritesOnlyWhatChanged_data()
{
    QTest::addColumn<QList<StockMove>>("before");
    QTest::addColumn<QList<StockMove>>("after");
    QTest::addColumn<QString>("written"); // rows inserted, updated, deleted
    const StockMove a = move(1, 100, 2), b = move(2, 101, 3), c = move(3, 102, 4.25), d = move(4, 103, 1);
    StockMove bChanged = b;
    bChanged.NumberR = 3.5;
    StockMove cIn = c;
    cIn.NumberL = 4.25;
    cIn.NumberR = 0;
    StockMove cNotCounted = c;
    cNotCounted.OutInFlag = false;
    StockMove cProcess = c;
    cProcess.Pros = QStringLiteral("入荷");
    StockMove cUndated = c;
    cUndated.WillDate = QDate();
    StockMove cNumbered = c;
    cNumbered.CardNo = 78;
    const auto renumbered = [](StockMove m, int itemNo) {
        m.ItemNo = itemNo;
        return m;
    };
    StockMove cEffective = c;
    cEffective.DueDate = QDate(2024, 4, 11);
    const auto redated = [](StockMove m) {
        m.DueDate = m.WillDate = QDate(2024, 4, 12);
        return m;
    };
    const QList<StockMove> abc{a, b, c};
    QTest::newRow("no change") << abc << abc << "0 0 0";
    QTest::newRow("one quantity") << abc << QList<StockMove>{a, bChanged, c} << "0 1 0";
    QTest::newRow("out becomes in") << abc << QList<StockMove>{a, b, cIn} << "0 1 0";
    QTest::newRow("stock flag") << abc << QList<StockMove>{a, b, cNotCounted} << "0 1 0";
    QTest::newRow("process text") << abc << QList<StockMove>{a, b, cProcess} << "0 1 0";
    QTest::newRow("effective date") << abc << QList<StockMove>{a, b, cEffective} << "0 1 0";
    QTest::newRow("planned date gone") << abc << QList<StockMove>{a, b, cUndated} << "0 1 0";
    QTest::newRow("slip number") << abc << QList<StockMove>{a, b, cNumbered} << "0 1 0";
    QTest::newRow("fewer rows") << abc << QList<StockMove>{a, b} << "0 0 1";
    QTest::newRow("more rows") << abc << QList<StockMove>{a, b, c, d} << "1 0 0";
    QTest::newRow("first row removed") << abc << QList<StockMove>{renumbered(b, 1), renumbered(c, 2)} << "0 2 1";
    QTest::newRow("order changed") << abc << QList<StockMove>{renumbered(c, 1), renumbered(a, 2), renumbered(b, 3)}
                                   << "0 3 0";
    QTest::newRow("slip redated") << abc << QList<StockMove>{redated(a), redated(b), redated(c)} << "0 3 0";
    QTest::newRow("all removed") << abc << QList<StockMove>{} << "0 0 3";
    QTest::newRow("none before") << QList<StockMove>{} << abc << "3 0 0";
    QTest::newRow("two alike, one goes") << QList<StockMove>{a, a, b} << QList<StockMove>{a, b} << "0 1 1";
}

// A slip saved again writes only the rows that differ from those stored, and its rows then hold in
// every column and in their order what removing the old rows and adding the new ones gives; the
// other slips keep theirs.
void tst_StockJournal::replaceWritesOnlyWhatChanged()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<StockMove>, before);
    QFETCH(QList<StockMove>, after);
    QFETCH(QString, written);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(AddStockMoves(t.db(), Sales, 4, {move(1, 100, 9)}));
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, before));
    MT_TRY(AddStockMoves(t.db(), Sales, 6, {move(1, 100, 8)}));
    // The same rows written afresh, as slip 7.
    MT_TRY(AddStockMoves(t.db(), Sales, 7, after));
    const QStringList others = slipRows(t.db(), Sales, 4) + slipRows(t.db(), Sales, 6);
    RowWrites writes(t.db(), {QStringLiteral("Stockfoods")});
    MT_TRY(ReplaceStockMoves(t.db(), Sales, 5, after));
    QCOMPARE(writes.counts(QStringLiteral("Stockfoods")), written);
    QCOMPARE(slipRows(t.db(), Sales, 5), slipRows(t.db(), Sales, 7));
    QCOMPARE(ReadStockMoves(t.db(), Sales, 5), after);
    QCOMPARE(slipRows(t.db(), Sales, 4) + slipRows(t.db(), Sales, 6), others);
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
