#pragma once

// The floors' own read-only connections to a SQLite file, one per thread, kept for the run: a floor
// that reads on several threads as the program may (SqliteParallelRead), written apart from it.

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <vector>

class FloorSqliteReaders {
public:
    FloorSqliteReaders(const QString &fileName, int count)
    {
        for (int i = 0; i < count; ++i) {
            sqlite3 *h = nullptr;
            sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            sqlite3_exec(h, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
            m_handles.push_back(h);
        }
    }
    ~FloorSqliteReaders()
    {
        for (sqlite3 *h : m_handles)
            sqlite3_close_v2(h);
    }
    FloorSqliteReaders(const FloorSqliteReaders &) = delete;
    FloorSqliteReaders &operator=(const FloorSqliteReaders &) = delete;
    const std::vector<sqlite3 *> &handles() const { return m_handles; }

private:
    std::vector<sqlite3 *> m_handles;
};
