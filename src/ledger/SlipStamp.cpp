#include "ledger/SlipStamp.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QStringList>

#include <stdexcept>

QByteArray SlipLinesStamp(Db &db, const QString &detlTable, qint64 id)
{
    const TableDef *table = FindTable(detlTable);
    if (!table)
        throw std::invalid_argument("no lines table " + detlTable.toStdString());
    QStringList columns;
    for (const ColumnDef &c : table->columns)
        columns << SqlName(c.name);
    DbQuery q(db, QStringLiteral("SELECT %1 FROM %2 WHERE ID = ? ORDER BY ItemNo").arg(columns.join(u", "), detlTable), Kept);
    q.bind(0, id).exec();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 rows = 0;
    while (q.next()) {
        ++rows;
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = q.value(c);
            // The kind of each value and its text, so that NULL, 0 and "" differ.
            QByteArray piece = v.isNull() ? QByteArray("N") : QByteArray::number(v.typeId()) + ':' + v.toString().toUtf8();
            hash.addData(QByteArray::number(piece.size()) + '|' + piece);
        }
        hash.addData(QByteArrayView("\n"));
    }
    hash.addData(QByteArray::number(rows));
    return hash.result();
}

std::optional<Record> LoadSlipHead(Db &db, const QString &mastTable, const QString &detlTable, qint64 id)
{
    RecordGateway heads(db, mastTable);
    std::optional<Record> record = heads.load(id);
    if (record)
        record->setPartsStamp(SlipLinesStamp(db, detlTable, id));
    return record;
}

void CheckSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead)
{
    if (asRead.partsStamp().isEmpty())
        throw std::logic_error("a slip header read without the stamp of its lines");
    if (SlipLinesStamp(db, detlTable, asRead.int64(QStringLiteral("ID"))) != asRead.partsStamp()) {
        const TableDef &t = asRead.table();
        throw DbError(DbErrorKind::ChangedByOther,
                      QStringLiteral("%1(%2)の明細は別のユーザーによって修正あるいは削除されました。").arg(t.description, t.name));
    }
}
