#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL cluster of one test's own, in a temporary folder and on a free loopback port, that
// the test may stop and start again (the shared server of MENSALTO_TEST_PG must stay up for the
// other tests). Its superuser "postgres" logs in from loopback without a password, every other role
// with one (scram-sha-256), as on the server ./test.sh starts. Made with the server programs of
// /usr/lib/postgresql/<version>/bin; run as the user "postgres" when the test runs as root.
class PrivateCluster {
public:
    PrivateCluster();
    ~PrivateCluster(); // stops the server and removes the folder
    PrivateCluster(const PrivateCluster &) = delete;
    PrivateCluster &operator=(const PrivateCluster &) = delete;

    // Empty when the cluster runs; otherwise why it could not be made (for QSKIP).
    const QString &failure() const { return m_failure; }
    int port() const { return m_port; }
    QString dataDir() const;
    QString binDir() const { return m_bin; }

    // What the server wrote to its log so far (each statement's error is there before the client
    // hears of it).
    QString logText() const;

    // Stops the server (fast shutdown: sessions are ended) and waits until it is down.
    bool stop();
    // Starts it again on the same port and waits until it takes connections.
    bool start();

    // Runs psql as the superuser on the database "postgres" with the arguments (for example -f and
    // a file, or -c and a command), reading inputFile as its standard input where one is named.
    // Stops at the first error; false with its output in output.
    bool psql(const QStringList &arguments, QString *output = nullptr, const QString &inputFile = {}) const;

private:
    bool run(const QString &program, const QStringList &arguments, QString *output, bool asServerUser,
             const QString &inputFile = {}) const;
    bool startOn(int port);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_failure;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
};
