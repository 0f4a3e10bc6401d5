#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <vector>

class Db;

// SQLite: the sums of a statement's rows grouped by its first column, an integer key (ID), added up
// while the rows are read in the order the engine gives them. SQLite groups only by sorting every
// row first, which costs more than reading the rows when they are a million; this keeps one running
// sum per key instead. Each column after the key is summed as SQL's SUM does on SQLite: NULLs are
// skipped, integers add up exactly (beyond 64 bits: DbError), a real among them makes the sum real,
// and a key with no value in a column has a NULL sum. A text is added as a real (the number columns
// it is meant for hold none: their affinity stores a number given as text as the number). Rows whose key is not an integer are left
// out. `params` are bound in order (DbValue::param values). Keys come out in ascending order.
std::map<qint64, std::vector<QVariant>> SqliteGroupSums(Db &db, const QString &sql, const QVariantList &params);

// The same for lines joined to their master rows in the program rather than by the engine, for
// lines read in stored order across most of their table: SQLite would look each line's master up
// in the masters' table. `masters` gives the ID of each master row that counts (and, with
// `keyOfMaster`, the key after it); `lines` gives each line's master ID, its key unless
// `keyOfMaster`, then the columns to sum. A line counts with its master (an inner join on the ID);
// IDs and keys that are not integers match nothing. The parameters of each are bound in order.
std::map<qint64, std::vector<QVariant>> SqliteJoinedGroupSums(Db &db, const QString &masters, const QVariantList &masterParams,
                                                              const QString &lines, const QVariantList &lineParams,
                                                              bool keyOfMaster);
