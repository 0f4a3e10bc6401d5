#pragma once

// A SQLite file with one page overwritten, for the tests of what reads and jobs do when they meet
// a damaged page after the first rows of a table.

#include "TestDatabase.h"

#include "data/DbQuery.h"

#include <QFile>
#include <QFileInfo>

// Overwrites one page of a SQLite file with bytes no page of SQLite's holds. False when it could not.
inline bool OverwritePage(const QString &file, qint64 page, int pageSize)
{
    QFile f(file);
    return page > 0 && f.open(QIODevice::ReadWrite) && f.seek((page - 1) * pageSize)
           && f.write(QByteArray(pageSize, char(0xA5))) == pageSize && f.flush();
}

// Overwrites the leaf page halfway along the table's rows (in the order of a scan of the table)
// with t's connection closed, and opens it again. An empty text when done; else why not (a SQLite
// without the dbstat table, for one).
inline QString DamageMiddleOfTable(TestDatabase &t, const QString &table)
{
    qint64 page = 0;
    int pageSize = 0;
    try {
        DbQuery q(t.db(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path "
                                         "LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM dbstat WHERE name = ? AND pagetype = 'leaf')"));
        q.bind(0, table).bind(1, table);
        if (!q.first())
            return QStringLiteral("the table has no leaf pages");
        page = q.int64(0);
        pageSize = t->scalar(QStringLiteral("PRAGMA page_size")).toInt();
    } catch (const DbError &e) {
        return QStringLiteral("no dbstat table: ") + e.message();
    }
    const QString file = t->fileName();
    t.closeConnection(); // the write-ahead log goes into the file
    const QFileInfo wal(file + QStringLiteral("-wal"));
    if (wal.exists() && wal.size() > 0)
        return QStringLiteral("the log was not folded into the file");
    if (!OverwritePage(file, page, pageSize))
        return QStringLiteral("the page could not be overwritten");
    t.reopen();
    return QString();
}
