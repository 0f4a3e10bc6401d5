#pragma once

#include "data/Db.h"

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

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

// Raises the connection's last SQLite failure as the connection raises its driver's (Db::raise):
// the same kind and message, a damaged file named as such.
[[noreturn]] inline void RaiseSqliteError(Db &db)
{
    sqlite3 *h = db.sqliteHandle();
    db.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(h)), QSqlError::StatementError,
                       QString::number(sqlite3_extended_errcode(h))));
}
