#pragma once

// Registers with rows in every column, and the rows of a table as text, for the register copy tests.

#include "TestDatabase.h"

#include "common/Currency.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/Record.h"
#include "data/Schema.h"
#include "maintenance/RegisterCopy.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace copyfixture {

// Every table the copy may write: the 18 of the list and CostDetl.
inline QStringList CopiedTables()
{
    QStringList all;
    for (const CopyableTable &t : CopyableTableList())
        all << TablesCopiedWith(t.table);
    return all;
}

// A value for a column of row r, different for every seed: within the column's bytes, in its
// type's range, never an empty text (which the write rules would store as NULL).
inline QVariant ValueFor(const ColumnDef &c, int seed, int r, int i)
{
    const int n = seed * 1000 + r * 10 + i;
    switch (c.type) {
    case ColType::VarChar: {
        // A Japanese text where the column takes it, digits in short codes.
        const QString digits = QString::number(n);
        if (c.length >= digits.size() + 4)
            return QStringLiteral("値") + digits + QStringLiteral("ア");
        return digits.right(c.length);
    }
    case ColType::Memo: return QStringLiteral("メモ%1\n二行目").arg(n);
    case ColType::Boolean: return (r + i) % 2 == 1;
    case ColType::SmallInt:
    case ColType::Word: return qlonglong(1 + (n % 300));
    case ColType::Integer: return qlonglong(n);
    case ColType::AutoInc: return qlonglong(seed * 100 + r * 7 + 3);
    case ColType::RecordId: return QVariant();
    case ColType::Float: return n + 0.25;
    case ColType::Money:
    case ColType::Decimal: return QVariant::fromValue(Currency::fromRaw(qint64(n) * 10007));
    case ColType::Date: return QDate(2024, 1, 1).addDays(n % 700);
    case ColType::Time: return QTime(9, r % 60, i % 60);
    case ColType::Timestamp: return QDateTime(QDate(2024, 2, 1).addDays(r), QTime(12, i % 60, r % 60, 123));
    case ColType::Blob:
    case ColType::Graphic: return QByteArray("\x00\x01\xfe", 3) + QByteArray::number(n);
    }
    return QVariant();
}

// Replaces the rows of a table by `rows` generated rows (every copied column set).
inline void FillTable(Db &db, const TableDef &def, int seed, int rows)
{
    db.exec(QStringLiteral("DELETE FROM ") + SqlName(def.name));
    QStringList names;
    QList<const ColumnDef *> columns;
    for (const ColumnDef &c : def.columns)
        if (c.isCopied()) {
            names << SqlName(c.name);
            columns << &c;
        }
    DbBulkInsert insert(db, SqlName(def.name), names);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        for (int i = 0; i < columns.size(); ++i)
            values << ColumnParam(def, *columns[i], ValueFor(*columns[i], seed, r, i));
        insert.add(values);
    }
    insert.finish();
    ResyncIdentity(db, def);
}

// Every copied table filled (FoundInfo keeps its one row, with a store and a cleared-up-to date).
inline void FillRegisters(Db &db, int seed)
{
    for (const QString &name : CopiedTables()) {
        if (name == u"FoundInfo")
            continue;
        FillTable(db, *FindTable(name), seed, 3 + seed % 2);
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StoreNo = ?, StoreName = ?, DelDate = ?, Companny = ?"))
        .bind(0, QStringLiteral("S%1").arg(seed))
        .bind(1, QStringLiteral("本店%1").arg(seed))
        .bind(2, QDate(2023, 3, 31))
        .bind(3, QStringLiteral("株式会社%1").arg(seed))
        .exec();
}

// The copied columns of a table's rows as text, sorted; columns named in `as` read as given
// there ("NULL" for NULL).
inline QStringList Rows(Db &db, const QString &table, const QHash<QString, QString> &as = {})
{
    const TableDef &def = *FindTable(table);
    QStringList selected;
    QStringList names;
    for (const ColumnDef &c : def.columns)
        if (c.isCopied()) {
            names << c.name;
            selected << (c.type == ColType::Timestamp ? QStringLiteral("CAST(%1 AS TEXT)").arg(SqlName(c.name)) : SqlName(c.name));
        }
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(u','), SqlName(def.name))))
        db.raise(q.lastError());
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < names.size(); ++i) {
            const QVariant v = q.value(i);
            QString text = v.isNull() ? QStringLiteral("NULL")
                           : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                 : v.toString();
            if (as.contains(names[i]))
                text = as.value(names[i]);
            row << names[i] + u'=' + text;
        }
        rows << row.join(u'|');
    }
    rows.sort();
    return rows;
}

// What the copy clears, as Rows reads it.
inline QHash<QString, QString> Cleared(const QString &table)
{
    if (table == u"FoundInfo")
        return {{QStringLiteral("DelDate"), QStringLiteral("NULL")},
                {QStringLiteral("StoreNo"), QStringLiteral("NULL")},
                {QStringLiteral("StoreName"), QStringLiteral("NULL")}};
    if (table == u"Customer" || table == u"Supplier")
        return {{QStringLiteral("FirstClaim"), QStringLiteral("0")},
                {QStringLiteral("ZanClaim"), QStringLiteral("0")},
                {QStringLiteral("LastClaim"), QStringLiteral("0")}};
    return {};
}

// Every copied table's rows.
inline QHash<QString, QStringList> AllRows(Db &db)
{
    QHash<QString, QStringList> all;
    for (const QString &t : CopiedTables())
        all.insert(t, Rows(db, t));
    return all;
}

} // namespace copyfixture
