#include "data/LockService.h"

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Byte ranges of the lock file stand for names: one byte each, at an offset taken from the key.
off_t offsetOf(qint64 key)
{
    return off_t(quint64(key) % 0x3fffffffULL) + 1;
}

bool ofdLock(int fd, qint64 key, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offsetOf(key);
    fl.l_len = 1;
    int r;
    do {
        r = fcntl(fd, F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace

LockService::LockService(Db &db) : m_db(db) {}

LockService::~LockService()
{
    try {
        unlockAll();
    } catch (...) {
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 LockService::keyOf(const QString &name)
{
    // FNV-1a over the UTF-8 bytes of the upper-cased name, kept positive.
    quint64 h = 1469598103934665603ULL;
    for (char c : name.toUpper().toUtf8()) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return qint64(h & 0x7fffffffffffffffULL);
}

bool LockService::tryLock(const QString &name)
{
    return take(name, false);
}

bool LockService::tryLockShared(const QString &name)
{
    return take(name, true);
}

bool LockService::openLockFile()
{
    if (m_fd >= 0)
        return true;
    const QString path = QDir(m_db.folder()).filePath(QStringLiteral("mensalto.lck"));
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

bool LockService::take(const QString &name, bool shared)
{
    if (auto it = m_held.find(name); it != m_held.end()) {
        ++it.value();
        return true;
    }
    const qint64 key = keyOf(name);
    if (m_db.isPostgres()) {
        DbQuery q(m_db, shared ? QStringLiteral("SELECT pg_try_advisory_lock_shared(?)")
                               : QStringLiteral("SELECT pg_try_advisory_lock(?)"), Kept);
        q.bind(0, key);
        if (!q.first() || !q.boolean(0))
            return false;
    } else {
        if (!openLockFile() || !ofdLock(m_fd, key, shared ? F_RDLCK : F_WRLCK))
            return false;
    }
    m_held.insert(name, 1);
    m_shared.insert(name, shared);
    return true;
}

void LockService::unlock(const QString &name)
{
    auto it = m_held.find(name);
    if (it == m_held.end())
        return;
    if (--it.value() > 0)
        return;
    m_held.erase(it);
    const bool shared = m_shared.take(name);
    const qint64 key = keyOf(name);
    if (m_db.isPostgres()) {
        DbQuery q(m_db, shared ? QStringLiteral("SELECT pg_advisory_unlock_shared(?)")
                               : QStringLiteral("SELECT pg_advisory_unlock(?)"), Kept);
        q.bind(0, key);
        q.exec();
    } else if (m_fd >= 0) {
        ofdLock(m_fd, key, F_UNLCK);
    }
}

void LockService::unlockAll()
{
    const QStringList names = m_held.keys();
    for (const QString &n : names) {
        m_held[n] = 1;
        unlock(n);
    }
}
