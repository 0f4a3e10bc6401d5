#include "ledger/StockJournal.h"

#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/Record.h"
#include "data/Schema.h"
#include "data/DbTransaction.h"

namespace {

// The journal's rows come in many at a time: they go through the bulk insert, each value under its
// column's write rules (texts within their bytes, integers within their range) as every write of a
// row does, checked before anything is sent.
void insertMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    if (moves.isEmpty())
        return;
    const TableDef &table = *FindTable(QStringLiteral("Stockfoods"));
    const QStringList columns{QStringLiteral("Card"),     QStringLiteral("CardID"),  QStringLiteral("ItemNo"),
                              QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                              QStringLiteral("NumberL"),  QStringLiteral("NumberR"), QStringLiteral("Pros"),
                              QStringLiteral("OutInFlag"), QStringLiteral("CardNo")};
    QList<const ColumnDef *> defs;
    for (const QString &c : columns)
        defs << table.column(c);
    QList<QVariantList> rows;
    rows.reserve(moves.size());
    for (const StockMove &m : moves) {
        const QVariantList values{card.toString(),          cardId,    m.ItemNo,
                                  m.WillDate,               m.DueDate, m.FoodsID,
                                  m.NumberL,                m.NumberR, m.Pros,
                                  m.OutInFlag,              m.CardNo};
        QVariantList params;
        params.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            params << ColumnParam(table, *defs[i], values[i]);
        rows << params;
    }
    DbBulkInsert insert(db, table.name, columns);
    for (const QVariantList &row : rows)
        insert.add(row);
    insert.finish();
}

void deleteMoves(Db &db, QStringView card, qint64 cardId)
{
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card = ? AND CardID = ?"), Kept)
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
                                 "FROM Stockfoods WHERE Card = ? AND CardID = ? ORDER BY RecordID"), Kept);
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
