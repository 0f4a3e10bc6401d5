#include "data/backup/Checksums.h"

#include "data/BackupFile.h"
#include "data/DbError.h"
#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/ChecksumFraming.h"

#include <openssl/evp.h>

#include <QString>

#include <vector>

namespace backup {

namespace {

// Where the rows of the table being read go, and what keeps them honest: each row must come after
// the one before in rowid order.
class RowSink {
public:
    explicit RowSink(const std::atomic<bool> *cancel) : m_context(EVP_MD_CTX_new()), m_cancel(cancel)
    {
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
        m_frames.reserve(Flush + 4096);
    }
    ~RowSink() { EVP_MD_CTX_free(m_context); }
    RowSink(const RowSink &) = delete;
    RowSink &operator=(const RowSink &) = delete;

    void add(sqlite3_value *value) { frameValue(m_frames, value); }
    // Ends a row; false when the work is cancelled.
    bool endRow()
    {
        m_frames.push_back('\n');
        if (m_frames.size() >= Flush)
            flush();
        return !(++m_rows % 4096 == 0 && m_cancel && m_cancel->load());
    }
    // False when the rowid does not come after the one before.
    bool follows(qint64 rowid)
    {
        const bool after = m_rows == 0 || rowid > m_last;
        m_last = rowid;
        return after;
    }
    qint64 rows() const { return m_rows; }
    QString hex()
    {
        flush();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    static constexpr size_t Flush = 64 * 1024;
    void flush()
    {
        if (!m_frames.empty())
            EVP_DigestUpdate(m_context, m_frames.data(), m_frames.size());
        m_frames.clear();
    }
    EVP_MD_CTX *m_context;
    const std::atomic<bool> *m_cancel;
    std::vector<char> m_frames;
    qint64 m_last = 0;
    qint64 m_rows = 0;
};

// mensalto_checksum_row(rowid, value, ...): adds the values (not the rowid) as one row to the
// connection's sink. The rows reach it inside the engine, one call a row, rather than as result
// rows read value by value through the interface.
void checksumRow(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *sink = static_cast<RowSink *>(sqlite3_user_data(context));
    if (!sink->follows(sqlite3_value_int64(values[0]))) {
        sqlite3_result_error(context, "rows out of key order", -1);
        return;
    }
    for (int c = 1; c < count; ++c)
        sink->add(values[c]);
    if (!sink->endRow()) {
        sqlite3_result_error(context, "cancelled", -1);
        return;
    }
    sqlite3_result_int(context, 1);
}

// Reads the rows of one table (named as the file stores it) on connection h into the sink. Raises
// DbError.
void readTable(sqlite3 *h, RowSink &sink, const QString &table)
{
    sqlite3_stmt *st = nullptr;
    bool registered = false;
    auto fail = [&](int rc) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        const int code = sqlite3_extended_errcode(h);
        sqlite3_finalize(st);
        if (registered)
            sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        throw DbError(ClassifySqliteError(code ? code : rc, message), table + QStringLiteral(": ") + message, QString::number(rc));
    };
    const QString name = quotedStoredName(table);
    int rc = sqlite3_prepare_v2(h, (QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" ORDER BY rowid")).toUtf8().constData(), -1,
                                &st, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    const int columns = sqlite3_column_count(st);
    // The rows go through the function where it takes that many values, else row by row.
    if (columns < sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, -1)
        && sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, &sink, checksumRow, nullptr, nullptr, nullptr)
            == SQLITE_OK) {
        registered = true;
        QStringList arguments{QStringLiteral("rowid")};
        for (int c = 0; c < columns; ++c)
            arguments << quotedStoredName(QString::fromUtf8(sqlite3_column_name(st, c)));
        sqlite3_finalize(st);
        st = nullptr;
        // NOT INDEXED: the table's own tree, in rowid order, never an index and a seek a row.
        const QByteArray sql = (QStringLiteral("SELECT count(mensalto_checksum_row(") + arguments.join(u',') + QStringLiteral(")) FROM ")
                                + name + QStringLiteral(" NOT INDEXED"))
                                   .toUtf8();
        rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
        registered = false;
        sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                sink.add(sqlite3_column_value(st, c));
            if (!sink.endRow())
                fail(SQLITE_INTERRUPT);
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
    }
}

} // namespace

QStringList tableChecksums(sqlite3 *h, const QStringList &tables, const std::atomic<bool> *cancel, QList<qint64> *rowCounts)
{
    QStringList sums;
    if (rowCounts)
        rowCounts->clear();
    for (const QString &table : tables) {
        RowSink sink(cancel);
        readTable(h, sink, table);
        sums << sink.hex();
        if (rowCounts)
            *rowCounts << sink.rows();
    }
    if (cancel && cancel->load())
        throw DbError(DbErrorKind::Other, QStringLiteral("cancelled"));
    return sums;
}

QStringList fileChecksums(const QString &fileName, const QStringList &tables, const std::atomic<bool> *cancel)
{
    return tableChecksums(fileReaders(fileName, 1).handles.front(), tables, cancel);
}

} // namespace backup

QString TableChecksum(sqlite3 *file, const QString &table)
{
    if (!file)
        throw DbError(DbErrorKind::Other, QStringLiteral("no SQLite file to read"));
    return backup::tableChecksums(file, {table}, nullptr).value(0);
}

QStringList TableChecksums(const QString &fileName, const QStringList &tables, quint64 rowidsPerPiece)
{
    Q_UNUSED(rowidsPerPiece) // every table is read in one pass
    return backup::fileChecksums(fileName, tables);
}
