#include "ledger/StockJournal.h"

#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/Schema.h"
#include "data/DbTransaction.h"

namespace {

void insertMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    if (moves.isEmpty())
        return;
    const QString table = QStringLiteral("Stockfoods");
    const QString cardText = card.toString();
    CheckColumnText(table, QStringLiteral("Card"), cardText);
    for (const StockMove &m : moves)
        CheckColumnText(table, QStringLiteral("Pros"), m.Pros);
    DbBulkInsert insert(db, table,
                        {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                         QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                         QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("Pros"),
                         QStringLiteral("OutInFlag"), QStringLiteral("CardNo")});
    for (const StockMove &m : moves)
        insert.addRow(cardText, cardId, m.ItemNo, m.WillDate, m.DueDate, m.FoodsID, m.NumberL, m.NumberR, m.Pros,
                      m.OutInFlag, m.CardNo);
    insert.finish();
}

void deleteMoves(Db &db, QStringView card, qint64 cardId)
{
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card = ? AND CardID = ?"))
        .bind(0, card.toString())
        .bind(1, cardId)
        .exec();
}

} // namespace

void ReplaceStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    DbTransaction tx(db);
    deleteMoves(db, card, cardId);
    insertMoves(db, card, cardId, moves);
    tx.commit();
}

void AddStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    DbTransaction tx(db);
    insertMoves(db, card, cardId, moves);
    tx.commit();
}

void DeleteStockMoves(Db &db, QStringView card, qint64 cardId)
{
    DbTransaction tx(db);
    deleteMoves(db, card, cardId);
    tx.commit();
}

QList<StockMove> ReadStockMoves(Db &db, QStringView card, qint64 cardId)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, DueDate, Pros, CardNo "
                                 "FROM Stockfoods WHERE Card = ? AND CardID = ? ORDER BY RecordID"));
    q.bind(0, card.toString()).bind(1, cardId).exec();
    QList<StockMove> out;
    while (q.next()) {
        StockMove m;
        m.ItemNo = q.integer(0);
        m.FoodsID = q.integer(1);
        m.NumberL = q.real(2);
        m.NumberR = q.real(3);
        m.OutInFlag = q.boolean(4);
        m.WillDate = q.date(5);
        m.DueDate = q.date(6);
        m.Pros = q.text(7);
        m.CardNo = q.int64(8);
        out << m;
    }
    return out;
}
