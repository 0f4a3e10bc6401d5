#pragma once

#include "data/Db.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

// Verifying, repairing and optimising the 43 tables of schema 2.1, one table after another, on a
// connection of its own (the caller closes the program's shared connection first and opens it
// again afterwards).
//
// SQLite: a table is verified by PRAGMA integrity_check(<table>). A damaged one is first mended by
// REINDEX; before the first repair the whole file is copied aside (its name is reported). What
// REINDEX cannot mend is mended by copying every readable row of every table into a fresh file,
// checking it, and putting it in place of the damaged file while no connection is open; the
// damaged file stays beside it under a dated name, and the rows that could not be read are
// reported per table. The checks of single tables leave out the file's own structure (the list of
// free pages, pages of no table) and the tables beside the required ones: one quick check of the
// whole file follows, damage found there is listed under its table, or without a table name when it
// lies in none, and mended by the same rebuild. Optimising is VACUUM and PRAGMA optimize. A step that another connection's
// lock holds up beyond the target's wait counts as "使用中".
//
// PostgreSQL: a table is verified by reading all its rows and, where the amcheck extension is
// installed and usable, by checking its B-tree indexes; repaired by REINDEX TABLE; optimised by
// VACUUM (ANALYZE) outside a transaction. A lock not granted within the wait is "使用中"; a missing
// privilege stops the task with "この操作を実行する権限がありません。".

inline constexpr char16_t RepairReportHeader[] = u"◆修復◆";
inline constexpr char16_t OptimizeReportHeader[] = u"◆最適化◆";

// One row of the report: the table's Japanese description, its name and the result word.
struct RepairRow {
    QString description;
    QString table;
    QString word;
    friend bool operator==(const RepairRow &, const RepairRow &) = default;
};

// Where the work runs.
struct RepairTarget {
    DbEngine engine = DbEngine::SQLite;
    QString file;        // SQLite: the database file
    PgConnectParams pg;  // PostgreSQL
    // How long one step waits for another connection's lock before the table counts as in use.
    int waitMs = 1000;

    static RepairTarget of(const Db &db);
    std::unique_ptr<Db> open() const;
};

// What the window shows while the work runs; every member may be left empty.
struct RepairEvents {
    // Before each required table: its 1-based place among them and its description.
    std::function<void(int position, int count, const QString &description)> table;
    std::function<void(int percent)> gauge;
    // Lets pending window events run; called between tables and while long statements run.
    std::function<void()> poll;
};

// "売上明細  3/ 42": the progress label of a table.
QString RepairProgressText(const QString &description, int position, int count);

struct RepairOutcome {
    QList<RepairRow> rows;
    int checked = 0;  // tables whose verification ran (damaged ones included)
    int expected = 0; // tables to verify: the required ones but an added table the database has not got yet
    int damaged = 0;  // tables whose verification failed
    int repaired = 0; // damaged tables mended
    int inUse = 0;    // tables another connection held
    bool noRights = false;      // the task stopped: the user may not do this
    std::exception_ptr error;   // the task stopped on this failure (to be shown)
    QString savedCopy;          // SQLite: the copy of the file taken before the first repair
    QString damagedFile;        // SQLite: the damaged file kept beside the rebuilt one
    QStringList lostRows;       // one text per table that lost rows in a rebuild

    // "異常", "--", "エラー" or "正常".
    QString verdict() const;
};

struct OptimizeOutcome {
    QList<RepairRow> rows;
    int done = 0;     // entries handled without an error that stops the task (a missing table too)
    int failed = 0;   // tables in use, or the failure that stopped the task
    bool noRights = false;
    std::exception_ptr error;

    // "--", "未完了" or "完了".
    QString verdict() const;
};

RepairOutcome VerifyAndRepairTables(const RepairTarget &target, const RepairEvents &events = {});
OptimizeOutcome OptimizeTables(const RepairTarget &target, const RepairEvents &events = {});
