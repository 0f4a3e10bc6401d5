#pragma once

#include "costing/CostLedgerUpdate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Db;

// The cost-ledger update against the database: one transaction that first locks FoodsPri, CostMast
// and CostDetl against other writers, reads the three tables once, runs the steps in memory, writes
// the rows that changed and commits; any failure rolls all of it back.

// How one run goes.
struct CostLedgerRun {
    QDateTime now;            // the program's clock at the start of the run
    QString logFolder;        // where "原価台帳更新ログ.log" is written (the user's documents)
    int lockTimeoutMs = 10000; // how long to wait for other writers to finish
    CostLedgerProgress progress;
};

// The message when another seat holds the tables longer than the run waits.
inline constexpr char16_t CostLedgerBusyText[] = u"他のユーザーが編集中で更新できませんでした。";

// Every row the update reads, in key order, and the company's switches.
CostLedgerData ReadCostLedgerData(Db &db);

// Runs the update. True when it was committed. A failure after the start is rolled back and shown
// (ShowMessage): CostLedgerBusyText (warning) when another seat held the tables, else the failure's
// own text (error); its text closes the log unless the log names it already. The log file is
// written at the end of every run that started, also a failed one; `log` (when given) receives its
// lines. A transaction that cannot be begun at all raises DbError, and no log is written.
bool UpdateCostLedger(Db &db, const CostLedgerOptions &options, const CostLedgerRun &run, QStringList *log = nullptr);
