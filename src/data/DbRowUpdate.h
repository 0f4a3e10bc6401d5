#pragma once

#include "data/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DbQuery;
struct TableDef;

// Many rows of one table updated by their key, inside the caller's transaction. On PostgreSQL the
// values of each column go as one array parameter, unnested side by side into rows that the UPDATE
// joins to the table by its key, so that tens of thousands of rows cost a few round trips to the
// server instead of one each; elsewhere one kept prepared UPDATE runs per row. Values are given as
// DbValue::param (or ColumnParam) gives them; each reaches its column as the same value bound to a
// statement of one row would. The keys given must name each row once. Raises DbError.
class DbRowUpdate {
public:
    // The columns written, then the key's columns; add() takes the values in that order.
    DbRowUpdate(Db &db, const TableDef &table, const QStringList &set, const QStringList &keys);
    ~DbRowUpdate();
    DbRowUpdate(const DbRowUpdate &) = delete;
    DbRowUpdate &operator=(const DbRowUpdate &) = delete;

    void add(const QVariantList &values);
    // Sends the rows not yet sent.
    void finish();

private:
    void send();

    Db &m_db;
    QString m_sql;
    QList<QString> m_arrays; // PostgreSQL: each column's values of the rows not yet sent, as array text
    int m_rows = 0;
    std::unique_ptr<DbQuery> m_single; // elsewhere: the UPDATE of one row
};
