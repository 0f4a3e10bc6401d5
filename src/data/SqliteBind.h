#pragma once

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>
#include <vector>

// Binds a null, an integer or a real number to the statement's parameter `at` as the Qt driver
// binds it and gives SQLite's result code in `rc`. False, with nothing bound, for a value of any
// other kind (a text or a blob): the caller binds those, as only it knows how long they live.
inline bool BindSqliteNumber(sqlite3_stmt *st, int at, const QVariant &v, int &rc)
{
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, at);
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UInt:
        rc = sqlite3_bind_int64(st, at, v.toLongLong());
        return true;
    case QMetaType::Double:
        rc = sqlite3_bind_double(st, at, v.toDouble());
        return true;
    default:
        return false;
    }
}

// Binds `params` to the statement's first parameters in order (numbers as BindSqliteNumber, anything
// else as its text, kept alive in `held` until the statement is done); SQLite's result code.
inline int BindSqliteParams(sqlite3_stmt *st, const QVariantList &params, std::vector<QByteArray> &held)
{
    held.reserve(held.size() + size_t(params.size()));
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const int at = int(i + 1);
        int rc = SQLITE_OK;
        if (!BindSqliteNumber(st, at, v, rc)) {
            held.push_back(v.toString().toUtf8());
            rc = sqlite3_bind_text(st, at, held.back().constData(), int(held.back().size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// A column of the statement's current row as the engine holds it: an integer as a qlonglong, a real
// number as a double, a text as a QString, a blob as a QByteArray (an empty one never null), NULL
// as an invalid QVariant.
inline QVariant SqliteColumnValue(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, column));
    case SQLITE_TEXT: {
        const void *text = sqlite3_column_text16(st, column);
        const int bytes = sqlite3_column_bytes16(st, column);
        return QVariant(QString(static_cast<const QChar *>(text), bytes / int(sizeof(QChar))));
    }
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(st, column);
        const int bytes = sqlite3_column_bytes(st, column);
        return QVariant(blob ? QByteArray(static_cast<const char *>(blob), bytes) : QByteArray(""));
    }
    default:
        return QVariant();
    }
}

// DbValue::isStoredAs(SqliteColumnValue(st, column), param) without making the column a QVariant:
// whether the column of the current row holds what binding `param` to it stores.
inline bool SqliteColumnIsStoredAs(sqlite3_stmt *st, int column, const QVariant &param)
{
    const int stored = sqlite3_column_type(st, column);
    if (stored == SQLITE_NULL || param.isNull())
        return stored == SQLITE_NULL && param.isNull();
    switch (param.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return stored == SQLITE_INTEGER && sqlite3_column_int64(st, column) == param.toLongLong();
    case QMetaType::Double: {
        if (stored != SQLITE_FLOAT)
            return false;
        const double a = sqlite3_column_double(st, column), b = *static_cast<const double *>(param.constData());
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case QMetaType::QString: {
        if (stored != SQLITE_TEXT)
            return false;
        const QString &text = *static_cast<const QString *>(param.constData());
        const void *held = sqlite3_column_text16(st, column);
        const qsizetype bytes = sqlite3_column_bytes16(st, column);
        return bytes == text.size() * qsizetype(sizeof(QChar)) && std::memcmp(held, text.constData(), size_t(bytes)) == 0;
    }
    case QMetaType::QByteArray: {
        if (stored != SQLITE_BLOB)
            return false;
        const QByteArray &blob = *static_cast<const QByteArray *>(param.constData());
        const void *held = sqlite3_column_blob(st, column);
        const qsizetype bytes = sqlite3_column_bytes(st, column);
        return bytes == blob.size() && (bytes == 0 || std::memcmp(held, blob.constData(), size_t(bytes)) == 0);
    }
    default:
        return false;
    }
}

// The current row of a statement read as a DbQuery reads its columns: each value as the Qt driver
// hands it over (SqliteColumnValue), converted by DbValue's readers; only the columns asked for are
// made values.
class SqliteStatementRow : public DbValue::RowReaders<SqliteStatementRow> {
public:
    explicit SqliteStatementRow(sqlite3_stmt *st) : m_st(st) {}
    QVariant value(int column) const { return SqliteColumnValue(m_st, column); }

private:
    sqlite3_stmt *m_st;
};

// Raises the connection's last SQLite failure as the connection raises its driver's (Db::raise):
// the same kind and message, a damaged file named as such.
[[noreturn]] inline void RaiseSqliteError(Db &db)
{
    sqlite3 *h = db.sqliteHandle();
    db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(h)), QSqlError::StatementError,
                       QString::number(sqlite3_extended_errcode(h))));
}
