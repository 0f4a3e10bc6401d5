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
// and a key with no value in a column has a NULL sum. Rows whose key is not an integer are left
// out. `params` are bound in order (DbValue::param values). Keys come out in ascending order.
std::map<qint64, std::vector<QVariant>> SqliteGroupSums(Db &db, const QString &sql, const QVariantList &params);
