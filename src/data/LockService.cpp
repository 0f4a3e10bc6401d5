/*
 * Grants and gives back named locks, keeping for each name a count and a mark of shared or alone,
 * so that a name already held costs no further call to the server or the lock file. keyOf turns
 * the name into a number, used as an advisory lock key on PostgreSQL and as a byte position in a
 * file on SQLite. Single takings go through take, groups through tryLockAll, and every unlock
 * method ends in unlockEach. After a new PostgreSQL session the counts hold true again only once
 * takeHeldAgain has run.
 */
#include "data/LockService.h"

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Byte ranges of the lock file stand for names: one byte each, at an offset taken from the key.
off_t offsetOf(qint64 key)
{
    // Offsets run from 1 to 0x3fffffff: key 5 gives 6, and key 0x3fffffff wraps to 1.
    return off_t(quint64(key) % 0x3fffffffULL) + 1;
}

bool ofdLock(int fd, qint64 key, short type)
{
    // The braces also zero l_pid, which F_OFD_SETLK demands. The call does not wait: a conflicting
    // lock makes it fail at once, and only an interrupted call is repeated.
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
    // Unlocking on PostgreSQL runs a statement that can raise DbError, and an exception leaving a
    // destructor would end the program. m_db must still be alive here.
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
        // Without the cast, a UTF-8 byte above 0x7f would be sign-extended where char is signed
        // and change the upper bits of the key too.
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
    // A held name only has its count raised, whatever shared says, so the way it was first taken
    // stays.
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

QList<qint64> LockService::pgLockKeys(const QList<qint64> &keys, bool shared, bool take)
{
    QList<qint64> refused;
    // On SQLite unlockEach passes empty lists and relies on this return to keep the PostgreSQL
    // statement from running there.
    if (keys.isEmpty())
        return refused;
    const QString function = take ? (shared ? QStringLiteral("pg_try_advisory_lock_shared") : QStringLiteral("pg_try_advisory_lock"))
                                  : (shared ? QStringLiteral("pg_advisory_unlock_shared") : QStringLiteral("pg_advisory_unlock"));
    // The keys go as one array parameter, so that one kept statement serves any number of them.
    QStringList texts;
    texts.reserve(keys.size());
    for (qint64 key : keys)
        texts << QString::number(key);
    // Keys 3 and 7 go as "{3,7}" and come back as one row each, the function's true or false
    // beside the key.
    DbQuery q(m_db, QStringLiteral("SELECT k, %1(k) FROM unnest(CAST(? AS BIGINT[])) AS t(k)").arg(function), Kept);
    q.bind(0, u'{' + texts.join(u',') + u'}').exec();
    while (q.next())
        if (!q.boolean(1))
            refused << q.int64(0);
    return refused;
}

bool LockService::tryLockAll(const QStringList &names, bool shared, QString *refused)
{
    QStringList wanted;
    QStringList fresh;
    for (const QString &name : names) {
        if (wanted.contains(name))
            continue;
        wanted << name;
        if (!m_held.contains(name))
            fresh << name;
    }
    if (m_db.isPostgres()) {
        QList<qint64> keys;
        for (const QString &name : std::as_const(fresh))
            keys << keyOf(name);
        std::sort(keys.begin(), keys.end());
        const QList<qint64> busy = pgLockKeys(keys, shared, true);
        if (!busy.isEmpty()) {
            // The server keeps the locks it granted even when others in the same statement were
            // refused, so these are given back.
            QList<qint64> taken;
            for (qint64 key : std::as_const(keys))
                if (!busy.contains(key))
                    taken << key;
            pgLockKeys(taken, shared, false);
            if (refused) {
                for (const QString &name : std::as_const(fresh)) {
                    if (busy.contains(keyOf(name))) {
                        *refused = name;
                        break;
                    }
                }
            }
            return false;
        }
    } else {
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            if (!openLockFile() || !ofdLock(m_fd, keyOf(fresh[i]), shared ? F_RDLCK : F_WRLCK)) {
                // Frees just what this loop took: when the third name is refused, i is 2 and names
                // 0 and 1 are let go.
                for (qsizetype j = 0; j < i; ++j)
                    ofdLock(m_fd, keyOf(fresh[j]), F_UNLCK);
                if (refused)
                    *refused = fresh[i];
                return false;
            }
        }
    }
    // With A held once and names A, A, B, fresh is B alone; here A goes to 2 and B starts at 1.
    for (const QString &name : std::as_const(wanted)) {
        if (auto it = m_held.find(name); it != m_held.end()) {
            ++it.value();
        } else {
            m_held.insert(name, 1);
            m_shared.insert(name, shared);
        }
    }
    return true;
}

void LockService::unlockEach(const QStringList &names)
{
    QList<qint64> sharedKeys;
    QList<qint64> soleKeys;
    for (const QString &name : names) {
        auto it = m_held.find(name);
        if (it == m_held.end())
            continue;
        if (--it.value() > 0)
            continue;
        m_held.erase(it);
        // The mark picks the unlock function, as PostgreSQL frees a shared advisory lock only
        // through the shared one.
        const bool shared = m_shared.take(name);
        const qint64 key = keyOf(name);
        if (m_db.isPostgres())
            (shared ? sharedKeys : soleKeys) << key;
        else if (m_fd >= 0)
            ofdLock(m_fd, key, F_UNLCK);
    }
    pgLockKeys(sharedKeys, true, false);
    pgLockKeys(soleKeys, false, false);
}

bool LockService::takeHeldAgain(QString *refused)
{
    if (!m_db.isPostgres() || m_held.isEmpty())
        return true;
    QHash<qint64, QString> names;
    QList<qint64> sharedKeys;
    QList<qint64> soleKeys;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        const qint64 key = keyOf(it.key());
        names.insert(key, it.key());
        (m_shared.value(it.key()) ? sharedKeys : soleKeys) << key;
    }
    std::sort(sharedKeys.begin(), sharedKeys.end());
    std::sort(soleKeys.begin(), soleKeys.end());
    // One taking per name is enough, since the nesting counts stay in m_held. Sole locks go first,
    // so a lost one is reported ahead of a shared one.
    QList<qint64> lost = pgLockKeys(soleKeys, false, true);
    lost += pgLockKeys(sharedKeys, true, true);
    for (qint64 key : std::as_const(lost)) {
        m_held.remove(names.value(key));
        m_shared.remove(names.value(key));
    }
    if (!lost.isEmpty() && refused)
        *refused = names.value(lost.first());
    return lost.isEmpty();
}

void LockService::unlock(const QString &name)
{
    unlockEach({name});
}

void LockService::unlockAll()
{
    const QStringList names = m_held.keys();
    // A count of 3 set to 1 falls to 0 in unlockEach, which then frees the lock whatever its
    // nesting.
    for (const QString &n : names)
        m_held[n] = 1;
    unlockEach(names);
}
