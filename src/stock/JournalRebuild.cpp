#include "stock/JournalRebuild.h"

#include "common/Messages.h"
#include "common/RecipeUnfold.h"
#include "common/Rounding.h"
#include "data/BackupFile.h"
#include "data/BackupService.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "data/SqliteWorkSettings.h"
#include "data/TableLock.h"
#include "ledger/StockJournal.h"
#include "purchasing/PurchaseSlipService.h"
#include "sales/SalesSlip.h"
#include "stock/StockTake.h"

#include <QDir>

namespace {

using namespace JournalRebuildText;

// Every table a slip save writes, and the journal: held for the whole rebuild.
const QStringList HeldTables{QStringLiteral("SaleMast"), QStringLiteral("SaleDetl"), QStringLiteral("SireMast"),
                             QStringLiteral("SireDetl"), QStringLiteral("ShipMast"), QStringLiteral("ShipDetl"),
                             QStringLiteral("AdjuMast"), QStringLiteral("AdjuDetl"), QStringLiteral("Stockfoods"),
                             QStringLiteral("FoundInfo")};

// Slip lines with an ItemNo from 9000 on are the slips' tax lines.
constexpr int TaxLineFrom = 9000;
// How many sales lines pass between two progress reports (and checks for a cancel).
constexpr int ReportEvery = 200;

void done(const JournalRebuildHooks &hooks)
{
    if (hooks.finished)
        hooks.finished();
}

void say(const JournalRebuildHooks &hooks, const char16_t *text)
{
    if (hooks.step)
        hooks.step(QString::fromUtf16(text));
}

// The slips of one kind as read, header and lines, before any row is written: the connection
// takes no other statement while the journal's rows stream in.
template <typename Head, typename Line> struct Slip {
    Head head;
    QList<Line> lines;
};

void salesRows(Db &db, const JournalRebuildHooks &hooks)
{
    const RecipeGraph recipes = LoadRecipeGraph(db);
    std::vector<Slip<SaleMastRow, SaleDetlRow>> slips;
    int total = 0;
    {
        DbQuery q(db, QStringLiteral("SELECT M.ID, M.SalesNo, M.SalesDate, D.ItemNo, D.CostNo, D.Number "
                                     "FROM SaleMast M JOIN SaleDetl D ON D.ID = M.ID WHERE D.ItemNo < ? "
                                     "ORDER BY M.ID, D.ItemNo"));
        q.bind(0, TaxLineFrom).exec();
        while (q.next()) {
            const qint64 id = q.int64(0);
            if (slips.empty() || slips.back().head.ID != id) {
                slips.emplace_back();
                SaleMastRow &head = slips.back().head;
                head.ID = id;
                head.SalesNo = q.int64(1);
                head.SalesDate = q.date(2);
            }
            SaleDetlRow l;
            l.ItemNo = q.integer(3);
            l.CostNo = q.integer(4);
            l.Number = q.real(5);
            slips.back().lines << l;
            ++total;
        }
    }
    if (hooks.salesPhase)
        hooks.salesPhase(true);
    const QString card = QString::fromUtf16(StockMoveKind::Sales);
    StockMoveWriter writer(db);
    int done = 0;
    int reported = 0;
    for (const auto &slip : slips) {
        writer.add(card, slip.head.ID, SalesMovesOf(recipes, slip.head, slip.lines));
        done += int(slip.lines.size());
        if (done - reported >= ReportEvery) {
            reported = done;
            if (hooks.progress)
                hooks.progress(done, total);
            if (hooks.aborted && hooks.aborted())
                throw JournalRebuildCancelled();
        }
    }
    if (hooks.progress)
        hooks.progress(done, total);
    if (hooks.aborted && hooks.aborted())
        throw JournalRebuildCancelled();
    if (hooks.salesPhase)
        hooks.salesPhase(false);
    writer.finish();
}

void purchaseRows(Db &db)
{
    std::vector<Slip<SireMastRow, SireDetlRow>> slips;
    {
        DbQuery q(db, QStringLiteral("SELECT M.ID, M.SiireNo, M.HachuDate, M.SiireDate, M.Card, D.ItemNo, D.FoodsID, "
                                     "D.Number, D.Kenpin, F.Number, D.Price, D.JunPrice "
                                     "FROM SireMast M JOIN SireDetl D ON D.ID = M.ID "
                                     "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID "
                                     "WHERE D.ItemNo < ? ORDER BY M.ID, D.ItemNo"));
        q.bind(0, TaxLineFrom).exec();
        while (q.next()) {
            const qint64 id = q.int64(0);
            if (slips.empty() || slips.back().head.ID != id) {
                slips.emplace_back();
                SireMastRow &head = slips.back().head;
                head.ID = id;
                head.SiireNo = q.int64(1);
                head.HachuDate = q.date(2);
                head.SiireDate = q.date(3);
                head.Card = q.text(4);
            }
            SireDetlRow l;
            l.ItemNo = q.integer(5);
            l.FoodsID = q.integer(6);
            l.Number = q.real(7);
            l.Kenpin = q.boolean(8);
            l.Contents = q.real(9);
            l.Price = q.money(10);
            l.JunPrice = q.money(11);
            slips.back().lines << l;
        }
    }
    const QString card = QString::fromUtf16(StockMoveKind::Purchase);
    StockMoveWriter writer(db);
    for (const auto &slip : slips)
        writer.add(card, slip.head.ID, PurchaseMovesOf(slip.head, slip.lines));
    writer.finish();
}

struct CardRow {
    qint64 cardId;
    StockMove move;
};

void writeRows(Db &db, const char16_t *card, const std::vector<CardRow> &rows)
{
    StockMoveWriter writer(db);
    for (const CardRow &r : rows)
        writer.add(card, r.cardId, r.move);
    writer.finish();
}

// In/out lines: a row for every line, in and out each contents x quantity rounded up.
void inOutRows(Db &db)
{
    std::vector<CardRow> rows;
    {
        DbQuery q(db, QStringLiteral("SELECT M.ID, M.ShipNo, M.ShipDate, D.ItemNo, D.FoodsID, D.Arrival, D.Shipment, "
                                     "F.Number "
                                     "FROM ShipMast M JOIN ShipDetl D ON D.ID = M.ID "
                                     "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID ORDER BY M.ID, D.ItemNo"));
        q.exec();
        while (q.next()) {
            const double contents = q.real(7);
            StockMove m;
            m.ItemNo = q.integer(3);
            m.FoodsID = q.integer(4);
            m.NumberL = RoundUpTo(4, contents * q.real(5));
            m.NumberR = RoundUpTo(4, contents * q.real(6));
            m.OutInFlag = true;
            m.WillDate = m.DueDate = q.date(2);
            m.CardNo = q.int64(1);
            rows.push_back({q.int64(0), m});
        }
    }
    writeRows(db, StockMoveKind::InOut, rows);
}

// Stock-take lines with a difference: the row the save posts (StockTakeMoveOf), with the contents
// the register gives the food now. A stock-take that a data clear kept (dated up to the cleared
// date) has none: the carried stock holds its movements.
void stockTakeRows(Db &db)
{
    std::vector<CardRow> rows;
    {
        const QDate cleared = LoadDelDate(db);
        DbQuery q(db, QStringLiteral("SELECT M.ID, M.CardNo, M.AdjuDate, D.ItemNo, D.FoodsID, D.Difference, F.Number "
                                     "FROM AdjuMast M JOIN AdjuDetl D ON D.ID = M.ID "
                                     "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID "
                                     "WHERE D.Difference <> 0%1 ORDER BY M.ID, D.ItemNo")
                          .arg(cleared.isValid() ? QStringLiteral(" AND M.AdjuDate > ?") : QString()));
        if (cleared.isValid())
            q.bind(0, cleared);
        q.exec();
        while (q.next()) {
            if (const std::optional<StockMove> m =
                    StockTakeMoveOf(q.integer(3), q.integer(4), q.real(5), q.real(6), q.date(2), q.int64(1)))
                rows.push_back({q.int64(0), *m});
        }
    }
    writeRows(db, StockMoveKind::StockTake, rows);
}

// SQLite: the journal's indexes are dropped before its rows are written anew and made again
// afterwards, in the same transaction: two million rows go in faster, and the indexes are built
// once from the finished table. Readers on other connections keep seeing the journal as it was
// until the commit. On PostgreSQL dropping an index would keep every other seat from even reading
// the journal meanwhile, so the rows go into the indexed table there.
void dropJournalIndexes(Db &db)
{
    if (!db.isSqlite())
        return;
    const TableDef &table = *FindTable(QStringLiteral("Stockfoods"));
    for (const IndexDef &index : table.indexes)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + SqlIndexName(table, index));
}

void createJournalIndexes(Db &db)
{
    if (!db.isSqlite())
        return;
    for (const QString &sql : GetCreateTableSql(db.engine(), *FindTable(QStringLiteral("Stockfoods"))))
        if (sql.contains(QStringLiteral(" INDEX ")))
            db.exec(sql);
}

// Empties the journal but for its carry-forward rows, which stay as they are, record numbers too:
// they are read, the table is emptied at once (far faster than deleting row by row), and they are
// written back.
void emptyAllButCarryForward(Db &db)
{
    const QStringList columns{QStringLiteral("RecordID"), QStringLiteral("Card"),     QStringLiteral("CardID"),
                              QStringLiteral("ItemNo"),   QStringLiteral("FoodsID"),  QStringLiteral("NumberL"),
                              QStringLiteral("NumberR"),  QStringLiteral("OutInFlag"), QStringLiteral("WillDate"),
                              QStringLiteral("DueDate"),  QStringLiteral("Pros"),     QStringLiteral("CardNo")};
    QList<QVariantList> kept;
    {
        DbQuery q(db, QStringLiteral("SELECT %1 FROM Stockfoods WHERE Card = ? ORDER BY RecordID")
                          .arg(columns.join(QStringLiteral(", "))));
        q.bind(0, QString::fromUtf16(StockMoveKind::CarryForward)).exec();
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < columns.size(); ++c)
                row << q.value(c);
            kept << row;
        }
    }
    db.exec(QStringLiteral("DELETE FROM Stockfoods"));
    if (kept.isEmpty())
        return;
    DbBulkInsert insert(db, QStringLiteral("Stockfoods"), columns);
    for (const QVariantList &row : kept)
        insert.add(row);
    insert.finish();
}

} // namespace

void RebuildStockJournal(Db &db, const QDate &today, const JournalRebuildHooks &hooks, int lockTimeoutMs)
{
    // SQLite: a page cache large enough for the journal and its indexes, so that two million rows
    // do not go out to the write-ahead log page by page before the commit, and the sorts that make
    // the indexes again in memory.
    SqliteWorkSettings settings(db, true, 524288);
    std::optional<DbTransaction> tx;
    BeginLocked(db, tx, HeldTables, lockTimeoutMs);
    say(hooks, StepDelete);
    dropJournalIndexes(db);
    emptyAllButCarryForward(db);
    say(hooks, StepCarry);

    say(hooks, StepSales);
    salesRows(db, hooks);
    if (hooks.progress)
        hooks.progress(0, 0);
    say(hooks, StepPurchase);
    purchaseRows(db);
    say(hooks, StepInOut);
    inOutRows(db);
    say(hooks, StepTake);
    stockTakeRows(db);
    createJournalIndexes(db);

    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET HistDate = ?")).bind(0, today).exec();
    tx->commit();
}

void ClearStockJournal(Db &db, int lockTimeoutMs)
{
    std::optional<DbTransaction> tx;
    BeginLocked(db, tx, HeldTables, lockTimeoutMs);
    db.exec(QStringLiteral("DELETE FROM Stockfoods"));
    tx->commit();
}

QString JournalBackupFileName(Db &db)
{
    if (db.isSqlite())
        return QDir(db.folder()).filePath(QString::fromUtf16(BackupFile));
    return QDir(SafetyBackupDir()).filePath(db.pgParams().database + QStringLiteral("_") + QString::fromUtf16(BackupFile));
}

bool AskJournalRebuild(Db &db)
{
    const FoundInfoRow company = ReadFoundInfo(db);
    if (!company.StockFlg &&
        ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QString::fromUtf16(StockOff)) != MsgAnswer::Yes)
        return false;
    if (company.HistDate.isValid() &&
        ShowMessage(MsgKind::Warning, MsgButtons::YesNo,
                    company.HistDate.toString(QStringLiteral("yyyy/MM/dd")) + QString::fromUtf16(AlreadyDone)) !=
            MsgAnswer::Yes)
        return false;
    return true;
}

JournalRunResult RunJournalRebuild(Db &db, const QDate &today, const JournalRebuildHooks &hooks, int lockTimeoutMs)
{
    bool stockKeeping = false;
    try {
        stockKeeping = ReadFoundInfo(db).StockFlg;
        say(hooks, StepBackup);
        WriteBackupFile(db, JournalBackupFileName(db), QString::fromUtf16(BackupDescription), {QStringLiteral("Stockfoods")});
    } catch (const std::exception &e) {
        done(hooks);
        ReportDbError(e);
        ShowWarning(QString::fromUtf16(BackupFailed));
        return JournalRunResult::BackupFailed;
    }
    if (hooks.step)
        hooks.step(QString());
    if (!stockKeeping) {
        try {
            ClearStockJournal(db, lockTimeoutMs);
        } catch (const std::exception &e) {
            done(hooks);
            ReportDbError(e);
            ShowWarning(QString::fromUtf16(ClearFailed));
            return JournalRunResult::ClearFailed;
        }
        done(hooks);
        ShowWarning(QString::fromUtf16(Cleared));
        return JournalRunResult::Cleared;
    }
    try {
        RebuildStockJournal(db, today, hooks, lockTimeoutMs);
    } catch (const JournalRebuildCancelled &) {
        if (hooks.salesPhase)
            hooks.salesPhase(false);
        done(hooks);
        ShowWarning(QString::fromUtf16(Cancelled));
        return JournalRunResult::Cancelled;
    } catch (const std::exception &e) {
        if (hooks.salesPhase)
            hooks.salesPhase(false);
        done(hooks);
        ReportDbError(e);
        ShowWarning(QString::fromUtf16(RebuildFailed));
        return JournalRunResult::Failed;
    }
    done(hooks);
    ShowInformation(QString::fromUtf16(Rebuilt));
    return JournalRunResult::Rebuilt;
}
