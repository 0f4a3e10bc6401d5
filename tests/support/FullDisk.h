#pragma once

// A small file system of the test's own (tmpfs) that can be filled to the last byte, for what the
// program does when a disk is full. It is mounted in a mount namespace of the test process's own,
// so that nothing of it shows outside the test and nothing is left mounted however the test ends.
//
// Mounting needs the right to mount (CAP_SYS_ADMIN). Root has it. An ordinary user has it in a user
// namespace of its own, which a test program that includes this header enters as it starts, before
// it runs a second thread (the kernel lets only a single thread in): the user keeps its own user and
// group IDs, and of the rights the namespace gives it keeps the right to mount alone, so that file
// permissions bind the test as before. Where neither can be had (a kernel that refuses user
// namespaces to ordinary users), why() says so and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FullDiskNamespaces {

inline QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

inline bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return whole;
}

// An ordinary user's way to the right to mount: a user namespace and a mount namespace of the
// process's own. Empty when the process is in them; else why not.
inline QString enterAsOrdinaryUser()
{
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray gid = QByteArray::number(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        if (errno == EINVAL)
            return QStringLiteral("the test program ran a second thread before it could enter a user namespace of its own");
        return QStringLiteral("an ordinary user needs a user namespace of its own to mount, and this machine refuses it "
                              "(unshare: %1): either the kernel (Debian's allows it unless kernel.unprivileged_userns_clone "
                              "is 0, or user.max_user_namespaces is 0) or the chroot or container the tests run in (its "
                              "seccomp filter, or a chroot, where the kernel refuses a new user namespace)")
            .arg(lastError());
    }
    // The same IDs inside as outside. An ordinary user's group map needs setgroups refused first.
    if (!writeProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1\n")
        || !writeProcFile("/proc/self/setgroups", "deny") || !writeProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1\n"))
        return QStringLiteral("cannot keep the user's own IDs in the user namespace: ") + lastError();
    // Of the rights the new namespace gives, only the right to mount stays: a test of a read-only
    // file still finds it read-only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].permitted = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (::syscall(SYS_capset, &header, data) != 0)
        return QStringLiteral("cannot give up the other rights of the user namespace: ") + lastError();
    return QString();
}

// Entered at start-up, while the program runs its first thread alone; root needs no user namespace.
inline const QString ordinaryUserWhy = ::geteuid() != 0 ? enterAsOrdinaryUser() : QString();

} // namespace FullDiskNamespaces

class FullDisk {
public:
    explicit FullDisk(qint64 bytes = 1024 * 1024)
    {
        if (!FullDiskNamespaces::ordinaryUserWhy.isEmpty()) {
            m_why = FullDiskNamespaces::ordinaryUserWhy;
            return;
        }
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        static const QString privateMounts = [] {
            // Root takes a mount namespace of its own now; an ordinary user has one since start-up.
            if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) != 0)
                return QStringLiteral("cannot have a mount namespace of its own (unshare): ") + FullDiskNamespaces::lastError();
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("cannot make the mounts private (is / a mount point?): ") + FullDiskNamespaces::lastError();
            return QString();
        }();
        if (!privateMounts.isEmpty()) {
            m_why = privateMounts;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs: ") + FullDiskNamespaces::lastError();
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
