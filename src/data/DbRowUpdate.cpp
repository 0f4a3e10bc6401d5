/*
 * Updates many rows of one table by key with few round trips. On SQLite each add() runs a prepared
 * UPDATE at once; on PostgreSQL add() appends the values to one array text per column, and send()
 * updates the whole batch by joining the table to those arrays. Values keep one order throughout,
 * the set columns and then the keys. The caller must end with finish(), which sends the last
 * partial batch.
 */
#include "data/DbRowUpdate.h"

#include "data/DbQuery.h"
#include "data/Schema.h"

namespace {

// Rows a statement: few statements, each of a size the server parses at once.
constexpr int RowsPerStatement = 10000;

QString arrayElementType(const ColumnDef &c)
{
    switch (c.type) {
    case ColType::VarChar:
    case ColType::Memo: return QStringLiteral("TEXT");
    case ColType::Boolean:
    case ColType::SmallInt: return QStringLiteral("SMALLINT");
    case ColType::Float: return QStringLiteral("DOUBLE PRECISION");
    case ColType::Money:
    case ColType::Decimal: return QStringLiteral("BIGINT");
    case ColType::Date: return QStringLiteral("DATE");
    case ColType::Time: return QStringLiteral("TIME");
    case ColType::Timestamp: return QStringLiteral("TIMESTAMP");
    default: return QStringLiteral("INTEGER");
    }
}

// One element of an array's text: NULL bare, numbers as digits (a double exactly), a text quoted
// with its quotes and backslashes escaped.
void appendArrayElement(QString &array, const QVariant &v)
{
    // Bare NULL is a null element in PostgreSQL's array text; in quotes it would be a text of four
    // letters.
    if (v.isNull()) {
        array += QLatin1StringView("NULL");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        array += QString::number(v.toLongLong());
        return;
    case QMetaType::Double:
        // 17 significant digits bring a finite double back to exactly the same value.
        array += QString::number(v.toDouble(), 'g', 17);
        return;
    default:
        break;
    }
    // The quotes keep commas, braces and empty texts from being read as array syntax: a"b becomes
    // "a\"b".
    array += u'"';
    for (QChar c : v.toString()) {
        if (c == u'"' || c == u'\\')
            array += u'\\';
        array += c;
    }
    array += u'"';
}

} // namespace

DbRowUpdate::DbRowUpdate(Db &db, const TableDef &table, const QStringList &set, const QStringList &keys) : m_db(db)
{
    QStringList setNames, keyNames;
    for (const QString &c : set)
        setNames << SqlName(c);
    for (const QString &c : keys)
        keyNames << SqlName(c);
    if (!db.isPostgres()) {
        // Set columns A and B with key K give SET A = ?, B = ? WHERE K = ?, one placeholder for
        // each value of add().
        m_sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(table.name, setNames.join(QStringLiteral(" = ?, ")), keyNames.join(QStringLiteral(" = ? AND ")));
        return;
    }
    m_arrays.resize(set.size() + keys.size());
    QStringList assignments, arrays, names, joins;
    for (const QString &c : setNames)
        assignments << QStringLiteral("%1 = v.%1").arg(c);
    for (const QString &c : keyNames)
        joins << QStringLiteral("t.%1 = v.%1").arg(c);
    // Each name must be a column of the table, since the lookup is dereferenced. The casts give
    // unnest() its element types.
    for (const QString &c : set + keys)
        arrays << QStringLiteral("CAST(? AS %1[])").arg(arrayElementType(*table.column(c)));
    names = setNames + keyNames;
    // A key should come once in a batch: PostgreSQL updates a row once per statement, from just
    // one of its matches.
    m_sql = QStringLiteral("UPDATE %1 AS t SET %2 FROM unnest(%3) AS v(%4) WHERE %5")
                .arg(table.name, assignments.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                     names.join(QStringLiteral(", ")), joins.join(QStringLiteral(" AND ")));
}

DbRowUpdate::~DbRowUpdate() = default;

void DbRowUpdate::add(const QVariantList &values)
{
    if (!m_db.isPostgres()) {
        if (!m_single)
            m_single = std::make_unique<DbQuery>(m_db, m_sql, Kept);
        for (qsizetype i = 0; i < values.size(); ++i)
            m_single->sqlQuery().bindValue(int(i), values[i]);
        m_single->exec();
        return;
    }
    // Values 1 and 2 grow a column's array as "{1" and then "{1,2"; send() adds the closing brace.
    for (qsizetype i = 0; i < values.size(); ++i) {
        QString &array = m_arrays[i];
        array += array.isEmpty() ? u'{' : u',';
        appendArrayElement(array, values[i]);
    }
    if (++m_rows == RowsPerStatement)
        send();
}

void DbRowUpdate::finish()
{
    if (m_rows > 0)
        send();
}

void DbRowUpdate::send()
{
    DbQuery q(m_db, m_sql, Kept);
    for (qsizetype i = 0; i < m_arrays.size(); ++i) {
        m_arrays[i] += u'}';
        q.bind(int(i), m_arrays[i]);
    }
    q.exec();
    // Emptied so that the next add() starts with an opening brace again.
    for (QString &array : m_arrays)
        array.clear();
    m_rows = 0;
}
