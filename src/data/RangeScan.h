#pragma once

#include <QDate>
#include <QString>

class Db;

// How a statement reads a table that it filters on a range of one of the table's dates.
//
// SQLite walks an index on the date for any range of it, then reads every row it finds through
// the table's rowid, and walks an index on a grouped column rather than sort; either is many times
// slower than reading the table in its stored order once the range holds more than a small share of
// the rows. With the range's bounds bound as values, SQLite's planner cannot tell which; this asks
// the index for the dates the table holds (two index seeks) and compares. PostgreSQL weighs this
// itself: it always gets the plain forms. Meant for a date that leads an index of its table.
struct RangeScan {
    bool wide = false; // SQLite, and the range holds much of the table: read it in stored order
    // SQLite: the table's least and greatest rowid, and the share of the table's days the range
    // holds (0 when it holds none of them, or on PostgreSQL).
    qint64 lowestRowid = 0;
    qint64 highestRowid = -1;
    double share = 0;

    // About how many rows the range holds: its share of the table's span of rowids.
    qint64 rowsAbout() const { return highestRowid < lowestRowid ? 0 : qint64(share * (double(highestRowid) - double(lowestRowid) + 1)); }

    // After the filtered table's name (and alias) in FROM: " NOT INDEXED" on a wide range.
    QString notIndexed() const { return wide ? QStringLiteral(" NOT INDEXED") : QString(); }
    // Between a table of lines and their master table: "CROSS JOIN" on a wide range, so that the
    // lines are read in stored order and each finds its master by its rowid; else "JOIN".
    QString join() const { return wide ? QStringLiteral("CROSS JOIN") : QStringLiteral("JOIN"); }
};

// The reading for rows of `table` whose `dateColumn` lies from `from` to `to` (an invalid `from`:
// everything up to `to`). `table` and `dateColumn` are the program's own names, never a user's.
RangeScan ChooseRangeScan(Db &db, const QString &table, const QString &dateColumn, const QDate &from, const QDate &to);
