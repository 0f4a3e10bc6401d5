#pragma once

// A floor's own read-only connections to a SQLite file, one for each of its threads, kept for the
// run: as many as the program may read a screen on (the machine's threads, at most four), each
// reading pages by read calls as the program's connections do (no memory map).

#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

class OwnReadConnections {
public:
    explicit OwnReadConnections(sqlite3 *programConnection)
    {
        const char *file = sqlite3_db_filename(programConnection, "main");
        for (int i = 0, n = std::clamp(QThread::idealThreadCount(), 1, 4); i < n; ++i) {
            sqlite3 *h = nullptr;
            if (sqlite3_open_v2(file, &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "the floor cannot open %s: %s\n", file, sqlite3_errmsg(h));
                std::exit(2);
            }
            sqlite3_exec(h, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
            m_handles.push_back(h);
        }
    }
    ~OwnReadConnections()
    {
        for (sqlite3 *h : m_handles)
            sqlite3_close_v2(h);
    }
    OwnReadConnections(const OwnReadConnections &) = delete;
    OwnReadConnections &operator=(const OwnReadConnections &) = delete;
    const std::vector<sqlite3 *> &handles() const { return m_handles; }

private:
    std::vector<sqlite3 *> m_handles;
};
