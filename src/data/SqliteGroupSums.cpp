#include "data/SqliteGroupSums.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/SqliteBind.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// One column's running sum, as SQLite's SUM keeps it.
struct Sum {
    qint64 integer = 0;
    double real = 0;
    bool any = false;      // a value that is not NULL was added
    bool approx = false;   // a real was added: the sum is real
    bool overflow = false; // the integers went beyond 64 bits

    void add(sqlite3_stmt *st, int column)
    {
        switch (sqlite3_column_type(st, column)) {
        case SQLITE_NULL: return;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, column);
            real += double(v);
            if (!approx && !overflow && __builtin_add_overflow(integer, v, &integer))
                approx = overflow = true;
            break;
        }
        default:
            real += sqlite3_column_double(st, column);
            approx = true;
            break;
        }
        any = true;
    }

    QVariant value() const
    {
        if (!any)
            return QVariant();
        if (approx)
            return QVariant(real);
        return QVariant(qlonglong(integer));
    }
};

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

} // namespace

namespace {

Statement prepared(Db &db, const QString &sql, const QVariantList &params, std::vector<QByteArray> &held)
{
    sqlite3 *h = db.sqliteHandle();
    if (!h)
        throw DbError(DbErrorKind::Other, QStringLiteral("not a SQLite connection"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *made = nullptr;
    if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &made, nullptr) != SQLITE_OK) {
        sqlite3_finalize(made);
        RaiseSqliteError(db);
    }
    Statement st(made, sqlite3_finalize);
    held.reserve(held.size() + size_t(params.size()));
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const int at = int(i + 1);
        int rc = SQLITE_OK;
        if (!BindSqliteNumber(st.get(), at, v, rc)) {
            held.push_back(v.toString().toUtf8());
            rc = sqlite3_bind_text(st.get(), at, held.back().constData(), int(held.back().size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            RaiseSqliteError(db);
    }
    return st;
}

using Groups = std::unordered_map<qint64, std::vector<Sum>>;

// Adds the row's columns from `first` on to the key's sums.
void addRow(Groups &groups, qint64 key, sqlite3_stmt *st, int first, int columns)
{
    std::vector<Sum> &sums = groups[key];
    if (sums.empty())
        sums.resize(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c)
        sums[size_t(c)].add(st, first + c);
}

std::map<qint64, std::vector<QVariant>> finished(const Groups &groups)
{
    std::map<qint64, std::vector<QVariant>> out;
    for (const auto &[key, sums] : groups) {
        for (const Sum &s : sums)
            if (s.overflow)
                throw SumOutOfRange();
        std::vector<QVariant> values;
        values.reserve(sums.size());
        for (const Sum &s : sums)
            values.push_back(s.value());
        out.emplace(key, std::move(values));
    }
    return out;
}

} // namespace

std::map<qint64, std::vector<QVariant>> SqliteGroupSums(Db &db, const QString &sql, const QVariantList &params)
{
    std::vector<QByteArray> held; // the bound texts, alive until the statement is done
    const Statement st = prepared(db, sql, params, held);
    const int columns = sqlite3_column_count(st.get()) - 1;
    Groups groups;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        if (sqlite3_column_type(st.get(), 0) == SQLITE_INTEGER)
            addRow(groups, sqlite3_column_int64(st.get(), 0), st.get(), 1, columns);
    if (rc != SQLITE_DONE)
        RaiseSqliteError(db);
    return finished(groups);
}

std::map<qint64, std::vector<QVariant>> SqliteJoinedGroupSums(Db &db, const QString &masters, const QVariantList &masterParams,
                                                              const QString &lines, const QVariantList &lineParams,
                                                              bool keyOfMaster)
{
    std::vector<QByteArray> held;
    // Each master that counts, with its key (or none, 0, when the key is the line's).
    std::unordered_map<qint64, std::optional<qint64>> keyOf;
    {
        const Statement st = prepared(db, masters, masterParams, held);
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER)
                continue;
            std::optional<qint64> key = 0;
            if (keyOfMaster)
                key = sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER ? std::optional(sqlite3_column_int64(st.get(), 1))
                                                                          : std::nullopt;
            keyOf.emplace(sqlite3_column_int64(st.get(), 0), key);
        }
        if (rc != SQLITE_DONE)
            RaiseSqliteError(db);
    }
    const Statement st = prepared(db, lines, lineParams, held);
    const int first = keyOfMaster ? 1 : 2;
    const int columns = sqlite3_column_count(st.get()) - first;
    Groups groups;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER)
            continue;
        const auto master = keyOf.find(sqlite3_column_int64(st.get(), 0));
        if (master == keyOf.end())
            continue;
        if (keyOfMaster) {
            if (master->second)
                addRow(groups, *master->second, st.get(), first, columns);
        } else if (sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER) {
            addRow(groups, sqlite3_column_int64(st.get(), 1), st.get(), first, columns);
        }
    }
    if (rc != SQLITE_DONE)
        RaiseSqliteError(db);
    return finished(groups);
}
