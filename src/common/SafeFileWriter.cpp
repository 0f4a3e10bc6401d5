#include "common/SafeFileWriter.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct Reason {
    QString text;
    bool diskFull = false;
};

Reason reasonOfErrno(int error, const QString &systemText)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return {QStringLiteral("ディスクの空き容量が足りません。"), true};
    case EACCES:
    case EPERM: return {QStringLiteral("書き込む権限がありません。"), false};
    case EROFS: return {QStringLiteral("読み取り専用の場所です。"), false};
    case ENOENT: return {QStringLiteral("フォルダがありません。"), false};
    case EISDIR: return {QStringLiteral("同じ名前のフォルダがあります。"), false};
    case EIO: return {QStringLiteral("ディスクの読み書きに失敗しました。"), false};
    case EFBIG: return {QStringLiteral("ファイルが大きすぎます。"), false};
    default: break;
    }
    return {systemText.isEmpty() ? QStringLiteral("書き込みに失敗しました。")
                                 : QStringLiteral("書き込みに失敗しました（%1）。").arg(systemText),
            false};
}

// Qt keeps no error number, only the system's text for it (qt_error_string): the number is found
// again from that text.
int errnoOfText(const QString &systemText)
{
    for (int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, ENOENT, EISDIR, EIO, EFBIG})
        if (systemText == qt_error_string(error))
            return error;
    return 0;
}

// Why the file cannot grow, asked of the system by writing one block past its end (the file is
// dropped afterwards). A write that the file took only in part sets no error of its own, and Qt
// then has no reason to give ("Unknown error"); a full disk is the usual one. 0 when the block
// went in and the file system still has room.
int whyFileCannotGrow(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return 0;
    const qint64 block = st.st_blksize > 0 ? qint64(st.st_blksize) : 4096;
    const qint64 end = (qint64(st.st_size) + block - 1) / block * block;
    const QByteArray zeros(block, '\0');
    const ssize_t written = ::pwrite(fd, zeros.constData(), size_t(block), off_t(end));
    if (written < 0)
        return errno;
    struct statvfs fs;
    if (written < block || (::fstatvfs(fd, &fs) == 0 && fs.f_bfree == 0))
        return ENOSPC;
    return 0;
}

} // namespace

QString CannotWriteFileText(const QString &path, const QString &reason)
{
    return QStringLiteral("ファイル「%1」に書き込めませんでした。\n%2").arg(QDir::toNativeSeparators(path), reason);
}

SafeFileWriter::SafeFileWriter(const QString &path) : m_path(path), m_file(path) {}

bool SafeFileWriter::open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString(), m_file.error(), false);
    return true;
}

bool SafeFileWriter::write(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (m_file.write(bytes) != bytes.size()) {
        abandon();
        return false;
    }
    return true;
}

bool SafeFileWriter::commit()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.isOpen())
        return fail(QString(), QFileDevice::WriteError, false);
    // A write refused on the way (a buffer pushed out when full) is remembered by the device.
    if (m_file.error() != QFileDevice::NoError) {
        abandon();
        return false;
    }
    if (!m_file.flush()) {
        abandon();
        return false;
    }
    // Some file systems report a full disk only when the data is pushed to the disk.
    if (::fsync(m_file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        const int error = errno;
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
        return failWithErrno(error);
    }
    if (!m_file.commit())
        return fail(m_file.errorString(), m_file.error(), false);
    return true;
}

void SafeFileWriter::cancel()
{
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
    }
}

void SafeFileWriter::abandon()
{
    const QString text = m_file.errorString();
    const QFileDevice::FileError kind = m_file.error();
    const int why = errnoOfText(text) == 0 && kind != QFileDevice::ResourceError && m_file.isOpen()
        ? whyFileCannotGrow(m_file.handle())
        : 0;
    cancel();
    if (why != 0)
        failWithErrno(why);
    else
        fail(text, kind, true);
}

bool SafeFileWriter::fail(const QString &systemText, QFileDevice::FileError kind, bool writing)
{
    int error = errnoOfText(systemText);
    // Qt files a write refused for want of space (and only that) as a resource error.
    if (error == 0 && writing && kind == QFileDevice::ResourceError)
        error = ENOSPC;
    const Reason r = reasonOfErrno(error, systemText);
    m_reason = r.text;
    m_diskFull = r.diskFull;
    m_error = CannotWriteFileText(m_path, m_reason);
    return false;
}

bool SafeFileWriter::failWithErrno(int error)
{
    const Reason r = reasonOfErrno(error, QString::fromLocal8Bit(std::strerror(error)));
    m_reason = r.text;
    m_diskFull = r.diskFull;
    m_error = CannotWriteFileText(m_path, m_reason);
    return false;
}

QString WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    SafeFileWriter file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return QString();
    return file.errorText();
}
