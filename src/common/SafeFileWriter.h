#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

// Writes a file that appears whole or not at all. The bytes go to a temporary file beside the
// target; commit() checks that every write reached the file, pushes what is still buffered to the
// file and on to the disk, checks that too, and only then puts the temporary file in the target's
// place. On any failure the temporary file goes, an older file at the target stays as it was, and
// errorText() says in words for the user which file could not be written and why (the disk being
// full said as such).
//
// QSaveFile alone is not enough: content smaller than its buffer reaches the file only inside its
// commit(), and a failed flush there still renames the (empty) temporary file over the old one.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString &path);
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    const QString &path() const { return m_path; }

    // Makes the temporary file. False, with errorText(), when it cannot be made.
    bool open();
    // The temporary file, for writers that stream into a device. A write it refuses is remembered
    // and makes commit() fail.
    QIODevice &device() { return m_file; }
    // Appends the bytes; false, with errorText(), when the file took fewer.
    bool write(const QByteArray &bytes);
    // Puts the file in place; false, with errorText(), when anything written did not reach the
    // disk (nothing is then changed at the target).
    bool commit();
    // Drops the temporary file: the target stays as it was.
    void cancel();
    // Drops the temporary file after the device refused a write, keeping the device's reason for
    // errorText().
    void abandon();

    // "ファイル「…」に書き込めませんでした。" and the reason on the next line; empty while nothing failed.
    const QString &errorText() const { return m_error; }
    // The reason alone ("ディスクの空き容量が足りません。", ...).
    const QString &reason() const { return m_reason; }
    // The reason was a full disk (or the user's disk quota).
    bool diskFull() const { return m_diskFull; }

private:
    bool fail(const QString &systemText, QFileDevice::FileError kind, bool writing);
    bool failWithErrno(int error);

    QString m_path;
    QSaveFile m_file;
    QString m_error;
    QString m_reason;
    bool m_diskFull = false;
};

// Writes the bytes as the whole file at path through SafeFileWriter. Returns an empty text when the
// file was written, else the message for the user (and the old file, if any, is unchanged).
QString WriteFileWhole(const QString &path, const QByteArray &bytes);

// The message for a file that could not be written: "ファイル「<path>」に書き込めませんでした。" and
// the reason on the next line.
QString CannotWriteFileText(const QString &path, const QString &reason);
