#pragma once

#include "common/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

class Db;
class DbQuery;
struct sqlite3_stmt;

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

// The current row of a statement that ReadForKeyList or ReadRows runs, read as DbQuery reads it (the same
// conversions, DbValue in data/DbQuery.h). On SQLite the values come from the engine's own
// statement, without the general query class's copy of every row into variants.
class KeyListRow {
public:
    QString text(int column) const;
    int integer(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    Currency money(int column) const { return Currency::fromRaw(int64(column)); }
    QDate date(int column) const;
    bool isNull(int column) const;
    bool boolean(int column) const;
    QTime time(int column) const;
    // The current row of the engine's own statement (ReadForKeyList and ReadRows make them).
    explicit KeyListRow(sqlite3_stmt *st) : m_st(st) {}

private:
    friend void ReadForKeyList(Db &, const QString &, const QList<qint64> &, const std::function<void(const KeyListRow &)> &,
                               const QVariantList &);
    friend void ReadRows(Db &, const QString &, const std::function<void(const KeyListRow &)> &, const QVariantList &);
    explicit KeyListRow(DbQuery *q) : m_query(q) {}
    QVariant value(int column) const; // as the Qt driver gives it
    sqlite3_stmt *m_st = nullptr;
    DbQuery *m_query = nullptr;
    // SQLite: each column's last text, as the engine holds it and as read (texts such as classes
    // and units repeat from row to row).
    mutable QList<QByteArray> m_lastBytes;
    mutable QList<QString> m_lastText;
};

// RunForKeyList for statements that read many rows: eachRow is called on every row of the
// results. Raises DbError.
void ReadForKeyList(Db &db, const QString &sql, const QList<qint64> &keys,
                    const std::function<void(const KeyListRow &)> &eachRow, const QVariantList &leading = {});

// One statement that reads many rows, its values bound in order: eachRow is called on every row,
// read on SQLite from the engine's own statement as ReadForKeyList reads it. Raises DbError.
void ReadRows(Db &db, const QString &sql, const std::function<void(const KeyListRow &)> &eachRow,
              const QVariantList &leading = {});
