#pragma once

#include "data/BackupFile.h"

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>

// The check of a backup file, made before a restore touches anything and after a backup is written.
namespace backup {

// How much of a file is checked: before a restore everything, every index against its table
// included; right after writing a file whose checksums were read from the file itself, the
// structure of every page instead; right after writing a file whose pages were checked already
// (a SQLite database whose snapshot was checked and summed while its pages were copied, or a
// server's backup whose every page was checked on the connection that wrote it), what the writing
// itself could have got wrong (the information row, the tables kept and their row counts).
enum class FileCheck { Thorough, Quick, Written };

// The problems PRAGMA quick_check finds (of the whole database, or of the named tables and their
// indexes), empty when there are none.
QString quickCheck(sqlite3 *h, const QStringList &tables);

// The part of a file's check that reads every page and every row: the engine's own check of the
// file and the checksums of its tables, each on connections of its own, while the caller goes on
// (with the rest of the check, or with a restore that is not committed before `finish`).
class DeepFileCheck {
public:
    DeepFileCheck(const QString &fileName, const BackupInfo &info, FileCheck level);
    ~DeepFileCheck();
    DeepFileCheck(const DeepFileCheck &) = delete;
    DeepFileCheck &operator=(const DeepFileCheck &) = delete;

    // Waits for both; raises BackupRefused when either found the file damaged.
    void finish(const BackupInfo &info);

private:
    void checkStructure(const char *sql);
    void join();

    QString m_fileName;
    QStringList m_tables;
    sqlite3 *m_checker = nullptr;
    std::atomic<bool> m_cancel{false};
    QString m_structureFailure, m_sumsFailure;
    QStringList m_sums;
    std::jthread m_structure, m_summing;
};

// The whole check of a file. With `deferred`, the reading of every page and row is left running
// there for the caller to finish: it must, before it relies on the file's rows.
BackupInfo checkBackupFile(const QString &fileName, const BackupExpectation &expect, FileCheck level,
                           std::unique_ptr<DeepFileCheck> *deferred = nullptr);

} // namespace backup
