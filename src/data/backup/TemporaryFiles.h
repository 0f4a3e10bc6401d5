#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <utility>

// Files written whole under a temporary name beside their target (".<name>.<pid>-<n>.part") and
// renamed into place once complete; those of processes that ended without removing them.
namespace backup {

// Removes the file and SQLite's journal, write-ahead log and shared memory beside it.
void removeWithSidecars(const QString &fileName);

// Removes a temporary file (and SQLite's files beside it) unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(QString name) : m_name(std::move(name)) { removeWithSidecars(m_name); }
    ~TemporaryFile()
    {
        if (!m_name.isEmpty())
            removeWithSidecars(m_name);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const QString &name() const { return m_name; }
    void release() { m_name.clear(); }

private:
    QString m_name;
};

// A temporary name for the target, in its folder.
QString temporaryNameFor(const QFileInfo &target);
// Removes the temporary files (with SQLite's files beside them) of processes that ended without
// removing them (killed, say). Those of live processes are files being written: left alone.
void removeStaleParts(const QDir &dir);

} // namespace backup
