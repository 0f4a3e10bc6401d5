#pragma once

#include "data/Db.h"
#include "data/Schema.h"
#include "data/backup/StorageKeys.h"

#include <QByteArray>
#include <QList>

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <deque>
#include <exception>
#include <utility>
#include <vector>

// The rows of PostgreSQL's COPY text output written into a table of a backup file.
namespace backup {

// One value of a row read from COPY's text output, as it is bound: a text or bytes point into the
// line or into what the batch holds.
struct CopyValue {
    union {
        qint64 integer;
        double real;
        const char *bytes;
    };
    int size;
    enum Kind : char { Null, Integer, Real, Text, Bytes } kind;
};

// Lines of COPY's text output: received, read into values, then written.
struct CopyBatch {
    std::vector<std::pair<char *, int>> lines;
    std::vector<CopyValue> values; // row by row
    std::deque<QByteArray> held;  // texts and bytes the values point to outside the lines
    std::exception_ptr failure;   // the lines could not all be read
    CopyBatch() = default;
    CopyBatch(CopyBatch &&other) noexcept { *this = std::move(other); }
    CopyBatch &operator=(CopyBatch &&other) noexcept
    {
        if (this != &other) {
            clear();
            lines.swap(other.lines);
            values.swap(other.values);
            held.swap(other.held);
            failure = std::exchange(other.failure, nullptr);
        }
        return *this;
    }
    ~CopyBatch() { clear(); }
    // Empty again, keeping what it had allocated for the next lines.
    void clear()
    {
        for (const auto &line : lines)
            PQfreemem(line.first);
        lines.clear();
        held.clear();
        failure = nullptr;
    }
};

// The rows of COPY's text output written into a table of a backup file: each line received is
// read into values as a record's values would be bound (see fromCopyText), and beside it the
// table's checksum is summed over the rows as the file will store them, for as long as the rows
// come in rowid order and every value is stored as it is bound (else there is none, and the caller
// sums the file's own rows). The values of a batch are then bound to a statement of as many rows.
class CopyWriter {
public:
    CopyWriter(Db &file, const TableDef &def);
    ~CopyWriter();
    CopyWriter(const CopyWriter &) = delete;
    CopyWriter &operator=(const CopyWriter &) = delete;

    // Lines a batch takes: the rows of one statement.
    int batchLines() const { return m_groupRows; }

    // The batch's lines into values, the rows into the checksum. A value
    // that cannot be read leaves its failure in the batch.
    void read(CopyBatch &batch);
    // The batch's rows into the table. Raises DbError.
    void write(const CopyBatch &batch);
    // Once every batch is read: the checksum, or empty when the rows could not be followed as the
    // file stores them.
    QString checksum();

private:
    static constexpr size_t Flush = 64 * 1024;

    sqlite3_stmt *prepare(int rows);
    [[noreturn]] void raise();
    void flush();
    void follow(bool kept);
    void readLine(CopyBatch &batch, CopyValue *values, const char *line, int n);
    static const char *hold(CopyBatch &batch, QByteArray bytes);
    void text(CopyValue &v, int column, const char *p, qsizetype n);
    void integer(CopyValue &v, int column, qint64 i);
    void real(CopyValue &v, int column, double d);
    void null(CopyValue &v, int column);
    void bytes(CopyValue &v, const char *p, qsizetype n);
    void readField(CopyBatch &batch, CopyValue &v, int column, const char *p, qsizetype n);

    Db &m_file;
    sqlite3 *m_h;
    const TableDef &m_def;
    EVP_MD_CTX *m_context;
    QList<Affinity> m_affinity;
    int m_rowidColumn = -1;
    qint64 m_lastRowid = 0;
    bool m_anyRowid = false;
    bool m_summing = false;
    int m_groupRows = 1;
    sqlite3_stmt *m_group = nullptr;
    sqlite3_stmt *m_rest = nullptr;
    std::vector<char> m_frames;
};

} // namespace backup
