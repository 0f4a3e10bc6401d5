#include "ledger/StockJournal.h"

#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbRowUpdate.h"
#include "data/KeyList.h"
#include "data/ListStatement.h"
#include "data/Record.h"
#include "data/Schema.h"
#include "data/SqliteBind.h"
#include "data/DbTransaction.h"

#include <algorithm>
#include <optional>
#include <type_traits>

namespace {

const QStringList &journalColumns()
{
    static const QStringList columns{QStringLiteral("Card"),     QStringLiteral("CardID"),  QStringLiteral("ItemNo"),
                                     QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                                     QStringLiteral("NumberL"),  QStringLiteral("NumberR"), QStringLiteral("Pros"),
                                     QStringLiteral("OutInFlag"), QStringLiteral("CardNo")};
    return columns;
}

// Journal rows as their columns store them: each value under its column's write rules (texts within
// their bytes, integers within their range), as every write of a row does. The values that repeat
// from row to row (the kind, the dates, the process text) are checked once and kept while they
// stay the same.
class JournalRows {
public:
    JournalRows() : m_table(*FindTable(QStringLiteral("Stockfoods")))
    {
        for (const QString &c : journalColumns()) {
            m_defs << m_table.column(c);
            m_keys << m_table.primaryKey.contains(c, Qt::CaseInsensitive);
        }
    }
    QVariantList row(QStringView card, qint64 cardId, const StockMove &m)
    {
        return {kept(m_card, 0, card),
                param(1, cardId),
                param(2, m.ItemNo),
                kept(m_will, 3, m.WillDate),
                kept(m_due, 4, m.DueDate),
                param(5, m.FoodsID),
                param(6, m.NumberL),
                param(7, m.NumberR),
                kept(m_pros, 8, m.Pros),
                param(9, m.OutInFlag),
                param(10, m.CardNo)};
    }

private:
    template <typename T> struct Kept {
        T value;
        QVariant param;
    };
    template <typename T, typename V> const QVariant &kept(Kept<T> &k, int column, const V &value)
    {
        if (!k.param.isValid() || k.value != value) {
            if constexpr (std::is_same_v<V, QStringView>)
                k.value = value.toString();
            else
                k.value = value;
            k.param = param(column, QVariant(k.value));
        }
        return k.param;
    }
    QVariant param(int column, const QVariant &value) const { return ColumnParam(m_table, *m_defs[column], m_keys[column], value); }
    const TableDef &m_table;
    QList<const ColumnDef *> m_defs;
    QList<bool> m_keys; // whether each column is part of the primary key
    Kept<QString> m_card, m_pros;
    Kept<QDate> m_will, m_due;
};

// The journal's rows come in many at a time: they go through the bulk insert, every row checked
// before anything is sent.
void insertRows(Db &db, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    const TableDef &table = *FindTable(QStringLiteral("Stockfoods"));
    // A slip's few rows: one kept insert of them all is one round trip to a server, where COPY
    // takes two.
    constexpr qsizetype FewRows = 100;
    if (db.isPostgres() && rows.size() <= FewRows) {
        const QString row = u'(' + KeyListMarks(journalColumns().size()) + u')';
        QStringList values;
        for (qsizetype i = 0; i < rows.size(); ++i)
            values << row;
        DbQuery q(db, QStringLiteral("INSERT INTO Stockfoods (%1) VALUES %2")
                          .arg(journalColumns().join(QStringLiteral(", ")), values.join(QStringLiteral(", "))), Kept);
        int position = 0;
        for (const QVariantList &r : std::as_const(rows))
            for (const QVariant &v : r)
                q.sqlQuery().bindValue(position++, v);
        q.exec();
        return;
    }
    DbBulkInsert insert(db, table.name, journalColumns());
    for (const QVariantList &row : rows)
        insert.add(row);
    insert.finish();
}

QList<QVariantList> moveRows(QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    JournalRows make;
    QList<QVariantList> rows;
    rows.reserve(moves.size());
    for (const StockMove &m : moves)
        rows << make.row(card, cardId, m);
    return rows;
}

void deleteMoves(Db &db, QStringView card, qint64 cardId)
{
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card = ? AND CardID = ?"), Kept)
        .bind(0, card.toString())
        .bind(1, cardId)
        .exec();
}

// Compares the rows of a slip as stored, in RecordID order, with `rows` (those moveRows makes) by
// position: gives the RecordID of each stored row up to rows.size() with whether it holds the row
// of its position, and the RecordID of the first stored row beyond them, if any.
struct StoredMoves {
    QList<qint64> recordIds;
    QList<bool> same;
    std::optional<qint64> firstSurplus;
};

StoredMoves storedMoves(Db &db, QStringView card, qint64 cardId, const QList<QVariantList> &rows)
{
    ListStatement q(db, QStringLiteral("SELECT RecordID, %1 FROM Stockfoods WHERE Card = ? AND CardID = ? ORDER BY RecordID")
                            .arg(journalColumns().join(QStringLiteral(", "))),
                    {DbValue::param(card.toString()), DbValue::param(cardId)});
    const int columns = int(journalColumns().size());
    StoredMoves out;
    while (q.next()) {
        const qsizetype at = out.recordIds.size();
        if (at >= rows.size()) {
            out.firstSurplus = q.int64(0);
            break;
        }
        out.recordIds << q.int64(0);
        // On SQLite the engine's values are compared as they are, without being made QVariants.
        sqlite3_stmt *st = q.sqliteStatement();
        const QVariantList &row = rows[at];
        int c = 0;
        while (c < columns && (st ? SqliteColumnIsStoredAs(st, c + 1, row[c]) : DbValue::isStoredAs(q.value(c + 1), row[c])))
            ++c;
        out.same << (c == columns);
    }
    return out;
}

} // namespace

// The rows the slip keeps are written in place: the n-th stored row (by RecordID) becomes the n-th
// move where they differ, the stored rows beyond the moves go and the moves beyond the stored rows
// are added after them, so that the slip's rows read in RecordID order are those a delete and a
// fresh insert would have left, and a save that changes a few lines writes only those.
void ReplaceStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    OwnTransaction tx(db);
    // Every row checked before anything is written.
    const QList<QVariantList> rows = moveRows(card, cardId, moves);
    const TableDef &table = *FindTable(QStringLiteral("Stockfoods"));
    const StoredMoves stored = storedMoves(db, card, cardId, rows);
    const qsizetype kept = stored.recordIds.size();
    std::optional<DbRowUpdate> update;
    for (qsizetype i = 0; i < kept; ++i) {
        if (stored.same[i])
            continue;
        if (!update)
            update.emplace(db, table, journalColumns(), QStringList{QStringLiteral("RecordID")});
        update->add(rows[i] + QVariantList{DbValue::param(stored.recordIds[i])});
    }
    if (update)
        update->finish();
    if (stored.firstSurplus)
        DbQuery(db, QStringLiteral("DELETE FROM Stockfoods WHERE Card = ? AND CardID = ? AND RecordID >= ?"), Kept)
            .bind(0, card.toString())
            .bind(1, cardId)
            .bind(2, *stored.firstSurplus)
            .exec();
    insertRows(db, rows.mid(kept));
    tx.commit();
}

void AddStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    OwnTransaction tx(db);
    insertRows(db, moveRows(card, cardId, moves));
    tx.commit();
}

void DeleteStockMoves(Db &db, QStringView card, qint64 cardId)
{
    OwnTransaction tx(db);
    deleteMoves(db, card, cardId);
    tx.commit();
}

struct StockMoveWriter::Impl {
    Impl(Db &db) : insert(db, QStringLiteral("Stockfoods"), journalColumns()) {}
    void add(QStringView card, qint64 cardId, const StockMove &m) { insert.add(rows.row(card, cardId, m)); }
    JournalRows rows;
    DbBulkInsert insert;
};

StockMoveWriter::StockMoveWriter(Db &db) : d(std::make_unique<Impl>(db)) {}

StockMoveWriter::~StockMoveWriter() = default;

void StockMoveWriter::add(QStringView card, qint64 cardId, const QList<StockMove> &moves)
{
    for (const StockMove &m : moves)
        d->add(card, cardId, m);
}

void StockMoveWriter::add(QStringView card, qint64 cardId, const StockMove &move)
{
    d->add(card, cardId, move);
}

void StockMoveWriter::finish()
{
    d->insert.finish();
}

qint64 StockMoveWriter::rowCount() const
{
    return d->insert.rowCount();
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
