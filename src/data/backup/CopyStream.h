#pragma once

#include "data/Db.h"
#include "data/backup/CopyWriter.h"
#include "data/backup/Handover.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The server's side of a backup of PostgreSQL: the rows of its tables received through COPY.
namespace backup {

// One table's rows to copy: the query that reads them on the server, and the writer of the table
// in the backup file.
struct CopySource {
    QByteArray select;
    CopyWriter *writer;
};

// The rows of several queries copied into tables of a backup file through COPY TO STDOUT, one query
// after the other. A thread of its own receives the lines and reads them into values (see
// CopyWriter::read), and starts the next query as soon as one ends, while the caller's thread
// writes the rows of each table in turn and whatever comes between (the indexes of the table
// before): what is received ahead stays bounded. Once anything fails no further query is started,
// and the one being received is read to its end, so that the connection stays usable.
//
// Measured, the thread gains nothing on a loaded machine (a backup of a server took 0.76-0.87 of
// the time without it, bench_backup 300000, with and without it in turns, three runs); it stays because
// a backup stopped inside a table is tested to let go of the next table's rows already coming in.
class CopyStream {
public:
    CopyStream(Db &db, std::vector<CopySource> sources);
    // Stops at once: what is still received is let go, and the thread waited for.
    ~CopyStream();
    CopyStream(const CopyStream &) = delete;
    CopyStream &operator=(const CopyStream &) = delete;

    // On the caller's thread: the rows of the next query into its table; `done` hears of every
    // batch written. Gives the number of rows. A failure is raised once that query's rows are all
    // received.
    qint64 writeNext(const std::function<void(qint64 rows)> &done);

private:
    static constexpr size_t MostBatches = 64; // what is received ahead stays bounded

    qint64 writeInline(const std::function<void(qint64 rows)> &done);
    void pass(CopyBatch &batch);
    bool halted();
    void receive();
    std::exception_ptr receiveRows(CopyWriter &writer, CopyBatch &batch);

    PGconn *m_conn;
    std::vector<CopySource> m_sources;
    size_t m_next = 0;
    Handover<CopyBatch> m_received{MostBatches}; // stopped once nobody takes the batches any more
    std::mutex m_mutex;
    std::vector<CopyBatch> m_written; // taken back by the receiving thread
    bool m_halted = false;            // something failed: no further query starts
    std::jthread m_receiver;
};

} // namespace backup
