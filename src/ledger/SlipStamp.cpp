#include "ledger/SlipStamp.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/GatewayStatement.h"
#include "data/ListStatement.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

QStringList SlipLinesColumns(const QString &detlTable, const QString &alias)
{
    const TableDef *table = FindTable(detlTable);
    if (!table)
        throw std::invalid_argument("no lines table " + detlTable.toStdString());
    QStringList columns;
    for (const ColumnDef &c : table->columns)
        columns << (alias.isEmpty() ? SqlName(c.name) : alias + u'.' + SqlName(c.name));
    return columns;
}

// BLAKE2b: a slip of some hundred lines hashes several times faster than with SHA-256, and the
// digest is only ever compared within the program (never stored).
SlipLinesDigest::SlipLinesDigest() : m_hash(QCryptographicHash::Blake2b_256) {}

namespace {

template <typename T> void appendRaw(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

void SlipLinesDigest::addValue(const QVariant &v)
{
    // Each value as its kind and its bytes (a text or blob after its length), so that NULL, 0 and ""
    // differ; the line is hashed as one piece.
    if (v.isNull()) {
        m_line.append('N');
        return;
    }
    const qint32 type = v.typeId();
    appendRaw(m_line, type);
    switch (type) {
    case QMetaType::QString: {
        const QString text = v.toString();
        appendRaw(m_line, qint64(text.size()));
        m_line.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
        break;
    }
    case QMetaType::Double:
        appendRaw(m_line, v.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
        appendRaw(m_line, v.toLongLong());
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        appendRaw(m_line, v.toULongLong());
        break;
    default: {
        const QByteArray other = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        appendRaw(m_line, qint64(other.size()));
        m_line.append(other);
        break;
    }
    }
}

QByteArray SlipLinesDigest::result()
{
    m_hash.addData(QByteArray::number(m_rows));
    return m_hash.result();
}

namespace {

// The digest of the lines of slip id; with `lines`, each line's values as the engine gave them too.
QByteArray linesStamp(Db &db, const QString &detlTable, qint64 id, QList<QVariantList> *lines)
{
    const QStringList columns = SlipLinesColumns(detlTable);
    const int count = int(columns.size());
    // Read on the engine's own interface: a slip may have thousands of lines, read at each save.
    ListStatement q(db, QStringLiteral("SELECT %1 FROM %2 WHERE ID = ? ORDER BY ItemNo").arg(columns.join(u", "), detlTable),
                    {DbValue::param(id)});
    SlipLinesDigest digest;
    while (q.next()) {
        digest.addLine(q, 0, count);
        if (!lines)
            continue;
        QVariantList &line = lines->emplace_back();
        line.reserve(count);
        for (int c = 0; c < count; ++c)
            line << q.value(c);
    }
    return digest.result();
}

} // namespace

QByteArray SlipLinesStamp(Db &db, const QString &detlTable, qint64 id)
{
    return linesStamp(db, detlTable, id, nullptr);
}

QByteArray InsertSlipLines(Db &db, RecordGateway &details, qint64 id, QList<Record> &lines)
{
    const TableDef &table = details.table();
    const QStringList columns = SlipLinesColumns(table.name);
    // Each line given back as its values, digested in key order as SlipLinesStamp reads them.
    struct Line {
        qint64 itemNo = 0;
        QList<QVariant> values;
        const QVariant &value(int column) const { return values[column]; }
    };
    QList<Line> back;
    const int itemNo = table.columnIndex(QStringLiteral("ItemNo"));
    const bool given = details.insertAll(lines, columns.join(u", "), [&](const GatewayStatement &st) {
        Line &l = back.emplace_back();
        l.values.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            l.values << st.value(c);
        l.itemNo = DbValue::toInt64(l.values[itemNo]);
    });
    if (!given)
        return SlipLinesStamp(db, table.name, id);
    std::sort(back.begin(), back.end(), [](const Line &a, const Line &b) { return a.itemNo < b.itemNo; });
    SlipLinesDigest digest;
    for (const Line &l : back)
        digest.addLine(l, 0, int(columns.size()));
    return digest.result();
}

std::optional<Record> LoadSlipHead(Db &db, const QString &mastTable, const QString &detlTable, qint64 id)
{
    RecordGateway heads(db, mastTable);
    std::optional<Record> record = heads.load(id);
    if (record)
        record->setPartsStamp(SlipLinesStamp(db, detlTable, id));
    return record;
}

namespace {

void checkLinesAsRead(Db &db, const QString &detlTable, const Record &asRead, QList<QVariantList> *lines)
{
    if (asRead.partsStamp().isEmpty())
        throw std::logic_error("a slip header read without the stamp of its lines");
    if (linesStamp(db, detlTable, asRead.int64(QStringLiteral("ID")), lines) != asRead.partsStamp()) {
        const TableDef &t = asRead.table();
        throw DbError(DbErrorKind::ChangedByOther,
                      QStringLiteral("%1(%2)の明細は別のユーザーによって修正あるいは削除されました。").arg(t.description, t.name));
    }
}

} // namespace

void CheckSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead)
{
    checkLinesAsRead(db, detlTable, asRead, nullptr);
}

QList<QVariantList> StoredSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead)
{
    QList<QVariantList> lines;
    checkLinesAsRead(db, detlTable, asRead, &lines);
    return lines;
}
