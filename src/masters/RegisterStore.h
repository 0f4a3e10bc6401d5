#pragma once

#include "data/DbTransaction.h"
#include "data/InUse.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/RowLocks.h"
#include "masters/EditSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// Loading, saving and deleting the rows of a register keyed by its identity column "ID", through
// the record layer. Row has `qint64 ID`, `QDateTime LastDate` and `std::shared_ptr<const Record>
// stored` (the row as read, which an update compares with and whose other columns it keeps).
template <typename Row> struct RegisterStore {
    const TableDef &table;
    const RecordMapping<Row> &mapping;
    QHash<QString, QString> captions; // named when a value is refused
    QList<Reference> uses;            // what a delete must find unused

    Row rowOf(const Record &record) const
    {
        Row row = mapping.read(record);
        row.ID = record.int64(QStringLiteral("ID"));
        row.LastDate = record.timestamp(QStringLiteral("LastDate"));
        row.stored = std::make_shared<const Record>(record);
        return row;
    }

    std::optional<Row> load(Db &db, qint64 id) const
    {
        RecordGateway gateway(db, table);
        if (std::optional<Record> record = gateway.load(QVariant(id)))
            return rowOf(*record);
        return std::nullopt;
    }

    // One transaction: a new row is inserted, a stored one updated unless another seat changed it.
    void save(Db &db, Row &row) const
    {
        RecordGateway gateway(db, table);
        gateway.setCaptions(captions);
        Record record = row.stored ? *row.stored : gateway.newRecord();
        mapping.write(row, record);
        DbTransaction tx(db);
        if (row.stored)
            gateway.update(record);
        else
            gateway.insert(record);
        tx.commit();
        row = rowOf(record);
    }

    bool used(Db &db, qint64 id) const { return !FindUses(db, uses, QVariant(id)).isEmpty(); }

    // One transaction that checks the uses again first, with the row's lock held alone: a save that
    // refers to the row (a slip of the partner) holds it shared, so that either the delete sees its
    // use or the save sees the row gone. A lock held elsewhere for longer than RegisterDeleteWaitMs
    // raises DbError RelatedBusy.
    DeleteResult remove(Db &db, const Row &row) const
    {
        if (!row.stored)
            throw std::invalid_argument("a register row that was never stored");
        RowLocks lock(db, table.name, {row.ID}, RowLocks::Mode::Sole, RegisterDeleteWaitMs);
        lock.raiseWhenBusy();
        DbTransaction tx(db);
        if (used(db, row.ID))
            return DeleteResult::InUse;
        RecordGateway gateway(db, table);
        Record record = *row.stored;
        gateway.remove(record);
        tx.commit();
        return DeleteResult::Deleted;
    }
};
