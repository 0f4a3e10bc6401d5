#pragma once

#include "PrivateCluster.h"

#include "common/SessionSettings.h"

#include <QString>

#include <memory>

class Db;

// A PostgreSQL cluster of the test's own, set up as the README's server section says: its
// scripts/server/store.sql, fed to psql on standard input, makes the store's database and its
// roles, and once more a second, empty database for the same people (StoreDatabase2); pg_hba.conf
// holds the README's lines for the two databases (loopback in place of the shop's network) after
// the superuser's own, and nothing else: no line lets another role into any other database, and
// none lets a test role in without its password. The owner has made the store's tables.
class StoreCluster {
public:
    static constexpr char16_t StoreDatabase[] = u"mensalto";
    static constexpr char16_t StoreDatabase2[] = u"mensalto2";

    StoreCluster();

    // Why there is no cluster to test on (for QSKIP); empty when there is one.
    const QString &unavailable() const { return m_unavailable; }
    // Why the set-up as the README says failed (the test fails); empty when it worked.
    const QString &setupError() const { return m_setupError; }

    PrivateCluster &cluster() { return *m_cluster; }
    int port() const { return m_cluster->port(); }
    // A seat's settings for this server: remote, its address and port, nothing else (no user, no
    // database).
    TSessionSettings seat() const;
    // The owner's connection to the store's database (raises DbError).
    std::unique_ptr<Db> ownerConnection() const;
    // Enters, on the owner's connection, what a seat's slips are entered with: the customer
    // 喫茶ポプラ (A1, closing on the 20th, collected the 10th of the next month) and the menu item
    // 定食 (101, 2400 yen, taxed). Gives the customer's ID. Raises DbError.
    static qint64 AddCafeAndSetMeal(Db &owner);
    // The lines put into pg_hba.conf for the two databases.
    const QString &storeLines() const { return m_lines; }

private:
    bool setUp();
    std::unique_ptr<PrivateCluster> m_cluster;
    QString m_unavailable;
    QString m_setupError;
    QString m_lines;
};
