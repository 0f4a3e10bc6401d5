/*
 * Puts a VFS over SQLite's default one that turns the small page writes to a database file into
 * larger ones. SQLite opens a file through `name`, and `open` places a File in front of the real
 * file's own structure and hands back a method table. From then on `write` fills the buffer, and
 * `writeOut` empties it before calls that read, sync, lock, resize or close the file. The first
 * failed write stays in the File, so that it can still be told when SQLite's own call has long
 * returned; writeOutGathered asks for it through a file control.
 */
#include "data/backup/GatheredWrites.h"

#include "data/backup/Messages.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace backup {

namespace gathered {

namespace {

constexpr int Capacity = 64 * 1024;
constexpr int WriteOut = 0x4D4E5701; // a file control: write out what is gathered, tell a failure kept

// SQLite allocates szOsFile bytes for this and the real file together and sees `base` alone, so
// `base` must stay the first member for the casts in `self` to hold.
struct File {
    sqlite3_file base;
    sqlite3_file *real;  // SQLite's own file, right behind this
    bool gather;         // the database file itself (anything else is passed through)
    int failure;         // SQLITE_OK, or the result of the write that failed
    int errorNumber;     // the system's error number of that write
    sqlite3_int64 start; // where the gathered bytes go
    int used;
    char *buffer;
};

File *self(sqlite3_file *p)
{
    return reinterpret_cast<File *>(p);
}

// Empties the buffer with one write and returns the kept failure, so a failure from earlier comes
// back even when nothing is waiting. For a file that is passed through, `used` stays 0 and this
// does nothing.
int writeOut(File *f)
{
    if (f->used > 0) {
        // Cleared first, so that an errno left by some earlier call is not taken for this write's;
        // a failure that sets none is told as ENOSPC.
        errno = 0;
        const int rc = f->real->pMethods->xWrite(f->real, f->buffer, f->used, f->start);
        // Reset after a failure too: the bytes are given up, not tried again, and `failure` tells
        // of them from then on.
        f->used = 0;
        if (rc != SQLITE_OK && f->failure == SQLITE_OK) {
            f->failure = rc;
            f->errorNumber = errno != 0 ? errno : ENOSPC;
        }
    }
    return f->failure;
}

// The real file is closed and the buffer freed even when the last write fails; that failure is
// then returned in preference to the result of closing.
int close(sqlite3_file *p)
{
    File *f = self(p);
    const int rc = writeOut(f);
    const int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return rc != SQLITE_OK ? rc : closed;
}

// A call of the file below, once what is gathered is written out.
template <auto Method, typename... Args> int afterWriteOut(sqlite3_file *p, Args... args)
{
    // After a failed write the file below is not called at all: a read, a sync or a size would
    // otherwise answer for a file that lacks the gathered bytes.
    File *f = self(p);
    if (const int rc = writeOut(f))
        return rc;
    return (f->real->pMethods->*Method)(f->real, args...);
}

int write(sqlite3_file *p, const void *in, int n, sqlite3_int64 at)
{
    File *f = self(p);
    if (!f->gather)
        return f->real->pMethods->xWrite(f->real, in, n, at);
    // Bytes are gathered only while they follow on without a gap and fit. With pages of 4096 bytes
    // from offset 0, the sixteenth brings `used` to 65536, which still fits; the seventeenth would
    // make 69632, so the sixteen go out first and it starts a new run at 65536.
    if (f->used > 0 && (at != f->start + f->used || f->used + n > Capacity))
        writeOut(f);
    if (f->failure != SQLITE_OK)
        return f->failure;
    // Too large for the buffer, which the test above has already emptied, so the order of the
    // writes is kept.
    if (n > Capacity)
        return f->real->pMethods->xWrite(f->real, in, n, at);
    if (f->used == 0)
        f->start = at;
    std::memcpy(f->buffer + f->used, in, size_t(n));
    f->used += n;
    return SQLITE_OK;
}

// The lock is let go whatever the write gave, as keeping it would shut others out; the failure
// stays in the File for the next call.
int unlock(sqlite3_file *p, int level)
{
    File *f = self(p);
    writeOut(f); // what a commit wrote reaches the file before the lock is let go
    return f->real->pMethods->xUnlock(f->real, level);
}

int checkReservedLock(sqlite3_file *p, int *out)
{
    File *f = self(p);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

// WriteOut is answered here and never reaches the layer below: `arg` must point to an int, which
// receives the error number, or 0 when all is written.
int fileControl(sqlite3_file *p, int op, void *arg)
{
    File *f = self(p);
    const int rc = writeOut(f);
    if (op == WriteOut) {
        *static_cast<int *>(arg) = rc != SQLITE_OK ? f->errorNumber : 0;
        return rc;
    }
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int sectorSize(sqlite3_file *p)
{
    return self(p)->real->pMethods->xSectorSize(self(p)->real);
}

int deviceCharacteristics(sqlite3_file *p)
{
    return self(p)->real->pMethods->xDeviceCharacteristics(self(p)->real);
}

int shmMap(sqlite3_file *p, int region, int size, int extend, void volatile **out)
{
    return self(p)->real->pMethods->xShmMap(self(p)->real, region, size, extend, out);
}

int shmLock(sqlite3_file *p, int offset, int n, int flags)
{
    return self(p)->real->pMethods->xShmLock(self(p)->real, offset, n, flags);
}

void shmBarrier(sqlite3_file *p)
{
    self(p)->real->pMethods->xShmBarrier(self(p)->real);
}

int shmUnmap(sqlite3_file *p, int deleteFlag)
{
    return self(p)->real->pMethods->xShmUnmap(self(p)->real, deleteFlag);
}

int fetch(sqlite3_file *p, sqlite3_int64 at, int n, void **out)
{
    *out = nullptr; // no mapping when what is gathered cannot be written out
    return afterWriteOut<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void **>(p, at, n, out);
}

int unfetch(sqlite3_file *p, sqlite3_int64 at, void *page)
{
    return self(p)->real->pMethods->xUnfetch(self(p)->real, at, page);
}

sqlite3_vfs *underlying(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *p, int flags, int *outFlags)
{
    File *f = self(p);
    f->base.pMethods = nullptr;
    // The real file's structure begins right behind this one, in the room that szOsFile asked for.
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->gather = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->failure = SQLITE_OK;
    f->errorNumber = 0;
    f->start = 0;
    f->used = 0;
    f->buffer = nullptr;
    if (f->gather && !(f->buffer = static_cast<char *>(sqlite3_malloc(Capacity))))
        return SQLITE_NOMEM;
    const int rc = underlying(vfs)->xOpen(underlying(vfs), name, f->real, flags, outFlags);
    // SQLite does not call xClose on a file whose `base.pMethods` is null, so what the layer below
    // opened and the buffer must be released here.
    if (rc != SQLITE_OK || !f->real->pMethods) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sqlite3_free(f->buffer);
        f->buffer = nullptr;
        return rc;
    }
    static sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.xClose = close;
        m.xRead = afterWriteOut<&sqlite3_io_methods::xRead, void *, int, sqlite3_int64>;
        m.xWrite = write;
        m.xTruncate = afterWriteOut<&sqlite3_io_methods::xTruncate, sqlite3_int64>;
        m.xSync = afterWriteOut<&sqlite3_io_methods::xSync, int>;
        m.xFileSize = afterWriteOut<&sqlite3_io_methods::xFileSize, sqlite3_int64 *>;
        m.xLock = afterWriteOut<&sqlite3_io_methods::xLock, int>;
        m.xUnlock = unlock;
        m.xCheckReservedLock = checkReservedLock;
        m.xFileControl = fileControl;
        m.xSectorSize = sectorSize;
        m.xDeviceCharacteristics = deviceCharacteristics;
        m.xShmMap = shmMap;
        m.xShmLock = shmLock;
        m.xShmBarrier = shmBarrier;
        m.xShmUnmap = shmUnmap;
        m.xFetch = fetch;
        m.xUnfetch = unfetch;
        return m;
    }();
    // As many of the methods as the file below has.
    static sqlite3_io_methods versions[4];
    // SQLite reads from iVersion which methods it may call, so the table handed out must not
    // promise more than the real file has. Over a version 2 file, for example, the shared memory
    // methods are there and xFetch and xUnfetch are null. Index 0 of `versions` stays unused.
    const int version = std::clamp(f->real->pMethods->iVersion, 1, 3);
    static std::once_flag made;
    std::call_once(made, [] {
        for (int v = 1; v <= 3; ++v) {
            versions[v] = methods;
            versions[v].iVersion = v;
            if (v < 3)
                versions[v].xFetch = nullptr, versions[v].xUnfetch = nullptr;
            if (v < 2)
                versions[v].xShmMap = nullptr, versions[v].xShmLock = nullptr, versions[v].xShmBarrier = nullptr,
                versions[v].xShmUnmap = nullptr;
        }
    });
    f->base.pMethods = &versions[version];
    return SQLITE_OK;
}

} // namespace

// The name to open a file through (registered once; not the default).
const char *name()
{
    static std::once_flag registered;
    static sqlite3_vfs vfs{};
    std::call_once(registered, [] {
        sqlite3_vfs *below = sqlite3_vfs_find(nullptr);
        // A copy of the default VFS, so that fields not set below, such as the longest path name,
        // keep its values.
        vfs = *below;
        // Room for both structures in SQLite's one allocation; `open` relies on it.
        vfs.szOsFile = int(sizeof(File)) + below->szOsFile;
        vfs.pNext = nullptr;
        vfs.zName = "mensalto-gathered";
        vfs.pAppData = below;
        // Each forwarding call passes the VFS below instead of `v`, because that one expects its
        // own data in pAppData, while the copy's pAppData holds the pointer to it.
        vfs.xOpen = open;
        vfs.xDelete = [](sqlite3_vfs *v, const char *n, int syncDir) { return underlying(v)->xDelete(underlying(v), n, syncDir); };
        vfs.xAccess = [](sqlite3_vfs *v, const char *n, int flags, int *out) { return underlying(v)->xAccess(underlying(v), n, flags, out); };
        vfs.xFullPathname = [](sqlite3_vfs *v, const char *n, int size, char *out) {
            return underlying(v)->xFullPathname(underlying(v), n, size, out);
        };
        vfs.xDlOpen = [](sqlite3_vfs *v, const char *n) { return underlying(v)->xDlOpen(underlying(v), n); };
        vfs.xDlError = [](sqlite3_vfs *v, int size, char *out) { underlying(v)->xDlError(underlying(v), size, out); };
        vfs.xDlSym = [](sqlite3_vfs *v, void *h, const char *n) { return underlying(v)->xDlSym(underlying(v), h, n); };
        vfs.xDlClose = [](sqlite3_vfs *v, void *h) { underlying(v)->xDlClose(underlying(v), h); };
        vfs.xRandomness = [](sqlite3_vfs *v, int size, char *out) { return underlying(v)->xRandomness(underlying(v), size, out); };
        vfs.xSleep = [](sqlite3_vfs *v, int micro) { return underlying(v)->xSleep(underlying(v), micro); };
        vfs.xCurrentTime = [](sqlite3_vfs *v, double *out) { return underlying(v)->xCurrentTime(underlying(v), out); };
        vfs.xGetLastError = [](sqlite3_vfs *v, int size, char *out) { return underlying(v)->xGetLastError(underlying(v), size, out); };
        if (below->iVersion >= 2 && below->xCurrentTimeInt64)
            vfs.xCurrentTimeInt64 = [](sqlite3_vfs *v, sqlite3_int64 *out) {
                return underlying(v)->xCurrentTimeInt64(underlying(v), out);
            };
        // The system calls stay the file layer's below.
        vfs.iVersion = std::min(below->iVersion, 2);
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

} // namespace gathered

// The file must have been opened through gathered::name(), since another layer does not know this
// file control and its answer would be raised as a failed write. Nothing is synced here: the bytes
// are handed to the system, not forced to the disk.
void writeOutGathered(Db &file, const QString &target)
{
    int error = 0;
    if (sqlite3_file_control(file.sqliteHandle(), "main", gathered::WriteOut, &error) != SQLITE_OK)
        throw cannotWrite(target, error);
}

} // namespace backup
