#pragma once

#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/Record.h"
#include "data/SqliteBind.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

// Binds a value that is not null, held as a Record holds it for `column`, straight from that form:
// a text without a copy (it must live until the statement has run), a flag, a whole number or money
// as an integer. False, with nothing bound, for a column of any other kind, which the caller
// converts (RecordDetail::param) first. SQLite's result code in `rc`.
inline bool BindHeldValue(sqlite3_stmt *st, int at, const ColumnDef &column, const QVariant &value, int &rc)
{
    switch (column.type) {
    case ColType::VarChar:
    case ColType::Memo: {
        const QString &text = *static_cast<const QString *>(value.constData());
        rc = sqlite3_bind_text16(st, at, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
        return true;
    }
    case ColType::Boolean:
        rc = sqlite3_bind_int(st, at, value.toBool() ? 1 : 0);
        return true;
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
        rc = sqlite3_bind_int64(st, at, value.toLongLong());
        return true;
    case ColType::Money:
    case ColType::Decimal:
        rc = sqlite3_bind_int64(st, at, static_cast<const Currency *>(value.constData())->raw());
        return true;
    default:
        return false;
    }
}

// One prepared statement, run many times, kept by the connection for the next gateway of the same
// table (Db::takeSqliteStatement, DbQuery Kept). On SQLite it is the engine's own statement on the
// connection's handle (values bound as Qt's driver binds them, without its per-call bookkeeping);
// on PostgreSQL a DbQuery.
class GatewayStatement {
public:
    GatewayStatement(Db &db, const QString &sql) : m_db(db), m_sql(sql)
    {
        if (sqlite3 *h = db.sqliteHandle()) {
            m_h = h;
            m_st = db.takeSqliteStatement(sql);
            m_params.resize(sqlite3_bind_parameter_count(m_st));
        } else {
            m_query = std::make_unique<DbQuery>(db, sql, Kept);
        }
    }
    ~GatewayStatement()
    {
        if (m_st)
            m_db.giveBackSqliteStatement(m_sql, m_st);
    }
    GatewayStatement(const GatewayStatement &) = delete;
    GatewayStatement &operator=(const GatewayStatement &) = delete;

    void bind(int position, const QVariant &value)
    {
        if (!m_st) {
            m_query->sqlQuery().bindValue(position, value);
            return;
        }
        // The engine reads texts and bytes from m_params until the next bind of the position.
        QVariant &p = m_params[position];
        p = value;
        const int at = position + 1;
        int rc = SQLITE_OK;
        if (p.isNull()) {
            rc = sqlite3_bind_null(m_st, at);
        } else {
            switch (p.typeId()) {
            case QMetaType::QString: {
                const QString &s = *static_cast<const QString *>(p.constData());
                rc = sqlite3_bind_text16(m_st, at, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_STATIC);
                break;
            }
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_st, at, p.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray &b = *static_cast<const QByteArray *>(p.constData());
                rc = sqlite3_bind_blob(m_st, at, b.constData(), int(b.size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(m_st, at, p.toLongLong());
                break;
            default: {
                p = QVariant(p.toString());
                const QString &s = *static_cast<const QString *>(p.constData());
                rc = sqlite3_bind_text16(m_st, at, s.utf16(), int(s.size() * sizeof(QChar)), SQLITE_STATIC);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            raise();
    }

    // Binds a value as a Record holds it for a column, as RecordDetail::param converts it; on SQLite
    // texts, numbers, money and Booleans go to the engine without the conversion, and the engine
    // reads a text from the value itself: it must stay unchanged until the statement has run.
    void bind(int position, const ColumnDef &column, const QVariant &value)
    {
        if (!m_st || value.isNull()) {
            bind(position, RecordDetail::param(column, value));
            return;
        }
        int rc = SQLITE_OK;
        if (!BindHeldValue(m_st, position + 1, column, value, rc)) {
            bind(position, RecordDetail::param(column, value));
            return;
        }
        if (rc != SQLITE_OK)
            raise();
    }

    // Runs a statement that returns no rows; the number of rows it changed.
    qint64 run()
    {
        if (!m_st) {
            m_query->exec();
            return m_query->numRowsAffected();
        }
        const int rc = sqlite3_step(m_st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            raiseAndReset();
        sqlite3_reset(m_st);
        return sqlite3_changes64(m_h);
    }
    // SQLite: the engine's statement (null on PostgreSQL).
    sqlite3_stmt *sqliteStatement() const { return m_st; }
    // SQLite: the rowid of the last insert of the connection.
    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(m_h); }

    // Runs a query; true when it has a first row, which becomes the current one.
    bool first()
    {
        if (!m_st)
            return m_query->first();
        return step();
    }
    bool next()
    {
        if (!m_st)
            return m_query->next();
        return step();
    }
    // A value of the current row, as the engine gives it.
    QVariant value(int column) const
    {
        if (!m_st)
            return m_query->value(column);
        return SqliteColumnValue(m_st, column);
    }
    // A value of the current row as a Record holds it for a column (RecordDetail::fromDb); on
    // SQLite the engine's integers, reals and texts are taken as they are where they fit.
    QVariant value(int position, const ColumnDef &column) const
    {
        if (m_st) {
            switch (sqlite3_column_type(m_st, position)) {
            case SQLITE_NULL:
                return QVariant();
            case SQLITE_INTEGER: {
                const qint64 n = sqlite3_column_int64(m_st, position);
                switch (column.type) {
                case ColType::SmallInt:
                case ColType::Word:
                case ColType::Integer:
                case ColType::AutoInc:
                case ColType::RecordId:
                    return QVariant(qlonglong(n));
                case ColType::Boolean:
                    return QVariant(n != 0);
                case ColType::Money:
                case ColType::Decimal:
                    return QVariant::fromValue(Currency::fromRaw(n));
                default:
                    break;
                }
                break;
            }
            case SQLITE_FLOAT:
                if (column.type == ColType::Float)
                    return QVariant(sqlite3_column_double(m_st, position));
                break;
            case SQLITE_TEXT:
                // A timestamp stays the engine's text (Record::resolve).
                if (column.isText() || column.type == ColType::Timestamp) {
                    const void *text = sqlite3_column_text16(m_st, position);
                    const int bytes = sqlite3_column_bytes16(m_st, position);
                    return QVariant(QString(static_cast<const QChar *>(text), bytes / int(sizeof(QChar))));
                }
                break;
            default:
                break;
            }
        }
        const QVariant v = value(position);
        if (column.type == ColType::Timestamp && v.typeId() == QMetaType::QString && !v.isNull())
            return v; // the version column's text: Record::resolve
        return RecordDetail::fromDb(column, v);
    }

    // Ends a query, releasing what it holds.
    void finish()
    {
        if (m_st)
            sqlite3_reset(m_st);
        else
            m_query->finish();
    }

private:
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            raiseAndReset();
        sqlite3_reset(m_st);
        return false;
    }
    [[noreturn]] void raiseAndReset()
    {
        const DbError e = error();
        sqlite3_reset(m_st);
        throw e;
    }
    [[noreturn]] void raise() const { throw error(); }
    // The failure of the handle's last call, as Db::translate classifies SQLite's failures.
    DbError error() const
    {
        const int code = sqlite3_extended_errcode(m_h);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_h));
        const DbErrorKind kind = ClassifySqliteError(code, message);
        int ioCode = 0;
        if (kind == DbErrorKind::IoError)
            ioCode = sqlite3_system_errno(m_h) ? sqlite3_system_errno(m_h) : code;
        return DbError(kind, message, QString::number(code), ioCode);
    }

    Db &m_db;
    QString m_sql;
    sqlite3 *m_h = nullptr;
    sqlite3_stmt *m_st = nullptr;
    QList<QVariant> m_params;
    std::unique_ptr<DbQuery> m_query;
};
