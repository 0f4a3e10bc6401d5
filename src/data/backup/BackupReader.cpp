/*
 * Opens SQLite files for reading in two ways: as a named Qt connection that a BackupReader owns,
 * and as bare handles from openReader, which fileReaders gathers into a set. Both ways turn
 * mapping off and register the SQL functions before a caller gets the connection. The header is
 * read apart from them, from the file's plain bytes and without the engine.
 */
#include "data/backup/BackupReader.h"

#include "data/BackupFile.h"
#include "data/SqlFunctions.h"
#include "data/backup/Messages.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QUrl>

namespace backup {

QString sqliteUri(const QString &fileName, const char *mode)
{
    // In a URI a '?' or '#' would end the path and a '%' start an escape, so they are encoded;
    // only the slashes are kept as they are.
    const QByteArray path = QUrl::toPercentEncoding(QFileInfo(fileName).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?mode=") + QLatin1String(mode);
}

// The connection reads by read calls, never through a mapping (see openReader), also where the
// library's default maps.
static void readWithoutMapping(sqlite3 *h)
{
    sqlite3_exec(h, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
}

static quint32 bigEndian32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

SqliteHeader readHeader(const QString &fileName)
{
    SqliteHeader h;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray bytes = f.read(100);
    // A file that is missing, shorter than 100 bytes or without the magic gives the default
    // header, with sqlite false.
    if (bytes.size() < 100 || !bytes.startsWith(QByteArray("SQLite format 3\0", 16)))
        return h;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    h.sqlite = true;
    const int size = (p[16] << 8) | p[17];
    // The field has 16 bits, so 65536 does not fit and is stored as 1; the bytes 0x10 0x00 give
    // 4096.
    h.pageSize = size == 1 ? 65536 : size;
    h.pageCount = bigEndian32(p + 28);
    // The page count holds only if the change counter (offset 24) equals the one noted when the
    // count was written (offset 92); a writer that does not keep the count leaves them different.
    h.pageCountValid = h.pageCount > 0 && bigEndian32(p + 24) == bigEndian32(p + 92);
    h.applicationId = bigEndian32(p + 68);
    return h;
}

BackupReader::BackupReader(const QString &fileName)
{
    // Qt finds connections by name, and adding a name again replaces the older connection, so each
    // reader takes a new number.
    static QAtomicInteger<quint64> counter;
    m_name = QStringLiteral("mensalto-backup-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    bool opened = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        c.setDatabaseName(sqliteUri(fileName, "ro"));
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        opened = c.open();
    }
    m_db = QSqlDatabase::database(m_name, false);
    if (!opened) {
        // The destructor does not run when a constructor is left by an exception, so the
        // connection is taken out of Qt's list here.
        close();
        refuse(BackupFault::Damaged, fileName);
    }
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) {
        sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
        sqlite3_extended_result_codes(h, 1);
        RegisterSqliteFunctions(h);
        // The check reads the indexes out of order: a larger cache saves reading pages again.
        sqlite3_exec(h, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        readWithoutMapping(h);
    }
}

sqlite3 *BackupReader::handle() const
{
    const QVariant v = m_db.driver()->handle();
    return v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(v.constData()) : nullptr;
}

void BackupReader::close()
{
    if (m_db.isValid())
        m_db.close();
    // The member must let go of the connection first: removeDatabase warns of one still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

sqlite3 *openReader(const QString &fileName, bool live)
{
    sqlite3 *h = nullptr;
    const int flags = (live ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
        // A failed open can still leave a handle that has to be closed; closing null does nothing.
        // The message was copied before, as it belongs to the handle.
        sqlite3_close_v2(h);
        throw DbError(ClassifySqliteError(rc, message), QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + message,
                      QString::number(rc));
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, 10000);
    readWithoutMapping(h);
    RegisterSqliteFunctions(h);
    return h;
}

Readers fileReaders(const QString &fileName, int count)
{
    Readers r;
    // If a later open raises, the set closes the handles already in it.
    for (int i = 0; i < count; ++i)
        r.handles.push_back(openReader(fileName, false));
    return r;
}

} // namespace backup
