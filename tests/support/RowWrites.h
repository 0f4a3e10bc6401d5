#pragma once

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// Counts the rows written to some tables from its making on, by statement kind (INSERT, UPDATE,
// DELETE), through row triggers: on SQLite temporary ones of the connection given (the writes
// counted are that connection's), on PostgreSQL ones of the test database.
class RowWrites {
public:
    RowWrites(Db &db, const QStringList &tables) : m_db(db)
    {
        if (db.isSqlite()) {
            db.exec(QStringLiteral("CREATE TEMP TABLE RowWrites (TableName TEXT, Op TEXT)"));
            for (const QString &t : tables)
                for (const char *op : {"INSERT", "UPDATE", "DELETE"})
                    db.exec(QStringLiteral("CREATE TEMP TRIGGER RowWrites_%1_%2 AFTER %2 ON main.%1 BEGIN "
                                           "INSERT INTO RowWrites VALUES ('%1', '%2'); END")
                                .arg(t, QLatin1String(op)));
            return;
        }
        db.exec(QStringLiteral("CREATE TABLE RowWrites (TableName TEXT, Op TEXT)"));
        db.exec(QStringLiteral("CREATE FUNCTION CountRowWrite() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "INSERT INTO RowWrites VALUES (TG_ARGV[0], TG_OP); RETURN NULL; END $$"));
        for (const QString &t : tables)
            db.exec(QStringLiteral("CREATE TRIGGER RowWrites_%1 AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                                   "EXECUTE FUNCTION CountRowWrite('%1')")
                        .arg(t));
    }
    qint64 count(const QString &table, const QString &op) const
    {
        DbQuery q(m_db, QStringLiteral("SELECT COUNT(*) FROM RowWrites WHERE TableName = ? AND Op = ?"));
        q.bind(0, table).bind(1, op);
        return q.first() ? q.int64(0) : -1;
    }
    // The counts of one table as "inserted updated deleted".
    QString counts(const QString &table) const
    {
        return QStringLiteral("%1 %2 %3")
            .arg(count(table, QStringLiteral("INSERT")))
            .arg(count(table, QStringLiteral("UPDATE")))
            .arg(count(table, QStringLiteral("DELETE")));
    }
    void clear() { m_db.exec(QStringLiteral("DELETE FROM RowWrites")); }

private:
    Db &m_db;
};

// The rows of a query, each value as its kind and text (NULL, "" and 0 differ; a double to its last
// digit and sign), for comparing every stored column of two sets of rows of one engine.
inline QStringList StoredRows(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(int(i), values[i]);
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.columnCount(); ++c) {
            const QVariant v = q.value(c);
            if (v.isNull())
                row << QStringLiteral("NULL");
            else if (v.typeId() == QMetaType::Double)
                row << QStringLiteral("d:") + QString::number(v.toDouble(), 'g', 17);
            else
                row << QString::fromLatin1(v.typeName()) + u':' + v.toString();
        }
        rows << row.join(u'|');
    }
    return rows;
}
