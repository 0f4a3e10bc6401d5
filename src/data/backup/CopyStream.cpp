/*
 * Receives the rows of each query through COPY TO STDOUT and hands them in batches to that query's
 * CopyWriter, which reads the lines into values and then inserts them. A failure is kept, not
 * thrown, until the server has sent everything, because the connection cannot take another
 * statement while a COPY is running.
 */
#include "data/backup/CopyStream.h"

#include "data/PostgresHandle.h"

namespace backup {

// The end of a COPY whose rows are all received: its failure, if any; the connection takes the
// next statement either way.
static std::exception_ptr copyEnded(PGconn *conn)
{
    PGresult *r = PQgetResult(conn);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        return std::make_exception_ptr(PostgresResultError(conn, r));
    PQclear(r);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    return nullptr;
}

CopyStream::CopyStream(Db &db, std::vector<CopySource> sources) : m_conn(PostgresHandle(db)), m_sources(std::move(sources))
{
    if (!m_conn)
        throw DbError(DbErrorKind::Other, QStringLiteral("no PostgreSQL connection"));
}

qint64 CopyStream::writeNext(const std::function<void(qint64 rows)> &done)
{
    // The index moves on before anything can fail, so a query that failed is not tried again; a
    // call beyond the last source throws std::out_of_range.
    const CopySource &source = m_sources.at(m_next++);
    PGresult *start = PQexec(m_conn, "COPY (" + source.select + ") TO STDOUT");
    if (PQresultStatus(start) != PGRES_COPY_OUT)
        throw PostgresResultError(m_conn, start);
    PQclear(start);
    CopyBatch batch;
    qint64 rows = 0;
    std::exception_ptr failure; // after a failure the rest of the rows are received and let go
    const auto write = [&] {
        if (!failure) {
            source.writer->read(batch);
            failure = batch.failure;
        }
        if (!failure) {
            try {
                source.writer->write(batch);
                rows += qint64(batch.lines.size());
                done(rows);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        batch.clear();
    };
    for (;;) {
        char *line = nullptr;
        const int n = PQgetCopyData(m_conn, &line, 0);
        if (n < 0) {
            if (!batch.lines.empty())
                write();
            // -1 is the regular end of the data, -2 an error; a failure kept earlier wins, being
            // the first.
            if (n < -1 && !failure)
                failure = std::make_exception_ptr(PostgresResultError(m_conn, nullptr));
            break;
        }
        // The buffer libpq allocated now belongs to the batch, whose clear() frees it.
        batch.lines.emplace_back(line, n);
        if (batch.lines.size() == size_t(source.writer->batchLines()))
            write();
    }
    const std::exception_ptr ended = copyEnded(m_conn);
    if (!failure)
        failure = ended;
    if (failure)
        std::rethrow_exception(failure);
    return rows;
}

} // namespace backup
