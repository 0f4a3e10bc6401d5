#pragma once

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
