/*
 * Builds a throwaway PostgreSQL server step by step and drives it through its command-line
 * programs. The constructor finds the programs, makes the folder, runs initdb, replaces the access
 * rules and tries ports until a server starts; a step that fails leaves its reason in m_failure
 * and ends the work there. Every external command goes through run(), which waits for it and
 * reduces the outcome to a bool and a text. m_running records whether a server is up, and the
 * destructor, stop() and start() act on it.
 */
#include "PrivateCluster.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {

QString newestServerBin()
{
    // Sorted as numbers, since as plain text "9.6" would come after "16". The walk goes from the
    // highest version down and passes over a folder that lacks pg_ctl or initdb, as one with
    // client programs alone does.
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric.compare(a, b) < 0; });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/pg_ctl")) && QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return QString();
}

// A loopback port that nobody listens on at this moment.
int freePort()
{
    // Listening on port 0 lets the system choose the port. The probe closes on return, which frees
    // the port for the server but also for any other program, so the caller must be ready to try
    // again.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

PrivateCluster::PrivateCluster()
{
    m_bin = newestServerBin();
    if (m_bin.isEmpty()) {
        m_failure = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql/*/bin");
        return;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("mensalto-cluster.XXXXXX")));
    if (!m_dir->isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return;
    }
    // This comes before initdb, while the folder is still empty, so handing over the folder itself
    // is enough: what initdb creates in it then belongs to "postgres" already.
    if (::geteuid() == 0) {
        // The server refuses to run as root: the folder goes to the user "postgres".
        const passwd *pg = ::getpwnam("postgres");
        if (!pg || ::chown(QFile::encodeName(m_dir->path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
            m_failure = QStringLiteral("running as root, and there is no user \"postgres\" to run the server as");
            return;
        }
        m_asPostgres = true;
    }
    QString out;
    if (!run(m_bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"),
              QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")},
             &out, true)) {
        m_failure = QStringLiteral("initdb failed: ") + out;
        return;
    }
    // The server uses the first line that matches, so the two lines for "postgres" must stand
    // before the ones for all roles; otherwise the superuser would be asked for a password too.
    const QByteArray hba = "local all postgres trust\n"
                           "host  all postgres 127.0.0.1/32 trust\n"
                           "local all all scram-sha-256\n"
                           "host  all all 127.0.0.1/32 scram-sha-256\n";
    const QString staged = m_dir->filePath(QStringLiteral("pg_hba.conf"));
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(hba) != hba.size()) {
        m_failure = QStringLiteral("cannot write pg_hba.conf");
        return;
    }
    // Closing writes out what QFile still buffers, so that cp reads the whole text. The copy runs
    // as the server's user because the data folder belongs to that user.
    file.close();
    if (!run(QStringLiteral("cp"), {staged, dataDir() + QStringLiteral("/pg_hba.conf")}, &out, true)) {
        m_failure = QStringLiteral("cannot place pg_hba.conf: ") + out;
        return;
    }
    // A port free a moment ago can be taken before the server binds it: then another one.
    for (int attempt = 0; attempt < 20 && !m_running; ++attempt) {
        const int port = freePort();
        if (port > 0 && startOn(port))
            m_port = port;
    }
    // Here m_failure holds the text of the last failed start. After a success it may still hold
    // that of an earlier attempt, and has to be emptied because callers read an empty text as a
    // running cluster.
    if (!m_running)
        m_failure = QStringLiteral("the server did not start: ") + m_failure;
    else
        m_failure.clear();
}

PrivateCluster::~PrivateCluster()
{
    // An immediate stop skips the orderly shutdown, as the data is thrown away anyway. It waits
    // for the end because m_dir is destroyed after this body and removes the folder the server
    // works in.
    if (m_running)
        run(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                                QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr, true);
}

QString PrivateCluster::dataDir() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("data")) : QString();
}

bool PrivateCluster::startOn(int port)
{
    QString out;
    // The socket goes into the cluster's own folder, so the system's socket folder is not needed.
    // Turning off the syncing to disk gains speed at the price of durability, which a temporary
    // cluster can do without.
    const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c full_page_writes=off "
                                           "-c synchronous_commit=off")
                                .arg(port)
                                .arg(m_dir->path());
    const bool ok = run(m_bin + QStringLiteral("/pg_ctl"),
                        {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), m_dir->filePath(QStringLiteral("server.log")),
                         QStringLiteral("-w"), QStringLiteral("-o"), options, QStringLiteral("start")},
                        &out, true);
    m_running = ok;
    // pg_ctl's own output seldom names the cause, such as a port in use, so the server's log is
    // added to it. The log is appended to, so it also holds the earlier attempts.
    if (!ok) {
        QFile log(m_dir->filePath(QStringLiteral("server.log")));
        m_failure = out + (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
    }
    return ok;
}

QString PrivateCluster::logText() const
{
    QFile log(m_dir ? m_dir->filePath(QStringLiteral("server.log")) : QString());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool PrivateCluster::stop()
{
    if (!m_running)
        return true;
    QString out;
    if (!run(m_bin + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
             &out, true))
        return false;
    // Cleared only after a successful stop: after a failed one the destructor still tries to end
    // the server.
    m_running = false;
    return true;
}

bool PrivateCluster::start()
{
    return m_running || startOn(m_port);
}

bool PrivateCluster::psql(const QStringList &arguments, QString *output, const QString &inputFile) const
{
    // -X keeps a personal psqlrc from changing the result, and ON_ERROR_STOP makes a failed
    // statement in a script end psql with a non-zero exit code, which run() turns into false.
    QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                     QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres")};
    args += arguments;
    return run(m_bin + QStringLiteral("/psql"), args, output, false, inputFile);
}

bool PrivateCluster::run(const QString &program, const QStringList &arguments, QString *output, bool asServerUser,
                         const QString &inputFile) const
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A folder the user "postgres" may enter, so that the server programs never complain of it.
    process.setWorkingDirectory(QDir::tempPath());
    // The "--" ends runuser's own options, so that those of the program, such as -D, reach the
    // program.
    if (asServerUser && m_asPostgres)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        if (output)
            *output = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.waitForFinished(-1);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // The exit code means something only after a normal exit, so a crashed program counts as
    // failed whatever its code.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
