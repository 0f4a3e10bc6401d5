// The sessions a seat holds on a server set up as the README says (its store.sql and only its
// pg_hba.conf lines), in the windows offscreen with the message script: one, for its work and its
// reports alike, so that a role limited to one session opens the store and runs every report and
// the tax worksheet; a limit met (the role's, the whole server's) is said in the seat's language,
// naming the limit, and the seat goes on once a session is free.
#include "PrivateHome.h"
#include "ServerSeat.h"
#include "StoreCluster.h"
#include "TestDatabase.h"

#include "app/MainActions.h"
#include "app/OpenDatabase.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/PostgresConnectError.h"
#include "widgets/ui/ReportFrame.h"

#include <QAction>
#include <QFile>
#include <QTest>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The message script, with something done as a message is shown (a session freed while the seat
// asks whether to try again, say).
class MessagesWhile : public ScriptedMessages {
public:
    std::function<void(const QString &text)> onShow;
    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override
    {
        if (onShow)
            onShow(text);
        return ScriptedMessages::show(kind, buttons, text);
    }
};

// Every report the menus offer: the entries of the six report sub-menus.
QStringList reportActions()
{
    QStringList actions;
    for (const char *menu : {"uriage", "Kaishuu", "Siire", "Siharai", "Zaiko", "eBunseki"})
        for (const QString &entry : SubMenuEntries(QLatin1String(menu)))
            if (entry != u"-")
                actions << entry;
    return actions;
}

} // namespace

class tst_SeatSessions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roleOfOneSessionRunsEveryReport_data();
    void roleOfOneSessionRunsEveryReport();
    void oneSessionBeforeAndAfterTheFirstReport();
    void roleLimitMetNamesTheRole();
    void fullServerSaidTrulyAndTheSeatGoesOn();

private:
    // The seat's settings file: the server, its store's database and the user.
    void writeSeatIni(const QString &user);
    // Opens the seat as the program starts, the password given at the login box.
    void startSeat(MainSeat &seat, const QString &password);
    // Starts the seat while the server refuses it a session: at the question whether to try again,
    // one session held is ended (by the user `holder`) and the answer is yes. The messages shown.
    QStringList startAsASessionIsFreed(MainSeat &seat, const QString &password, const QString &holder);
    // The server's sessions of a role (the psql of the tests is the superuser's).
    int sessionsOf(const QString &role);
    // Whether the role's sessions come to count within a generous while.
    bool sessionsCome(const QString &role, int count);
    // Sessions of a role held open outside the program, one more each call while the server takes
    // it; the server's refusal otherwise (empty when the session opened).
    QString holdSession(const QString &user, const QString &password);
    // Ends the last session held and waits until the server has ended it.
    bool freeOneSession(const QString &user);

    std::unique_ptr<StoreCluster> m_store;
    std::vector<PGconn *> m_held;
};

void tst_SeatSessions::initTestCase()
{
    UsePrivateTestHome();
    m_store = std::make_unique<StoreCluster>();
    if (!m_store->unavailable().isEmpty())
        QSKIP(qPrintable(m_store->unavailable()));
    QVERIFY2(m_store->setupError().isEmpty(), qPrintable(m_store->setupError()));
    // A clerk whose role may hold one session at a time.
    QString out;
    QVERIFY2(m_store->cluster().psql({QStringLiteral("-c"), QStringLiteral("ALTER ROLE clerk1 CONNECTION LIMIT 1")}, &out), qPrintable(out));
    // The store keeps stock and has a food, as the stock reports want.
    QVERIFY2(m_store->cluster().psql({QStringLiteral("-d"), QString::fromUtf16(StoreCluster::StoreDatabase), QStringLiteral("-c"),
                                      QStringLiteral("UPDATE FoundInfo SET StockFlg = 1; "
                                                     "INSERT INTO FoodsPri (FoodsNo, FoodsName) VALUES ('F1', '牛肉')")},
                                     &out),
             qPrintable(out));
}

void tst_SeatSessions::init()
{
    QFile::remove(GetIniFileName());
}

void tst_SeatSessions::cleanup()
{
    for (PGconn *conn : m_held)
        PQfinish(conn);
    m_held.clear();
    // The next case starts with no session of the seat's roles left.
    for (const char *role : {"clerk1", "viewer1", "mensalto_owner"})
        QVERIFY(sessionsCome(QLatin1String(role), 0));
}

void tst_SeatSessions::writeSeatIni(const QString &user)
{
    QVERIFY(WriteSeatIni(*m_store, user, QString::fromUtf16(StoreCluster::StoreDatabase)));
}

void tst_SeatSessions::startSeat(MainSeat &seat, const QString &password)
{
    seat.main->dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    seat.dm.loginPrompt = [password](LoginRequest &r) {
        r.password = password;
        return true;
    };
    seat.main->StartSession();
}

QStringList tst_SeatSessions::startAsASessionIsFreed(MainSeat &seat, const QString &password, const QString &holder)
{
    MessagesWhile messages;
    const QString again = QString::fromUtf16(ServerUnreachableAtStartQuestion);
    bool freed = false;
    messages.onShow = [&](const QString &text) {
        if (text == again)
            freed = freeOneSession(holder);
    };
    messages.answer(MsgAnswer::Ok);
    messages.answer(MsgAnswer::Yes);
    startSeat(seat, password);
    if (!freed)
        return {QStringLiteral("no session was freed")};
    return messages.texts();
}

int tst_SeatSessions::sessionsOf(const QString &role)
{
    QString out;
    const bool ran = m_store->cluster().psql({QStringLiteral("-At"), QStringLiteral("-c"),
                                              QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'").arg(role)},
                                             &out);
    return ran ? out.trimmed().toInt() : -1;
}

bool tst_SeatSessions::sessionsCome(const QString &role, int count)
{
    return QTest::qWaitFor([&] { return sessionsOf(role) == count; }, 20000);
}

QString tst_SeatSessions::holdSession(const QString &user, const QString &password)
{
    const QByteArray conninfo = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 application_name=other")
                                    .arg(m_store->port())
                                    .arg(QString::fromUtf16(StoreCluster::StoreDatabase), user, password)
                                    .toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    if (PQstatus(conn) == CONNECTION_OK) {
        m_held.push_back(conn);
        return QString();
    }
    const QString refusal = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    return refusal.isEmpty() ? QStringLiteral("refused") : refusal;
}

bool tst_SeatSessions::freeOneSession(const QString &user)
{
    if (m_held.empty())
        return false;
    const int before = sessionsOf(user);
    PQfinish(m_held.back());
    m_held.pop_back();
    return sessionsCome(user, before - 1);
}

void tst_SeatSessions::roleOfOneSessionRunsEveryReport_data()
{
    QTest::addColumn<QString>("action");
    const QStringList actions = reportActions();
    QVERIFY(actions.contains(QStringLiteral("etaxes2")));
    for (const QString &action : actions)
        QTest::newRow(qPrintable(action)) << action;
}

// A clerk whose role may hold one session opens the store and runs a report (each kind in turn, the
// tax worksheet too) as the program does: nothing is said, and the seat's one session is all it holds.
void tst_SeatSessions::roleOfOneSessionRunsEveryReport()
{
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def && !def->window.isEmpty());
    writeSeatIni(QStringLiteral("clerk1"));
    ScriptedMessages messages;
    MainSeat seat;
    startSeat(seat, QStringLiteral("clerk-secret"));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(seat.main->actionState(), 20);
    QCOMPARE(sessionsOf(QStringLiteral("clerk1")), 1);

    seat.main->execute(action);
    QWidget *window = seat.main->childWindow(def->window);
    QVERIFY(window);
    QCoreApplication::processEvents();
    // Its refresh once more, where it has one, as the user's 更新 would run it.
    if (auto *refresh = window->findChild<QAction *>(QStringLiteral("eRefresh")); refresh && refresh->isEnabled())
        refresh->trigger();
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(sessionsOf(QStringLiteral("clerk1")), 1);
    QVERIFY(seat.main->close());
}

// An owner, whom no limit holds, has one session from the open on: the first report and the tax
// worksheet read on it and open no other; none is left once the program ends.
void tst_SeatSessions::oneSessionBeforeAndAfterTheFirstReport()
{
    const QString owner = QStringLiteral("mensalto_owner");
    writeSeatIni(owner);
    ScriptedMessages messages;
    {
        MainSeat seat;
        startSeat(seat, QStringLiteral("owner-secret"));
        QCOMPARE(seat.main->actionState(), 20);
        QCOMPARE(sessionsOf(owner), 1);
        seat.main->execute(QStringLiteral("Uriage_U1"));
        QVERIFY(seat.main->childWindow(QStringLiteral("TfmSalesTotal")));
        QCOMPARE(sessionsOf(owner), 1);
        seat.main->execute(QStringLiteral("etaxes2"));
        QVERIFY(seat.main->childWindow(QStringLiteral("Tfmtaxes2")));
        QCOMPARE(sessionsOf(owner), 1);
        QVERIFY(seat.main->close());
    }
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QVERIFY(sessionsCome(owner, 0));
}

// The clerk's one session is taken (another seat of the same user): the seat says so, naming the
// user, in its own words; asked whether to try again once the other has ended, it opens the store.
void tst_SeatSessions::roleLimitMetNamesTheRole()
{
    const QString clerk = QStringLiteral("clerk1");
    QCOMPARE(holdSession(clerk, QStringLiteral("clerk-secret")), QString());
    QVERIFY(!holdSession(clerk, QStringLiteral("clerk-secret")).isEmpty());
    writeSeatIni(clerk);
    MainSeat seat;
    QCOMPARE(startAsASessionIsFreed(seat, QStringLiteral("clerk-secret"), clerk),
             (QStringList{RoleConnectionLimitText(clerk), QString::fromUtf16(ServerUnreachableAtStartQuestion)}));
    QCOMPARE(seat.main->actionState(), 20);
    QCOMPARE(sessionsOf(clerk), 1);
    QVERIFY(seat.main->close());
}

// Other sessions take every place the server has (max_connections, less its superusers' slots):
// the seat starting then is told that the server is full and what frees a place, not that it is
// ending; it goes on, and opens the store once a place is free. A seat that has its session runs its
// reports on it while the server is full, without a word.
void tst_SeatSessions::fullServerSaidTrulyAndTheSeatGoesOn()
{
    PrivateCluster &cluster = m_store->cluster();
    QString out;
    QVERIFY2(cluster.psql({QStringLiteral("-c"), QStringLiteral("ALTER SYSTEM SET max_connections = 8")}, &out), qPrintable(out));
    QVERIFY(cluster.stop());
    QVERIFY(cluster.start());
    struct Reset {
        PrivateCluster &cluster;
        ~Reset()
        {
            cluster.psql({QStringLiteral("-c"), QStringLiteral("ALTER SYSTEM RESET max_connections")});
            cluster.stop();
            cluster.start();
        }
    } reset{cluster};

    const QString viewer = QStringLiteral("viewer1");
    QString refusal;
    for (int i = 0; i < 50 && refusal.isEmpty(); ++i)
        refusal = holdSession(viewer, QStringLiteral("viewer-secret"));
    QVERIFY2(refusal.contains(QLatin1String("too many clients")) || refusal.contains(QLatin1String("remaining connection slots")),
             qPrintable(refusal));
    QVERIFY(!m_held.empty());

    const QString owner = QStringLiteral("mensalto_owner");
    writeSeatIni(owner);
    MainSeat seat;
    QCOMPARE(startAsASessionIsFreed(seat, QStringLiteral("owner-secret"), viewer),
             (QStringList{QString::fromUtf16(ServerFullText), QString::fromUtf16(ServerUnreachableAtStartQuestion)}));
    QCOMPARE(seat.main->actionState(), 20);
    QCOMPARE(sessionsOf(owner), 1);

    // The server is full again (the seat took the place freed); the seat's reports read all the same.
    QVERIFY(!holdSession(viewer, QStringLiteral("viewer-secret")).isEmpty());
    ScriptedMessages messages;
    seat.main->execute(QStringLiteral("Uriage_U1"));
    auto *totals = qobject_cast<ReportFrame *>(seat.main->childWindow(QStringLiteral("TfmSalesTotal")));
    QVERIFY(totals);
    totals->eRefresh->trigger();
    seat.main->execute(QStringLiteral("etaxes2"));
    QVERIFY(seat.main->childWindow(QStringLiteral("Tfmtaxes2")));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(sessionsOf(owner), 1);
    QVERIFY(seat.main->close());
}

QTEST_MAIN(tst_SeatSessions)
#include "tst_seatsessions.moc"
