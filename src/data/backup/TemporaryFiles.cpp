/*
 * Names temporary files after the process that writes them and clears away those whose process is
 * gone. The pattern in removeStaleParts must agree with temporaryNameFor, since it reads the
 * process id back from the name.
 */
#include "data/backup/TemporaryFiles.h"

#include "data/BackupFile.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>

namespace backup {

void removeWithSidecars(const QString &fileName)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
}

void removeStaleParts(const QDir &dir)
{
    // For example, .shop.bak.412-3.part-wal gives process 412.
    static const QRegularExpression part(QStringLiteral("^\\..+\\.(\\d+)-\\d+\\.part(-journal|-wal|-shm|-id)?$"));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = part.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid())
            continue;
        // Signal 0 only tests whether the process exists; EPERM means it does, under another user.
        // An id of 0 is kept from kill, which would take it as the caller's process group.
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

QString temporaryNameFor(const QFileInfo &target)
{
    // Keeps names apart within one process: the first for shop.bak in process 412 is
    // .shop.bak.412-1.part.
    static QAtomicInteger<quint64> counter;
    return target.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.part")
                                             .arg(target.fileName())
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(counter.fetchAndAddRelaxed(1) + 1));
}

} // namespace backup

QString TemporaryFileNameFor(const QString &target)
{
    return backup::temporaryNameFor(QFileInfo(QFileInfo(target).absoluteFilePath()));
}

void RemoveStaleTemporaryFiles(const QString &folder)
{
    // QDir takes an empty path as the current folder, which must not be swept by mistake.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        backup::removeStaleParts(QDir(folder));
}
