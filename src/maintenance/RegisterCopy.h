#pragma once

#include "data/Db.h"
#include "data/DbError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The register copy: chosen register tables of the open database copied, whole rows and all, into
// another database of this program (a second store, new books), after which the copy forgets what
// belongs to the old books: the store's identity, the cleared-up-to date and the partners'
// balances. A local database copies into another folder, a server database into another database
// of the same server. The copy is one transaction of the target: it is complete, or the target is
// left as it was. A folder without a database gets its file built under a temporary name and
// renamed to mensalto.db only once the copy is complete, so that a copy that fails or is killed
// never leaves a half-made database there; the temporary files a killed copy leaves are removed
// by the next copy into that folder.

// One entry of the copyable list: the table and its text there.
struct CopyableTable {
    QString table;
    QString description;
};
// The 18 register tables in the list's order.
QList<CopyableTable> CopyableTableList();

// The tables of the copy that go with an entry: CostMast brings its recipe lines CostDetl.
QStringList TablesCopiedWith(const QString &table);

// The slip headers a target may hold (sales, receipts, purchases, payments, stocktaking, stock
// moves): replaced registers would leave such slips pointing at other partners, foods and goods.
QStringList SlipHeaderTables();

// Whether `target` names the database `current` is: a folder by the device and inode of the folder
// and of its database file, so that a trailing separator, a relative path or a symbolic link makes
// no difference; a server database by its name on the same server. Never raises.
bool IsCurrentDatabase(const Db &current, const QString &target);

// A target refused before anything was written; the message names it (ReportDbError shows it).
class CopyTargetRefused : public DbError {
public:
    explicit CopyTargetRefused(const QString &message) : DbError(DbErrorKind::Other, message) {}
};

// Called before each entry of the list (index 1 to count) with the entry's text; raising from it
// stops the copy, which then leaves the target as it was.
using RegisterCopyProgress = std::function<void(int index, int count, const QString &description)>;

// The database a copy writes into, opened for the copy.
class RegisterCopyTarget {
public:
    // Opens the target of a copy from `current`: a folder (local) or the name of a database on the
    // server of `current`, which must be one of serverDatabases. A folder without a database file
    // gets one, made in the copy's transaction. Raises CopyTargetRefused when the target is not a
    // folder or not a database of the server, is the current database, is not one of this
    // program's databases, or is of an older version; DbError when it cannot be reached. Removes
    // the temporary files that killed copies left in the folder.
    // The refusals of open that need no connection: the folder or server database is not there, or
    // it is the current database. Raises CopyTargetRefused.
    static void check(const Db &current, const QString &target, const QStringList &serverDatabases = {});
    static std::unique_ptr<RegisterCopyTarget> open(const Db &current, const QString &target,
                                                    const QStringList &serverDatabases = {});
    ~RegisterCopyTarget();
    RegisterCopyTarget(const RegisterCopyTarget &) = delete;
    RegisterCopyTarget &operator=(const RegisterCopyTarget &) = delete;

    Db &db() { return *m_db; }
    // The target as users read it (the folder, or the database name).
    const QString &name() const { return m_name; }
    // The target's database is made by the copy (the folder held none).
    bool isNew() const { return m_new; }
    // The number of slips the target holds (0 for a new one).
    qint64 slipCount();

    // Copies the tables of `tables` (the list's entries, by name without regard to case) from
    // source and clears the copy: FoundInfo's DelDate, StoreNo and StoreName become NULL, the
    // balances FirstClaim, ZanClaim and LastClaim of customers and suppliers 0. Each row passes the
    // column rules of a write before it is sent; identities are kept and the counters set after
    // them. Raises DbError; the target is then as it was.
    void copy(Db &source, const QStringList &tables, const RegisterCopyProgress &progress = {});

private:
    RegisterCopyTarget() = default;
    void removeMadeFile();
    void putInPlace();

    std::unique_ptr<Db> m_db;
    QString m_madeFile;  // a new database: the temporary file it is built in
    QString m_finalFile; // a new database: mensalto.db in the folder
    QString m_name;
    bool m_new = false;
    bool m_needsSchema = false;
    bool m_committed = false;
};
