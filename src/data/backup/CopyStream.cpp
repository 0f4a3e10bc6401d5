#include "data/backup/CopyStream.h"

#include "data/PostgresHandle.h"
#include "data/backup/Machinery.h"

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
    if (machinery().copyReadAhead)
        m_receiver = std::jthread([this] { receive(); });
}

// Stops at once: what is still received is let go, and the thread waited for.
CopyStream::~CopyStream()
{
    m_received.stop();
    if (m_receiver.joinable())
        m_receiver.join();
}

// On the caller's thread: the rows of the next query into its table; `done` hears of every
// batch written. Gives the number of rows. A failure is raised once that query's rows are all
// received.
qint64 CopyStream::writeNext(const std::function<void(qint64 rows)> &done)
{
    if (!m_receiver.joinable())
        return writeInline(done);
    CopyWriter &writer = *m_sources.at(m_next++).writer;
    qint64 rows = 0;
    std::exception_ptr failure;
    for (;;) {
        CopyBatch batch = m_received.take();
        if (batch.end) {
            // The server's failure before any of the rows'.
            if (batch.failure)
                failure = batch.failure;
            break;
        }
        if (!failure && batch.failure)
            failure = batch.failure;
        if (!failure) {
            try {
                writer.write(batch);
                rows += qint64(batch.lines.size());
                done(rows);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        std::lock_guard lock(m_mutex);
        // After a failure the rest of this query's rows are let go and no further query starts.
        m_halted = m_halted || failure != nullptr;
        m_written.push_back(std::move(batch));
    }
    if (failure)
        std::rethrow_exception(failure);
    return rows;
}

// Without the thread (for the benchmark): the rows of the next query received, read and written on
// the caller's thread alone.
qint64 CopyStream::writeInline(const std::function<void(qint64 rows)> &done)
{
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
            if (n < -1 && !failure)
                failure = std::make_exception_ptr(PostgresResultError(m_conn, nullptr));
            break;
        }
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

// Hands a batch to the caller's thread (or lets it go once stopped) and takes back one that was
// written, for the next lines.
void CopyStream::pass(CopyBatch &batch)
{
    m_received.give(batch);
    {
        std::lock_guard lock(m_mutex);
        if (!m_written.empty()) {
            batch = std::move(m_written.back());
            m_written.pop_back();
        }
    }
    batch.clear();
}

bool CopyStream::halted()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_halted)
            return true;
    }
    return m_received.stopped();
}

void CopyStream::receive()
{
    CopyBatch batch;
    for (const CopySource &source : m_sources) {
        if (halted())
            return;
        std::exception_ptr failure;
        PGresult *start = PQexec(m_conn, "COPY (" + source.select + ") TO STDOUT");
        if (PQresultStatus(start) != PGRES_COPY_OUT) {
            failure = std::make_exception_ptr(PostgresResultError(m_conn, start));
        } else {
            PQclear(start);
            failure = receiveRows(*source.writer, batch);
        }
        batch.clear();
        batch.end = true;
        batch.failure = failure;
        pass(batch);
        if (failure)
            return;
    }
}

// The lines of the query begun, to its end; the failure of the query, if any.
std::exception_ptr CopyStream::receiveRows(CopyWriter &writer, CopyBatch &batch)
{
    const size_t batchLines = size_t(writer.batchLines());
    bool unread = false; // a batch could not be read (or the rows are let go): the rest is received and let go
    const auto full = [&] {
        unread = unread || halted();
        if (!unread) {
            writer.read(batch);
            unread = batch.failure != nullptr;
        }
        if (!unread || batch.failure)
            pass(batch);
        batch.clear();
    };
    for (;;) {
        char *line = nullptr;
        const int n = PQgetCopyData(m_conn, &line, 0);
        if (n < 0) {
            if (!batch.lines.empty())
                full();
            if (n < -1)
                return std::make_exception_ptr(PostgresResultError(m_conn, nullptr));
            break;
        }
        batch.lines.emplace_back(line, n);
        if (batch.lines.size() == batchLines)
            full();
    }
    return copyEnded(m_conn);
}
} // namespace backup
