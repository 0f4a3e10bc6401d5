#include "data/SqliteFilesBeside.h"

#include "common/SafeFileWriter.h"
#include "data/Db.h"
#include "data/DbError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sqlitefiles {

namespace {

QString ownerFileOf(const QString &fileName)
{
    return fileName + QString::fromUtf16(Db::JournalOwnerSuffix);
}

QString userName(uid_t uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

std::optional<QString> readOwner(const QString &fileName)
{
    QFile f(ownerFileOf(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(f.read(200)).trimmed();
}

// Another process has the database open: it holds SQLite's shared lock on the shared-memory file.
// A shared-memory file that is there but cannot be opened to look (another user's, say) counts as
// in use: nothing tells it is not.
bool journalInUseElsewhere(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName + QStringLiteral("-shm")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120; // SQLite's lock bytes of the shared-memory file
    lock.l_len = 9;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

QString asideName(const QString &path, const QString &stamp)
{
    QString name = path + u'.' + stamp + QStringLiteral(".unused");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + u'.' + stamp + QStringLiteral("-%1.unused").arg(n);
    return name;
}

} // namespace

QString sqliteUri(const QString &fileName, const char *mode)
{
    const QByteArray path = QUrl::toPercentEncoding(QFileInfo(fileName).absoluteFilePath(), "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?mode=") + QLatin1String(mode);
}

FileId fileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_dev), quint64(st.st_ino)};
}

qint64 fileSize(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_size;
}

// The identity stored in the database file itself, read without the journal beside it (an
// immutable open reads the main file only). An empty text for a readable file without one; nothing
// when the file cannot be read as a database.
std::optional<QString> identityInMainFile(const QString &fileName)
{
    sqlite3 *h = nullptr;
    const QByteArray uri = (sqliteUri(fileName, "ro") + QStringLiteral("&immutable=1")).toUtf8();
    if (sqlite3_open_v2(uri.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return std::nullopt;
    }
    std::optional<QString> result;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, IdentitySelect, -1, &st, nullptr) != SQLITE_OK) {
        if (QString::fromUtf8(sqlite3_errmsg(h)).startsWith(QLatin1String("no such table")))
            result = QString();
    } else {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else if (rc == SQLITE_DONE)
            result = QString();
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    return result;
}

bool mayWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// SQLite's files beside the database that this user may not open are another user's, whose seat
// has the database open (or had, and ended without closing it): SQLite cannot open the database
// then, not even to read, and they are neither removed nor moved, since the seat may be using them.
void refuseFilesOfAnotherUser(const QString &fileName)
{
    QStringList files, owners;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString path = fileName + QLatin1String(suffix);
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        struct stat st;
        if (errno == ENOENT || ::lstat(native.constData(), &st) != 0)
            continue;
        files << QDir::toNativeSeparators(path);
        const QString owner = userName(st.st_uid);
        if (!owners.contains(owner))
            owners << owner;
    }
    if (files.isEmpty())
        return;
    const QString text =
        QStringLiteral("データベース %1 を開けません。別のユーザー（%2）の席がこのデータベースを使っていて、"
                       "そのそばにある SQLite の作業ファイル %3 をこのユーザーは開けないためです。\n"
                       "その席がデータベースを閉じてから開き直してください。席を閉じても開けない場合は、"
                       "これらのファイルをこのユーザーも読み書きできるようにしてください。")
            .arg(QDir::toNativeSeparators(fileName), owners.join(QStringLiteral("、")), files.join(QStringLiteral("、")));
    DbError e(DbErrorKind::AccessDenied, text);
    e.setUserText(text);
    throw e;
}

// SQLite makes the journal and its shared-memory index beside the database with the database
// file's mode, and a connection that could only read leaves them behind when it closes. A database
// once opened while its file was read-only thus keeps read-only files beside it after the file is
// made writable again, and SQLite, reading through them, would refuse every save. Where the
// database file and its folder may be written, such files are given the database file's write
// bits again; an index that still cannot be written is removed (SQLite makes it again from the
// journal) unless another program has it open or it cannot be looked at. Gives the notice naming each file that still
// blocks writing, or an empty text.
QString mendFilesBeside(const QString &fileName)
{
    struct stat database;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (::stat(QFile::encodeName(fileName).constData(), &database) != 0 || !mayWrite(fileName) || !mayWrite(folder))
        return QString();
    QStringList blocking;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString path = fileName + QLatin1String(suffix);
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Read-only by its mode counts even for a user whom the mode does not stop (root), so that
        // the file is left fit for every user who may write the database.
        const bool readOnlyMode = (st.st_mode & 0222) == 0 && (database.st_mode & 0222) != 0;
        if (!readOnlyMode && mayWrite(path))
            continue;
        if (::chmod(native.constData(), (st.st_mode | (database.st_mode & 0666)) & 07777) == 0 && mayWrite(path))
            continue;
        if (qstrcmp(suffix, "-shm") == 0 && !journalInUseElsewhere(fileName) && ::unlink(native.constData()) == 0)
            continue;
        blocking << QDir::toNativeSeparators(path);
    }
    if (blocking.isEmpty())
        return QString();
    return QStringLiteral("データベース %1 のそばにある SQLite の作業ファイル %2 に書き込めないため、データベースを読み取り専用で開きました。\n"
                          "このファイルに書き込めるようにすると（持ち主や属性を確かめてください）、保存できるようになります。")
        .arg(QDir::toNativeSeparators(fileName), blocking.join(QStringLiteral("、")));
}

// A write-ahead journal left beside the database file is applied by SQLite whenever it is valid,
// whichever database wrote it. One written for another database (the file was replaced by a copy
// of another store's, say) would fold foreign pages into this one, so it is moved aside unapplied
// and the database opens as it is. Gives the notice for the user, or an empty text.
QString guardJournal(const QString &fileName)
{
    const QString wal = fileName + QStringLiteral("-wal");
    if (fileSize(wal) <= 0)
        return QString();
    const std::optional<QString> owner = readOwner(fileName);
    if (!owner)
        return QString(); // written before identities were recorded: nothing to tell it by
    const std::optional<QString> own = identityInMainFile(fileName);
    if (!own || *own == *owner)
        return QString();
    if (journalInUseElsewhere(fileName))
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString walAside = asideName(wal, stamp);
    if (::rename(QFile::encodeName(wal).constData(), QFile::encodeName(walAside).constData()) != 0)
        throw DbError(DbErrorKind::IoError,
                      QStringLiteral("データベース %1 のそばに別のデータベースのジャーナルファイルが残っていますが、移動できません。")
                          .arg(QDir::toNativeSeparators(fileName)),
                      QString(), errno);
    QFile::remove(fileName + QStringLiteral("-shm"));
    QFile::rename(ownerFileOf(fileName), asideName(ownerFileOf(fileName), stamp));
    return QStringLiteral("データベース %1 のそばに、このデータベースのものではないジャーナルファイル（未反映の保存データ）が"
                          "残っていました。\n適用せずに %2 へ移動し、データベースをそのまま開きました。")
        .arg(QDir::toNativeSeparators(fileName), QDir::toNativeSeparators(walAside));
}

// Records beside the database which database its journal belongs to (only when it changes).
// Gives the notice for the user when the record cannot be written; then no record is left at all,
// since one naming another database would have this database's own journal moved aside.
QString writeOwner(const QString &fileName, const QString &identity)
{
    if (readOwner(fileName) == identity)
        return QString();
    const QString error = WriteFileWhole(ownerFileOf(fileName), identity.toUtf8() + '\n');
    if (error.isEmpty())
        return QString();
    QFile::remove(ownerFileOf(fileName));
    return error + QStringLiteral("\nデータベース %1 はそのまま開きました。").arg(QDir::toNativeSeparators(fileName));
}

} // namespace sqlitefiles
