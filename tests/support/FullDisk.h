#pragma once

// A small file system of the test's own (tmpfs) that can be filled to the last byte, for what the
// program does when a disk is full. It is mounted in a mount namespace of the test's main thread,
// so that nothing of it shows outside the test and nothing is left mounted however the test ends.
// Mounting needs root (CAP_SYS_ADMIN); where it cannot be had, why() says so and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk {
public:
    explicit FullDisk(qint64 bytes = 1024 * 1024)
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting a small file system needs root, and this test is not root");
            return;
        }
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        static const QString privateMounts = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return QStringLiteral("cannot have a mount namespace of its own (unshare): ") + QString::fromLocal8Bit(std::strerror(errno));
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("cannot make the mounts private (is / a mount point?): ") + QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }();
        if (!privateMounts.isEmpty()) {
            m_why = privateMounts;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Takes the rest of the space with one file: from then on no file of the file system can grow.
    // False when the space did not run out as it should.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(64 * 1024, 'f');
        int error = 0;
        for (qsizetype size = block.size(); size > 0;) {
            if (::write(fd, block.constData(), size_t(size)) < 0) {
                error = errno;
                if (error != ENOSPC)
                    break;
                size /= 2; // the last pages, down to the last byte
            }
        }
        ::close(fd);
        return error == ENOSPC;
    }

    // Gives the space back.
    void free() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
};
