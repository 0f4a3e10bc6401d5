#pragma once

#include "data/Db.h"
#include "data/Record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class GatewayStatement;

// Reads and writes whole rows of one table of the schema description, so that no window writes
// SQL of its own for a register row. Every write applies the column rules first (ColumnParam in
// data/Record.h: NULL rules, code page 932 texts within their bytes and without NUL characters,
// integer ranges); a refused value raises DbError naming the table, the column and the field's
// caption (setCaptions), and nothing is written.
//
// Changed by another seat: update and remove name the row as it was read. Where the table has a
// version column (a TIMESTAMP named LastDate or LastTime) that is the key and the version column,
// and every insert and update stamps the version column with the program's clock, always later
// than the value read (by a millisecond when the clock has not moved on); elsewhere it is the key
// and every column as read (NULLs included). When the row moved meanwhile nothing is written and
// DbError kind ChangedByOther is raised (ReportDbError shows "別のユーザーによって修正あるいは削除
// されました。..."); the record keeps the caller's values.
//
// Each write is one statement; a save that writes several rows runs them in the caller's
// DbTransaction. The statements are prepared once per gateway and reused; a gateway must not
// outlive its Db.
class RecordGateway {
public:
    RecordGateway(Db &db, const TableDef &table);
    // A table of the master-table list by name; std::invalid_argument when there is none.
    RecordGateway(Db &db, const QString &table);
    ~RecordGateway();
    RecordGateway(const RecordGateway &) = delete;
    RecordGateway &operator=(const RecordGateway &) = delete;

    const TableDef &table() const;
    // The version column (LastDate or LastTime), or -1 when the table has none.
    int versionColumn() const;
    // The captions of the window's fields by column ("CustomerName" -> "得意先名"), named in the
    // messages of refused values.
    void setCaptions(const QHash<QString, QString> &captions);

    // A row for insert with the columns' defaults (Record::fresh).
    Record newRecord(const QDate &today = QDate::currentDate()) const;

    // The row with these values of the primary key's columns (in the key's order; the RecordID of
    // a table keyed by record number); nullopt when there is none.
    std::optional<Record> load(const QVariantList &keyValues);
    std::optional<Record> load(const QVariant &keyValue) { return load(QVariantList{keyValue}); }
    // Every row whose column equals the value, in key order. A NULL value finds the rows where the
    // column is NULL; a value that a write stores as NULL (an empty text, 0 of a nullzero column)
    // finds those rows too.
    QList<Record> loadWhere(const QString &column, const QVariant &value);

    // Inserts the record as a new row. The engine numbers the identity column; its number and the
    // stamp of the version column are stored in the record, which then holds what the row holds
    // (the write rules applied) and counts as read.
    void insert(Record &record);
    // Inserts the records as new rows, each as insert() does; a row that breaks a column rule
    // raises before any row is written. On PostgreSQL, for a table without an identity column, up
    // to 100 rows go in one statement, so that a slip's lines cost one round trip to the server
    // instead of one per line.
    void insertAll(QList<Record> &records);
    // insertAll, and where the rows go in statements of many (PostgreSQL, a table without an
    // identity column) the columns `returning` ("A, B") of every row inserted, as the server stored
    // them, read back by those statements themselves (RETURNING, no round trip of its own): each
    // row is handed to eachRow, and the answer is true. False, with nothing handed, where the rows
    // go one by one.
    bool insertAll(QList<Record> &records, const QString &returning, const std::function<void(const GatewayStatement &)> &eachRow);
    // Inserts the records as new rows in groups, for runs that store rows by the thousand: many
    // rows to a statement on SQLite, COPY on PostgreSQL (see DbBulkInsert), inside the caller's
    // transaction. Every row passes the column rules before any row is written. The identity
    // column is numbered by the engine (on PostgreSQL the numbers are taken from its sequence in one
    // statement beforehand) and stored in each record, which then holds what its row holds. No
    // version stamp is compared: the rows are new.
    void insertBulk(QList<Record> &records);
    // The same for rows that are given as the values of the named columns (in that order, each as
    // a Record holds it) and not needed back: the table's other columns are written as those of a
    // Record(table()) (NULL, then the write rules), the identity column is numbered by the engine.
    // For runs that store rows by the hundred thousand without a Record for each.
    void insertBulk(const QStringList &columns, const QList<QVariantList> &rows);
    // Writes every column of a record that was read (or inserted) into its row; ChangedByOther
    // when the row is no longer as it was read. Afterwards the record holds what the row holds.
    void update(Record &record);
    // Deletes the row of a record that was read; ChangedByOther when the row is no longer as it
    // was read (or gone).
    void remove(Record &record);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
