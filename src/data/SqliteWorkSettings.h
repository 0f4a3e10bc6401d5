#pragma once

#include <QtGlobal>

class Db;

// The settings of a SQLite connection for one long piece of write work (a restore, a closing run),
// set again as they were when the guard goes; nothing on PostgreSQL. A larger page cache: work that
// writes more pages in a transaction than the default cache holds would spill them into the journal
// before its commit, and it would read the indexes it walks again and again. Optionally statement
// and savepoint journals in memory: work that keeps a savepoint per item would otherwise write the
// pages it changes into a scratch file for each item. Neither touches what a commit makes durable.
// Changing where temporary data goes drops the connection's temporary tables; the program keeps none.
class SqliteWorkSettings {
public:
    explicit SqliteWorkSettings(Db &db, bool journalsInMemory = false, int cacheKibibytes = 65536);
    ~SqliteWorkSettings();
    SqliteWorkSettings(const SqliteWorkSettings &) = delete;
    SqliteWorkSettings &operator=(const SqliteWorkSettings &) = delete;

private:
    void restore();
    Db &m_db;
    qint64 m_cacheBefore = 0;
    qint64 m_tempStoreBefore = 0;
    bool m_cacheSet = false;
    bool m_tempStoreSet = false;
};
