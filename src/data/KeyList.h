#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class Db;
class DbQuery;

// Statements that take a list of keys, each a bound parameter ("WHERE ID IN (%1)"), on both
// engines. The keys are sorted, repeats dropped, cut into pieces of at most KeyListLongest, and each
// piece padded up to a power of two by repeating its last key (which an IN list does not mind), so
// that a connection keeps only a few texts of each such statement prepared.
inline constexpr int KeyListLongest = 256;

// The pieces of keys, padded as above; none for no keys.
QList<QList<qint64>> KeyListPieces(QList<qint64> keys);
// "?, ?, ?": count parameter marks.
QString KeyListMarks(qsizetype count);

// Runs sql once per piece of keys, "%1" in it standing for the piece's marks; the leading values
// are bound first (to the marks before "%1"), then the keys. eachRow (when given) is called on
// every row of the results. Raises DbError.
void RunForKeyList(Db &db, const QString &sql, const QList<qint64> &keys,
                   const std::function<void(DbQuery &)> &eachRow = {}, const QVariantList &leading = {});
