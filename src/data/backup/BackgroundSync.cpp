#include "data/backup/BackgroundSync.h"


#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace backup {

int syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return errno; // nothing could be pushed: the file (or the medium) is not there to reach
    const int error = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    ::close(fd);
    return error;
}

void BackgroundSync::start(const QString &path)
{
    if (m_fd >= 0)
        return;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0)
        m_thread = std::jthread([this] { sync(); });
}

// Pushes what was written since the last push, after it.
void BackgroundSync::again()
{
    if (m_fd >= 0)
        m_thread = std::jthread([this, before = std::move(m_thread)]() mutable {
            if (before.joinable())
                before.join();
            sync();
        });
}

// 0 when everything pushed reached the disk, else the error number; -1 when nothing was
// started.
int BackgroundSync::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd < 0)
        return -1;
    ::close(m_fd);
    m_fd = -1;
    return m_error;
}

void BackgroundSync::sync()
{
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != ENOTSUP && m_error == 0)
        m_error = errno;
}

} // namespace backup
