#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

class Db;

// The stock movement journal `Stockfoods`: one row per food and slip line. Each slip that moves
// stock (purchase, sales, in/out and stock-take slips) keeps its rows under its movement kind
// (`Card`) and its header's ID (`CardID`), and writes them only through here. The stock of a food
// is the sum of NumberL - NumberR over its rows with OutInFlag set.

// `TStockMoveKind`, the text of `Stockfoods.Card`.
namespace StockMoveKind {
inline constexpr char16_t CarryForward[] = u"1";
inline constexpr char16_t Purchase[] = u"2";
inline constexpr char16_t Sales[] = u"3";
inline constexpr char16_t InOut[] = u"4";
inline constexpr char16_t StockTake[] = u"5";
} // namespace StockMoveKind

struct StockMove {
    int ItemNo = 0;         // the slip line
    int FoodsID = 0;
    double NumberL = 0;     // in
    double NumberR = 0;     // out
    bool OutInFlag = true;  // counts as stock
    QDate WillDate;         // planned date
    QDate DueDate;          // effective date
    QString Pros;           // state text of the source slip
    qint64 CardNo = 0;      // the slip's number
    bool operator==(const StockMove &) const = default;
};

// Replaces the rows of one slip (kind card, slip cardId) by moves: afterwards they hold, read in the
// order they were written, what removing them all and adding the moves would leave, but only the
// rows that differ are written (the stored rows compared with the moves position by position, the
// differing ones updated in place, those beyond the moves removed, the moves beyond them added).
// Runs in one transaction, or within the caller's. Raises DbError; nothing changes then.
void ReplaceStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves);
// The same for a slip whose header was first stored in the caller's transaction, so that it has
// no rows yet: nothing to remove, only inserts.
void AddStockMoves(Db &db, QStringView card, qint64 cardId, const QList<StockMove> &moves);
// Removes every row of one slip.
void DeleteStockMoves(Db &db, QStringView card, qint64 cardId);

// Writes the rows of many slips at once (the journal rebuild): each row under the same column
// rules as the calls above, through one bulk insert. Runs inside the caller's transaction; nothing
// else may use the connection between the first add() and finish(). Raises DbError.
class StockMoveWriter {
public:
    explicit StockMoveWriter(Db &db);
    ~StockMoveWriter();
    StockMoveWriter(const StockMoveWriter &) = delete;
    StockMoveWriter &operator=(const StockMoveWriter &) = delete;

    void add(QStringView card, qint64 cardId, const QList<StockMove> &moves);
    void add(QStringView card, qint64 cardId, const StockMove &move);
    // Sends what is buffered; raises DbError when the engine refused a row.
    void finish();
    qint64 rowCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The rows of one slip in the order they were written.
QList<StockMove> ReadStockMoves(Db &db, QStringView card, qint64 cardId);
