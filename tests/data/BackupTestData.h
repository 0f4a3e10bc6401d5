#pragma once

// Rows of every kind for the backup tests, made from the schema description, and a rendering of a
// table's rows that reads the same on both engines (typed readers, rows sorted), so that tables can
// be compared one by one across engines.

#include "common/Currency.h"
#include "data/BackupFile.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QStringList>

#include <algorithm>

namespace backuptest {

inline QString japaneseText(int bytes)
{
    static const QString pattern = QStringLiteral("売上伝票の摘要：特製ハンバーグ定食（大盛り）円税込");
    QString s;
    while (s.size() * 2 + 2 <= bytes)
        s += pattern[s.size() % pattern.size()];
    if (s.size() * 2 < bytes)
        s += u'A';
    return s;
}

// Every byte value, after the start of a JPEG file: a photo as the engines see it.
inline QByteArray photoBytes()
{
    QByteArray b("\xFF\xD8\xFF\xE0", 4);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            b += char(i);
    b += QByteArray("\xFF\xD9", 2);
    return b;
}

// Values for one row of a column: row 0 full values, row 1 NULL wherever allowed, row 2 edges.
inline QVariant valueFor(const TableDef &t, const ColumnDef &c, int row)
{
    const bool key = t.primaryKey.contains(c.name, Qt::CaseInsensitive);
    if (c.isIdentity())
        return DbValue::param(qint64(1000 + 7 * row));
    if (key) {
        switch (c.type) {
        case ColType::VarChar:
        case ColType::Memo: return DbValue::param(QStringLiteral("K%1").arg(row));
        case ColType::Date: return DbValue::param(QDate(2020, 1, 1).addDays(row));
        default: return DbValue::param(qint64(900 + row));
        }
    }
    if (row == 1)
        return DbValue::param(Null);
    const bool full = row == 0;
    switch (c.type) {
    case ColType::VarChar: {
        if (full)
            return DbValue::param(japaneseText(c.length));
        return DbValue::param(QStringLiteral("a'\"\\\t\n,;%_x").left(c.length));
    }
    case ColType::Memo:
        return DbValue::param(full ? japaneseText(3000) + QStringLiteral("\r\n二行目\\N") : QStringLiteral(""));
    case ColType::Boolean: return DbValue::param(full);
    case ColType::SmallInt: return DbValue::param(full ? 32767 : -32768);
    case ColType::Word: return DbValue::param(full ? 65535 : 0);
    case ColType::Integer: return DbValue::param(full ? 2147483647 : -2147483647 - 1);
    case ColType::AutoInc:
    case ColType::RecordId: return QVariant();
    case ColType::Float: return DbValue::param(full ? 0.1 : -1.2345678901234567e-300);
    case ColType::Money:
    case ColType::Decimal:
        return DbValue::param(full ? Currency::fromRaw(922337203685477580LL) : Currency::fromRaw(-12345));
    case ColType::Date: return DbValue::param(full ? QDate(2024, 2, 29) : QDate(1900, 1, 1));
    case ColType::Time: return DbValue::param(full ? QTime(23, 59, 59, 999) : QTime(12, 0, 0, 500));
    case ColType::Timestamp:
        return DbValue::param(full ? QDateTime(QDate(2019, 10, 1), QTime(12, 34, 56, 789)) : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    case ColType::Blob:
    case ColType::Graphic: return DbValue::param(full ? photoBytes() : QByteArray("", 0));
    }
    return QVariant();
}

// Three rows in every table of schema 2.1 (beside the seeded ones); identity counters follow.
inline void fillEveryTable(Db &db)
{
    DbTransaction tx(db);
    for (const TableDef &t : GetMasterTableList()) {
        if (t.isOld())
            continue;
        QStringList names, marks;
        for (const ColumnDef &c : t.columns) {
            names << SqlName(c.name);
            marks << QStringLiteral("?");
        }
        DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(SqlName(t.name), names.join(u','), marks.join(u',')));
        for (int row = 0; row < 3; ++row) {
            for (int i = 0; i < t.columns.size(); ++i)
                q.sqlQuery().bindValue(i, valueFor(t, t.columns[i], row));
            q.exec();
        }
        ResyncIdentity(db, t);
    }
    tx.commit();
}

// The rows of one table as engine-independent text, sorted.
inline QStringList renderTable(Db &db, const TableDef &t)
{
    QStringList names;
    for (const ColumnDef &c : t.columns)
        names << SqlName(c.name);
    DbQuery q(db, QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), SqlName(t.name)));
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < t.columns.size(); ++i) {
            if (q.isNull(i)) {
                row << QStringLiteral("NULL");
                continue;
            }
            switch (t.columns[i].type) {
            case ColType::VarChar:
            case ColType::Memo: row << u'\'' + q.text(i) + u'\''; break;
            case ColType::Float: row << QString::number(q.real(i), 'g', 17); break;
            case ColType::Date: row << q.date(i).toString(Qt::ISODate); break;
            case ColType::Time: row << q.time(i).toString(QStringLiteral("HH:mm:ss.zzz")); break;
            case ColType::Timestamp: row << q.timestamp(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); break;
            case ColType::Blob:
            case ColType::Graphic: row << QStringLiteral("0x") + QString::fromLatin1(q.blob(i).toHex()); break;
            default: row << QString::number(q.int64(i)); break;
            }
        }
        rows << row.join(u'|');
    }
    rows.sort();
    return rows;
}

inline QStringList renderSchemaInfo(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT TableName, Description, UserMajor, UserMinor FROM SchemaInfo"));
    q.exec();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3.%4").arg(q.text(0).toLower(), q.text(1)).arg(q.integer(2)).arg(q.integer(3));
    rows.sort();
    return rows;
}

// A new slip header without a number of its own: the identity value the engine hands out.
inline qint64 insertSlip(Db &db)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, Memo) VALUES (?, ?) RETURNING ID"));
    q.bind(0, 77).bind(1, QStringLiteral("新しい伝票"));
    return q.first() ? q.int64(0) : -1;
}

// The moment the backup tests call "now".
inline const QDateTime Now(QDate(2024, 3, 5), QTime(14, 7, 9));

// A file with the given last-write time (QVERIFY fails the calling test where it cannot be made),
// holding `content` (a made-up text when empty).
inline void makeFile(const QString &path, const QDateTime &modified, const QByteArray &content = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.isEmpty() ? QByteArray("old backup") : content);
    f.close();
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Old backups, named so that their names sort the other way round from their age.
// Each is a copy of copyOf when given (a real backup), else a made-up file.
inline QStringList makeOldBackups(const QString &dir, int count, const QString &copyOf = {})
{
    QDir().mkpath(dir);
    QByteArray content;
    if (!copyOf.isEmpty()) {
        QFile f(copyOf);
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
    }
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("b%1.bkp").arg(99 - i);
        makeFile(QDir(dir).filePath(name), Now.addDays(-100 + i), content);
        names << name;
    }
    return names;
}

// A real backup file of a small database of its own (a folder of its own in dir): gives the file;
// identity receives the database's identity.
inline QString makeSmallBackup(const QString &dir, QString &identity)
{
    const QString folder = QDir(dir).filePath(QStringLiteral("db"));
    QDir().mkpath(folder);
    SqliteOptions o;
    o.create = true;
    std::unique_ptr<Db> db = Db::openFolder(folder, o);
    db->exec(QStringLiteral("CREATE TABLE Memo (ID INTEGER NOT NULL PRIMARY KEY, Body TEXT)"));
    db->exec(QStringLiteral("INSERT INTO Memo (ID, Body) VALUES (1, 'メモ')"));
    identity = db->identity();
    const QString file = QDir(dir).filePath(QStringLiteral("small.bkp"));
    WriteBackupFile(*db, file, QStringLiteral("small"), db->tableNames());
    return file;
}

// Every entry of a folder, hidden ones too, sorted.
inline QStringList allEntries(const QString &dir)
{
    QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    files.sort();
    return files;
}

} // namespace backuptest
