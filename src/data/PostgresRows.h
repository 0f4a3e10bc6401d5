#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtSql/qtsqlglobal.h>

#include <memory>
#include <optional>
#include <vector>

class Db;
struct pg_result;

// The whole result of a read-only statement as libpq holds it, read over the connection's own
// libpq session: no value is converted while the rows arrive, and each one asked for comes out as
// the Qt driver gives it (its type for the column's type, a NULL as a null of that type), so that a
// caller reads the same values either way. For lists of many rows, of which only a few are ever
// shown.
class PostgresRows {
public:
    // Runs sql with its "?" parameters bound as texts, on db's connection (inside its transaction,
    // if one is open). Nothing runs, and null comes back, when the statement or a value is of a
    // kind that only the Qt driver sends the way the program expects (named parameters, a text in
    // dollar or backslash quoting, a value other than a null, a number or a text). A failure
    // raises DbError as the Qt driver's would. `policy` is the query's: how NUMERIC values read.
    static std::unique_ptr<PostgresRows> read(Db &db, const QString &sql, const QVariantList &params,
                                              QSql::NumericalPrecisionPolicy policy);
    ~PostgresRows();
    PostgresRows(const PostgresRows &) = delete;
    PostgresRows &operator=(const PostgresRows &) = delete;

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_types.size()); }
    QString columnName(int column) const;
    QVariant value(int row, int column) const;

private:
    PostgresRows(pg_result *result, QSql::NumericalPrecisionPolicy policy);
    pg_result *m_result;
    QSql::NumericalPrecisionPolicy m_policy;
    int m_rows = 0;
    std::vector<unsigned> m_oids;
    std::vector<QMetaType> m_types;
};

// The statement with its "?" marks numbered as libpq takes them ("$1", "$2", ...), in UTF-8; none
// when it holds another number of marks than `params` (named parameters), or quoting the marks
// cannot be told apart in without a real parser (dollar quoting, backslashes in a quoted text).
std::optional<QByteArray> PostgresNumberedStatement(const QString &sql, int params);
