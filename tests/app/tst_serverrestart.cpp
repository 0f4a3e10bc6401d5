// A seat whose PostgreSQL server is restarted under it, on a cluster of the test's own set up as the
// README says, in the main window offscreen with the message script: connecting again is work like
// any other (window activations, a timer and a report's 更新 during it read nothing and say
// nothing; the login goes on while a box is open), 保存 then stores the unsaved slip once; the
// close and a request to end the program ask about an unsaved slip whatever the server's state; and
// every maintenance item after a restart reaches its dialog at the first try, without a message.
#include "PrivateHome.h"
#include "StoreCluster.h"
#include "TestDatabase.h"

#include "app/MainActions.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Program.h"
#include "app/ui/Registrations.h"
#include "common/AppPaths.h"
#include "common/Currency.h"
#include "common/Messages.h"
#include "common/WorkInProgress.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "ledger/ui/PaymentSlipWindow.h"
#include "reports/ui/TotalsWindows.h"
#include "sales/SalesSlipEntry.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString LostText = QStringLiteral("データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。");
const QString SaveQuestion = QStringLiteral("編集中のデータを保存しますか？");
// A box of its own that a timer opens during the wait for the server.
const QString OtherBox = QStringLiteral("お知らせ");

// Lets events run until `done` holds, at most a generous minute; whether it held.
bool waitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer bound(60000);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(10);
    }
    return true;
}

bool typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    if (!grid->editCell(row, col))
        return false;
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    if (!editor)
        return false;
    editor->setText(text);
    return grid->commitEditor();
}

// The wait for the server as the program's wait dialog keeps it (events run, a request to end the
// program gives it up), with something done once at its first turn: whatever happens while the
// connection is being made again.
class MeanwhileWait : public ServerWait {
public:
    std::function<void()> meanwhile;
    bool ran = false;

    void begin(const QString &) override { m_cancelled = false; }
    bool keepWaiting() override
    {
        const WorkInProgress wait(nullptr, [this] { m_cancelled = true; });
        if (meanwhile) {
            const std::function<void()> once = std::exchange(meanwhile, {});
            ran = true;
            once();
        }
        QCoreApplication::processEvents();
        return !m_cancelled;
    }
    void end() override {}

private:
    bool m_cancelled = false;
};

// The message script, except that one box runs an event loop of its own, as a box on screen does,
// until `closeWhen` holds (at most a generous minute): then `heldUntil` tells whether it did.
class BoxOpenMessages : public ScriptedMessages {
public:
    std::function<bool()> closeWhen;
    bool heldUntil = false;

    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override
    {
        const MsgAnswer answer = ScriptedMessages::show(kind, buttons, text);
        if (text == OtherBox && closeWhen) {
            QEventLoop box;
            QTimer look;
            look.setInterval(200);
            QObject::connect(&look, &QTimer::timeout, &box, [&] {
                if (closeWhen()) {
                    heldUntil = true;
                    box.quit();
                }
            });
            QTimer::singleShot(60000, &box, &QEventLoop::quit);
            look.start();
            box.exec();
        }
        return answer;
    }
};

} // namespace

class tst_ServerRestart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void reconnectIsWorkLikeAnyOther_data();
    void reconnectIsWorkLikeAnyOther();
    void unsavedSlipIsAskedAbout_data();
    void unsavedSlipIsAskedAbout();
    void maintenanceReachesItsDialog_data();
    void maintenanceReachesItsDialog();
    void rightsTestsConnectAgain_data();
    void rightsTestsConnectAgain();

private:
    // The seat's settings: the store's database on the test's server, as user.
    void pointAt(Tdm &dm, const QString &user, const QString &password);
    // Rows of a table as the server's superuser counts them.
    qint64 count(const QString &table);
    // Stops the server and starts it again; the seat's sessions are gone.
    bool restart();
    // The seat has met its lost server (a statement failed), the server left stopped or started.
    bool lose(Tdm &dm, bool back);
    // Opens 売上伝票 with a new slip of one line typed, not saved.
    TfmSalesSlip *typeUnsavedSlip(TfmMain &main);
    // Opens the window of the action (売上伝票 or 入金伝票) with a new slip typed, not saved.
    bool typeUnsaved(TfmMain &main, const QString &action);

    std::unique_ptr<StoreCluster> m_store;
};

void tst_ServerRestart::initTestCase()
{
    UsePrivateTestHome();
    m_store = std::make_unique<StoreCluster>();
    if (!m_store->unavailable().isEmpty())
        QSKIP(qPrintable(m_store->unavailable()));
    QVERIFY2(m_store->setupError().isEmpty(), qPrintable(m_store->setupError()));
    MT_TRY(StoreCluster::AddCafeAndSetMeal(*m_store->ownerConnection()));
}

void tst_ServerRestart::init()
{
    // The action of the row before is over: the event loop runs between two of a user's.
    QTest::qWait(1);
    QFile::remove(GetIniFileName());
    if (m_store && m_store->unavailable().isEmpty()) {
        QVERIFY(m_store->cluster().start()); // up again after a failed row
        QString out;
        QVERIFY2(m_store->cluster().psql({QStringLiteral("-d"), QString::fromUtf16(StoreCluster::StoreDatabase), QStringLiteral("-c"),
                                          QStringLiteral("DELETE FROM SaleDetl; DELETE FROM SaleMast; DELETE FROM MInnDetl; "
                                                         "DELETE FROM MInnMast")},
                                         &out),
                 qPrintable(out));
    }
}

void tst_ServerRestart::pointAt(Tdm &dm, const QString &user, const QString &password)
{
    dm.remoteSessionAllowed = true;
    dm.sessionSettings = m_store->seat();
    dm.sessionSettings.RemoteUser = user;
    dm.sessionSettings.RemoteDatabase = QString::fromUtf16(StoreCluster::StoreDatabase);
    dm.sessionSettings.RemoteTimeout = 60;
    dm.loginPrompt = [password](LoginRequest &r) {
        r.password = password;
        return true;
    };
    dm.applySessionSettings();
}

qint64 tst_ServerRestart::count(const QString &table)
{
    QString out;
    const bool ran = m_store->cluster().psql({QStringLiteral("-At"), QStringLiteral("-d"), QString::fromUtf16(StoreCluster::StoreDatabase),
                                              QStringLiteral("-c"), QStringLiteral("SELECT count(*) FROM %1").arg(table)},
                                             &out);
    return ran ? out.trimmed().toLongLong() : -1;
}

bool tst_ServerRestart::restart()
{
    return m_store->cluster().stop() && m_store->cluster().start();
}

bool tst_ServerRestart::lose(Tdm &dm, bool back)
{
    if (!m_store->cluster().stop())
        return false;
    try {
        dm.db()->scalar(QStringLiteral("SELECT 1"));
    } catch (const DbError &) {
    }
    return dm.serverLost() && (!back || m_store->cluster().start());
}

TfmSalesSlip *tst_ServerRestart::typeUnsavedSlip(TfmMain &main)
{
    main.execute(QStringLiteral("UriageCard"));
    auto *slip = qobject_cast<TfmSalesSlip *>(main.childWindow(QStringLiteral("TfmSalesSlip")));
    if (!slip)
        return nullptr;
    slip->eAdd->trigger();
    if (slip->editState() != EditState::Insert || !typeCell(slip->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"))
        || !typeCell(slip->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("2")))
        return nullptr;
    return slip;
}

bool tst_ServerRestart::typeUnsaved(TfmMain &main, const QString &action)
{
    if (action == u"UriageCard")
        return typeUnsavedSlip(main) != nullptr;
    main.execute(action);
    auto *w = qobject_cast<PaymentSlipWindow *>(main.childWindow(QStringLiteral("TfmSaleDepoSlip")));
    if (!w)
        return false;
    w->eAdd->click();
    if (w->state() != PaymentSlipWindow::EditState::Insert || !w->setPartnerByCode(QStringLiteral("A1")))
        return false;
    w->SlipGrid->setCellText(1, 1, QStringLiteral("101"));
    w->SlipGrid->setCellText(1, 4, QStringLiteral("3000"));
    w->RecalcTotal();
    return w->ePost->isEnabled();
}

void tst_ServerRestart::reconnectIsWorkLikeAnyOther_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the connection is made again
    QTest::addColumn<bool>("activatedFirst"); // the slip window came forward before 保存
    QTest::addColumn<QStringList>("said");
    QTest::newRow("windows activated") << "activate" << false << QStringList();
    QTest::newRow("a timer reads the slip list") << "timer" << false << QStringList();
    QTest::newRow("a report's 更新") << "report" << false << QStringList();
    QTest::newRow("a box is open") << "box" << false << QStringList{OtherBox};
    QTest::newRow("slip window activated before 保存, and meanwhile")
        << "activate" << true << QStringList{LostText};
}

// The server restarted under a seat with a slip typed and not saved: 保存 connects again and
// stores the slip once. Whatever happens while the connection is made (the slip window and a report
// window activated, a timer's read, a report's 更新) reads nothing on the old session and says
// nothing; a box opened meanwhile does not hold the login up. The slip window activated after the
// restart, before 保存, says once that the server is lost, and never again when it comes forward.
void tst_ServerRestart::reconnectIsWorkLikeAnyOther()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, activatedFirst);
    QFETCH(QStringList, said);
    BoxOpenMessages messages;
    Tdm dm;
    pointAt(dm, QStringLiteral("clerk1"), QStringLiteral("clerk-secret"));
    MeanwhileWait wait;
    dm.serverWait = &wait;
    Services services(dm);
    WindowRegistry registry;
    RegisterAllWindows(registry);
    TfmMain main(services, registry);
    main.resize(1280, 800);
    main.show();
    QVERIFY(main.OpenDatabase());
    main.execute(QStringLiteral("Uriage_U1"));
    auto *report = qobject_cast<TotalsWindow *>(main.childWindow(QStringLiteral("TfmSalesTotal")));
    QVERIFY(report);
    TfmSalesSlip *slip = typeUnsavedSlip(main);
    QVERIFY(slip);
    QMdiArea *area = main.mdiArea();
    QMdiSubWindow *slipFrame = qobject_cast<QMdiSubWindow *>(slip->parentWidget());
    QMdiSubWindow *reportFrame = qobject_cast<QMdiSubWindow *>(report->parentWidget());
    QVERIFY(slipFrame && reportFrame);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));

    QVERIFY(restart());
    const auto comeForward = [&] {
        area->setActiveSubWindow(reportFrame);
        area->setActiveSubWindow(slipFrame);
    };
    if (activatedFirst) {
        // Each box closed brings the window forward again: it is said once.
        comeForward();
        comeForward();
        comeForward();
    }
    wait.meanwhile = [&] {
        if (meanwhile == u"activate") {
            comeForward();
        } else if (meanwhile == u"timer") {
            QTimer::singleShot(0, slip, [slip] { slip->eRefresh->trigger(); });
        } else if (meanwhile == u"report") {
            QTimer::singleShot(0, report, [report] { report->eRefresh->trigger(); });
        } else if (meanwhile == u"box") {
            // The login is seen made on the server while the box stays open.
            messages.closeWhen = [this] {
                QString out;
                return m_store->cluster().psql({QStringLiteral("-At"), QStringLiteral("-c"),
                                                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'clerk1' "
                                                               "AND state = 'idle'")},
                                               &out)
                    && out.trimmed().toInt() > 0;
            };
            QTimer::singleShot(0, &main, [] { ShowWarning(OtherBox); });
        }
    };
    slip->ePost->trigger();
    QVERIFY(wait.ran);
    QVERIFY2(messages.texts() == said, qPrintable(messages.texts().join(u'\n')));
    if (meanwhile == u"box")
        QVERIFY(messages.heldUntil);
    QCOMPARE(slip->editState(), EditState::Browse);
    QVERIFY(!dm.serverLost());
    QCOMPARE(count(QStringLiteral("SaleMast")), 1);
    QCOMPARE(count(QStringLiteral("SaleDetl")), 1);
    // Afterwards the windows read again as they come forward, and nothing more is said.
    comeForward();
    report->eRefresh->trigger();
    QVERIFY2(messages.texts() == said, qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(count(QStringLiteral("SaleMast")), 1);
}

void tst_ServerRestart::unsavedSlipIsAskedAbout_data()
{
    QTest::addColumn<QString>("action");           // the slip's window
    QTest::addColumn<QString>("table");            // where its slip is stored
    QTest::addColumn<bool>("signal");             // a request to end the program, else the main window's ×
    QTest::addColumn<bool>("back");               // the server is up again
    QTest::addColumn<QString>("answers");          // to the question, one per request: Y はい, N いいえ
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<int>("stored");
    const QString yes = QStringLiteral("Y");
    const QString no = QStringLiteral("N");
    const QString yesThenNo = QStringLiteral("YN");
    const QStringList once{SaveQuestion};
    const QStringList twice{SaveQuestion, LostText, SaveQuestion};
    const std::pair<const char *, const char *> windows[] = {{"UriageCard", "SaleMast"}, {"InMoney", "MInnMast"}};
    for (const auto &[action, table] : windows) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", action, name) << QString::fromLatin1(action) << QString::fromLatin1(table);
        };
        row("×, server back: はい stores it") << false << true << yes << once << 1;
        row("SIGTERM, server back: はい stores it") << true << true << yes << once << 1;
        row("×, server away: いいえ") << false << false << no << once << 0;
        row("SIGTERM, server away: いいえ") << true << false << no << once << 0;
        row("×, server away: はい keeps the slip, × again, いいえ") << false << false << yesThenNo << twice << 0;
        row("SIGTERM, server away: はい keeps the slip, SIGTERM again, いいえ") << true << false << yesThenNo << twice << 0;
    }
}

// A slip typed and not saved, the server lost meanwhile: the main window's × and a request to end
// the program both ask about the slip. はい connects again and stores it once when the server is
// back; while it is away, はい says so and keeps the slip and the program, and the next request
// asks again.
void tst_ServerRestart::unsavedSlipIsAskedAbout()
{
    QFETCH(QString, action);
    QFETCH(QString, table);
    QFETCH(bool, signal);
    QFETCH(bool, back);
    QFETCH(QString, answers);
    QFETCH(QStringList, said);
    QFETCH(int, stored);
    Program program;
    ScriptedMessages messages;
    pointAt(program.dm, QStringLiteral("clerk1"), QStringLiteral("clerk-secret"));
    program.fmMain->resize(1280, 800);
    program.fmMain->show();
    QVERIFY(program.fmMain->OpenDatabase());
    QVERIFY(typeUnsaved(*program.fmMain, action));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QVERIFY(lose(program.dm, back));

    for (int i = 0; i < answers.size(); ++i) {
        messages.answer(answers[i] == u'Y' ? MsgAnswer::Yes : MsgAnswer::No);
        const qsizetype before = messages.texts().size();
        if (signal)
            ::raise(SIGTERM);
        else
            program.fmMain->close();
        const bool last = i + 1 == answers.size();
        // The request is answered from the event loop; the question and what follows it come then.
        QVERIFY(waitFor([&] { return program.fmMain->closed() || messages.texts().size() >= before + (last ? 1 : 2); }));
        QCOMPARE(program.fmMain->closed(), last);
    }
    QVERIFY2(messages.texts() == said, qPrintable(messages.texts().join(u'\n')));
    if (!back)
        QVERIFY(m_store->cluster().start());
    QCOMPARE(count(table), stored);
}

void tst_ServerRestart::maintenanceReachesItsDialog_data()
{
    QTest::addColumn<QString>("action");
    for (const MainActionDef &def : MainActionDefs())
        if (def.kind == ActionKind::Maintenance)
            QTest::newRow(qPrintable(def.name)) << def.name;
}

// Each item of the 保守 menu (the maintenance pattern), chosen by the owner after the server was
// restarted: the connection is made again and its dialog opens, at the first try, with no message.
void tst_ServerRestart::maintenanceReachesItsDialog()
{
    QFETCH(QString, action);
    ScriptedMessages messages;
    Tdm dm;
    pointAt(dm, QStringLiteral("mensalto_owner"), QStringLiteral("owner-secret"));
    Services services(dm);
    WindowRegistry registry;
    RegisterAllWindows(registry);
    TfmMain main(services, registry);
    QStringList dialogs;
    main.dialogRunner = [&](QDialog &d) {
        dialogs << d.objectName();
        return int(QDialog::Rejected);
    };
    QVERIFY(main.OpenDatabase());
    Db *db = dm.db();
    QVERIFY(db);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));

    QVERIFY(restart());
    main.execute(action);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(!dm.serverLost());
    QVERIFY(dm.db());
}

void tst_ServerRestart::rightsTestsConnectAgain_data()
{
    QTest::addColumn<QString>("test");
    QTest::newRow("hasNoWriteRight") << "hasNoWriteRight";
    QTest::newRow("probeWriteRight") << "probeWriteRight";
    QTest::newRow("mayNotChangeData") << "mayNotChangeData";
}

// The rights tests that the maintenance dialogs' run buttons and the code registers make: after a
// restart they connect again and answer, without a word; with the server away they say so once,
// and within the same action (after the session probe said it) not again.
void tst_ServerRestart::rightsTestsConnectAgain()
{
    QFETCH(QString, test);
    ScriptedMessages messages;
    Tdm dm;
    pointAt(dm, QStringLiteral("mensalto_owner"), QStringLiteral("owner-secret"));
    QVERIFY(dm.connectDatabase());
    // True when the owner may do the work.
    const auto mayWork = [&] {
        if (test == u"hasNoWriteRight")
            return !dm.hasNoWriteRight();
        if (test == u"probeWriteRight")
            return dm.probeWriteRight();
        return !dm.mayNotChangeData();
    };
    QVERIFY(mayWork());

    QVERIFY(restart());
    QVERIFY(mayWork());
    QVERIFY(!dm.rightsTestFailed());
    QVERIFY(!dm.serverLost());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));

    QVERIFY(m_store->cluster().stop());
    QVERIFY(!mayWork());
    QVERIFY(dm.rightsTestFailed());
    QCOMPARE(messages.texts(), QStringList{LostText});
    messages.clear();
    QVERIFY(!dm.checkSessionAlive());
    QVERIFY(!mayWork());
    QVERIFY(dm.rightsTestFailed());
    QCOMPARE(messages.texts(), QStringList{LostText});
    QVERIFY(m_store->cluster().start());
}

QTEST_MAIN(tst_ServerRestart)
#include "tst_serverrestart.moc"
