#pragma once

#include "data/Db.h"
#include "data/backup/CopyWriter.h"

#include <functional>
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
// after the other, on the caller's thread: each batch of lines received is read into values (see
// CopyWriter::read) and written. Once anything fails no further query is started, and the one
// being received is read to its end, so that the connection stays usable.
//
// The lines are received on the writing thread itself: a second thread receiving ahead gained
// nothing (a backup of a server took 0.76-1.00 of the time without it, bench_backup 300000, with
// and without it in turns, five runs at load 11-35); nor did it when that thread also read the lines
// into values and summed them, a few batches of 1,024 lines ahead (best of seven backups 0.62-0.77 s
// against 0.61-0.78 s without it, two runs at load 10-12).
class CopyStream {
public:
    CopyStream(Db &db, std::vector<CopySource> sources);

    // The rows of the next query into its table; `done` hears of every batch written. Gives the
    // number of rows. A failure is raised once that query's rows are all received.
    qint64 writeNext(const std::function<void(qint64 rows)> &done);

private:
    PGconn *m_conn;
    std::vector<CopySource> m_sources;
    size_t m_next = 0;
};

} // namespace backup
