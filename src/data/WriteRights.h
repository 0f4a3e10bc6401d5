#pragma once

class Db;

// Whether this user may change the database, asked of the database itself: on SQLite whether the
// file and its folder can be written (a read-only file, folder or medium refuses), on PostgreSQL
// whether the role holds the privilege. Nothing is changed by asking.
//
// Only a refusal answers false: a database that cannot answer (a lost connection, a closed one)
// raises DbError, so that it is reported as what it is and never taken for a missing right.

// Two kinds of work, one rule each:
// - daily work (entering slips, keeping the registers and the code registers, closings) needs the
//   right to change data: CanModifyCardtbl. On a server a clerk's role has it, a viewer's not.
// - maintenance (the 保守 menu: new database, update, backup, restore, repair, register copy,
//   data clear, import, export, ...) needs the owner's right to create tables: ProbeWriteRight,
//   and HasNoWriteRight for its refusal.

// May update the counter table Cardtbl: the right of daily work. False as well when the table is
// not there.
bool CanModifyCardtbl(Db &db);
// May run DDL (create or drop tables) in the database: the right maintenance work needs.
bool ProbeWriteRight(Db &db);
// True when the user may not do maintenance: on a server the DDL right decides, locally the
// counter table.
bool HasNoWriteRight(Db &db);
// CanModifyCardtbl with the message "この操作を実行する権限がありません。" when it is false. A database
// that cannot answer is shown through ReportDbError instead, and gives false too. Never raises
// DbError.
bool CheckWriteRight(Db &db);
