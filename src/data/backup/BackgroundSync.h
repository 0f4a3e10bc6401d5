#pragma once

#include <QString>

#include <thread>

// Files pushed to the disk before a backup is renamed into place.
namespace backup {

// Pushes a file (or a folder's entries) to the disk. The error number when the file or folder
// cannot be opened for it or the disk refused what was written (some file systems tell a full disk
// only then), else 0. A file system that keeps nothing to push (EINVAL, ENOTSUP) counts as pushed.
int syncPath(const QString &path, bool directory);

// Pushes a file being written to the disk on a thread of its own, from once the bulk of it is
// written, so that little is left to push when the writer is done: `again` once the file is whole,
// then `finish` waits and tells the error number as syncPath does. The file is held open until then
// (closing another descriptor of a file lets go of SQLite's locks on it), and `finish` is called
// once no SQLite connection has it open.
//
// Kept for what it gains: a backup took 1.14-1.27 times as long without it on SQLite, 1.00-1.43 on
// PostgreSQL (bench_backup 300000, with and without it in turns, three runs, machine load 17-35).
class BackgroundSync {
public:
    BackgroundSync() = default;
    ~BackgroundSync() { finish(); }
    BackgroundSync(const BackgroundSync &) = delete;
    BackgroundSync &operator=(const BackgroundSync &) = delete;

    void start(const QString &path);
    // Pushes what was written since the last push, after it.
    void again();
    // 0 when everything pushed reached the disk, else the error number; -1 when nothing was
    // started.
    int finish();

private:
    void sync();
    int m_fd = -1;
    int m_error = 0;
    std::jthread m_thread;
};

} // namespace backup
