// Requests to end the program from outside (SIGTERM, as a session manager sends it) that come while
// the program works or asks about unsaved work: a whole program run offscreen, the signal raised
// from inside the work itself (its first letting events run), so that nothing races the clock.
#include "../sales/AccountFixture.h"
#include "PrivateHome.h"
#include "RefusingPort.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "app/ui/MessageBoxSink.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/WorkInProgress.h"
#include "data/ActionProbe.h"
#include "data/DbTransaction.h"
#include "ledger/PartnerLock.h"
#include "maintenance/ui/BackupDialogBase.h"
#include "maintenance/ui/DataClearDialog.h"
#include "maintenance/ui/RestoreWindow.h"
#include "masters/ui/RegisterWindow.h"
#include "masters/EditSession.h"
#include "reports/ui/TotalsWindows.h"
#include "sales/ui/SaleClaimIssWindow.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

using namespace account;

namespace {

const QDate Oct5(2024, 10, 5);
const QDate October(2024, 10, 31);

// Raises SIGTERM from inside the next work that lets events run, and lets events run there until
// the request has been read: what the request does then, it does inside that work. `inside` tells
// that there was work under way when it came; `after` runs once the request was read, still there.
void endFromInsideWork(Program &program, bool &inside, std::function<void()> after = {})
{
    QTimer::singleShot(0, [&program, &inside, after] {
        inside = WorkInProgress::any();
        const int before = program.endRequests->received();
        ::raise(SIGTERM);
        const QDeadlineTimer bound(60000);
        while (program.endRequests->received() == before && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (after)
            after();
    });
}

// Runs the program's event loop, as its main() does, with `start` as the first thing it does, until
// the main window has been closed (at most a generous minute).
bool runUntilClosed(Program &program, const std::function<void()> &start)
{
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (program.fmMain->closed())
            loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, start);
    watch.start();
    bound.start(60000);
    loop.exec();
    return program.fmMain->closed();
}

// What the end of a run left beside a SQLite database: the database and its identity alone.
QStringList filesBeside(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A child window with an edited slip: its close asks the question about unsaved work and keeps the
// answer (はい saves).
class EditedSlip : public QWidget {
public:
    explicit EditedSlip(QList<MsgAnswer> &answers) : m_answers(answers) {}

protected:
    void closeEvent(QCloseEvent *e) override
    {
        m_answers << ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion);
        e->accept();
    }

private:
    QList<MsgAnswer> &m_answers;
};

// A child window with an edited slip whose save asks a question of its own: はい to the question
// about unsaved work, then はい to the save's question, saves.
class EditedSlipWithCheck : public QWidget {
public:
    explicit EditedSlipWithCheck(QStringList &saved) : m_saved(saved) {}

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion) == MsgAnswer::Yes
            && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, StockTakeQuestion) == MsgAnswer::Yes)
            m_saved << QStringLiteral("saved");
        e->accept();
    }

private:
    QStringList &m_saved;

public:
    static inline const QString StockTakeQuestion = QStringLiteral("2024/02/29 に棚卸しが行われています。よろしいですか？");
};

QMessageBox *openBox(const QString &text)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // The box breaks a long line where it may.
    return box && QString(box->text()).remove(u'\n') == text ? box : nullptr;
}

QMessageBox *openQuestion()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->text() == SavePendingQuestion ? box : nullptr;
}

QPushButton *buttonOf(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

} // namespace

class tst_EndRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void reportQueryIsCancelledThenTheProgramEnds();
    void closingRunFinishesThenTheProgramEnds_data();
    void closingRunFinishesThenTheProgramEnds();
    void serverWaitIsGivenUpThenTheProgramEnds();
    void unsavedQuestionStaysOpen_data();
    void unsavedQuestionStaysOpen();
    void followUpQuestionStaysOpen();
    void onlyABoxThatTellsIsClosed_data();
    void onlyABoxThatTellsIsClosed();
    void requestWithABoxOverOrUnderWork_data();
    void requestWithABoxOverOrUnderWork();
};

void tst_EndRequests::initTestCase()
{
    UsePrivateTestHome();
}

void tst_EndRequests::init()
{
    QFile::remove(GetIniFileName());
}

// 売上集計表（得意先別） refreshing on a store of many sales: the query stops as a cancel stops it,
// then the program ends as its main window's close ends it.
void tst_EndRequests::reportQueryIsCancelledThenTheProgramEnds()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    {
        Db &db = t.db();
        DbTransaction tx(db);
        DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店')")).exec();
        DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('定食')")).exec();
        // 3000 slips of one sale on 2024-10-05, 3000 of two on 2024-10-06.
        for (int slip = 1; slip <= 6000; ++slip) {
            const bool later = slip > 3000;
            DbQuery(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (?, ?, 1)"))
                .bind(0, slip)
                .bind(1, later ? Oct5.addDays(1) : Oct5)
                .exec();
            DbQuery(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) "
                                       "VALUES (?, 1, 1, ?, ?, ?)"))
                .bind(0, slip)
                .bind(1, later ? 2 : 1)
                .bind(2, yen("100"))
                .bind(3, yen(later ? "200" : "100"))
                .exec();
        }
        tx.commit();
    }
    t.closeConnection();

    Program program;
    ScriptedMessages messages;
    PointSessionAt(program.dm, t);
    program.dm.applySessionSettings();
    QVERIFY(program.fmMain->OpenDatabase());
    QWidget *window = program.registry.createChild(QStringLiteral("TfmSalesTotal"), program.services, nullptr);
    auto *report = qobject_cast<TotalsWindow *>(window);
    QVERIFY(report);
    program.fmMain->mdiArea()->addSubWindow(window)->show();
    report->setPeriod({QDate(2024, 10, 1), October});
    ReportFrame::ApplyKeyPreset(report, 0);
    QCOMPARE(report->ResultGrid->cellText(1, 2), QStringLiteral("9000"));
    QVERIFY(messages.texts().isEmpty());

    // The next refresh, of the later slips alone, has the request come during its query.
    report->setPeriod({Oct5.addDays(1), October});
    bool inside = false;
    QString shown;
    QStringList said;
    QVERIFY(runUntilClosed(program, [&] {
        endFromInsideWork(program, inside);
        report->eRefresh->trigger();
        shown = report->ResultGrid->cellText(1, 2);
        said = messages.texts();
    }));
    QVERIFY(inside);
    // Stopped, not failed: nothing said, and no part of the later slips' figures shown.
    QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
    QVERIFY(shown.isEmpty());
    QVERIFY(!program.dm.flags.ProgressAborted);
    QVERIFY(!program.dm.connected());
    QCOMPARE(filesBeside(t.folder()), (QStringList{"mensalto.db", "mensalto.db-id"}));
    QVERIFY(QFile::exists(GetIniFileName()));
}

void tst_EndRequests::closingRunFinishesThenTheProgramEnds_data()
{
    AddEngineRows();
}

// The invoice closing run waits for a customer whose account another seat holds: the request that
// comes meanwhile lets the run finish (both invoices issued, the result said), then the program
// ends as its main window's close ends it.
void tst_EndRequests::closingRunFinishesThenTheProgramEnds()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    qint64 held = 0;
    {
        Shop shop{t.db()};
        held = shop.customer("0", 0, QStringLiteral("使用中の店"));
        const qint64 free = shop.customer("0", 0, QStringLiteral("空きの店"));
        const int g = shop.goods(QStringLiteral("定食"), Standard);
        QVERIFY(saveSale(t.db(), held, 1, Oct5, October, {line(1, g, Standard, "100", 1)}) > 0);
        QVERIFY(saveSale(t.db(), free, 1, Oct5, October, {line(1, g, Standard, "200", 1)}) > 0);
    }
    std::unique_ptr<Db> seat = t.connect();
    std::optional<PartnerLock> saving;
    saving.emplace(*seat, PartnerSide::Customer, QList<qint64>{held}, PartnerLockMode::Shared);
    QVERIFY(saving->acquired());
    t.closeConnection();

    Program program;
    ScriptedMessages messages;
    PointSessionAt(program.dm, t);
    program.dm.applySessionSettings();
    QVERIFY(program.fmMain->OpenDatabase());
    auto *run = new TfmSaleClaimIss(program.services);
    program.fmMain->mdiArea()->addSubWindow(run)->show();
    run->EndDate->setDate(October);
    run->eRefresh->click();
    QCOMPARE(run->groups().size(), 2);
    run->Btn_Select->click();
    messages.clear();

    // The request comes while the run waits; the other seat lets the customer go after it.
    bool inside = false;
    QVERIFY(runUntilClosed(program, [&] {
        endFromInsideWork(program, inside, [&] { saving.reset(); });
        run->Btn_Claim1->click();
    }));
    QVERIFY(inside);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2 件の請求書を発行（締め処理）しました。")});
    QVERIFY(!program.dm.connected());
    QCOMPARE(count(*seat, QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(2));
    if (engine == DbEngine::SQLite) {
        seat.reset();
        QCOMPARE(filesBeside(t.folder()), (QStringList{"mensalto.db", "mensalto.db-id", "mensalto.lck"}));
    }
}

// The start-up waits for a server machine that does not answer: the request gives the wait up as
// its キャンセル does (saying nothing), then the program ends as its main window's close ends it;
// the settings keep the server.
void tst_EndRequests::serverWaitIsGivenUpThenTheProgramEnds()
{
    const SilentPort silent;
    {
        IniFile ini(GetIniFileName());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), 1);
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Port"), silent.port());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Timeout"), 300);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote User"), QStringLiteral("clerk"));
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase"), QStringLiteral("shop"));
        ini.save();
    }
    Program program;
    ScriptedMessages messages;
    QStringList dialogs;
    program.fmMain->dialogRunner = [&](QDialog &dialog) {
        dialogs << dialog.objectName();
        return int(QDialog::Rejected);
    };
    bool inside = false;
    QVERIFY(runUntilClosed(program, [&] {
        endFromInsideWork(program, inside);
        program.fmMain->StartSession();
    }));
    QVERIFY(inside);
    QVERIFY(!program.dm.connected());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("shop"));
}

void tst_EndRequests::unsavedQuestionStaysOpen_data()
{
    QTest::addColumn<bool>("userCloses");
    QTest::newRow("asked by a first SIGTERM, a second comes") << false;
    QTest::newRow("asked by the user's close, a SIGTERM comes") << true;
}

// The question about an edited slip, open while a request to end comes, stays open until the user
// answers it; はい then saves the slip and the program ends once, as its close goes on.
void tst_EndRequests::unsavedQuestionStaysOpen()
{
    QFETCH(bool, userCloses);
    Program program;
    QList<MsgAnswer> answers;
    auto *slip = new EditedSlip(answers);
    program.fmMain->mdiArea()->addSubWindow(slip)->show();

    QPointer<QMessageBox> question;
    bool openAfterRequest = false;
    int requestsSeen = 0;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!question) {
            question = openQuestion();
            if (question)
                ::raise(SIGTERM); // the second request, or the first one during the user's close
            return;
        }
        if (program.endRequests->received() < (userCloses ? 1 : 2) || requestsSeen)
            return;
        // The request has been answered: the question is still there for the user.
        requestsSeen = program.endRequests->received();
        openAfterRequest = question->isVisible();
        if (QPushButton *yes = buttonOf(question, QStringLiteral("はい(&Y)")))
            yes->click();
    });
    watch.start();
    QVERIFY(runUntilClosed(program, [&] {
        if (userCloses)
            program.fmMain->close();
        else
            ::raise(SIGTERM);
    }));
    QCOMPARE(requestsSeen, userCloses ? 1 : 2);
    QVERIFY(openAfterRequest);
    QCOMPARE(answers, QList<MsgAnswer>{MsgAnswer::Yes});
}

// The user answered はい to the question about unsaved work, and the save asks a question of its
// own: a request to end that comes then leaves that question to the user too; はい saves, and the
// program ends once.
void tst_EndRequests::followUpQuestionStaysOpen()
{
    Program program;
    QStringList saved;
    program.fmMain->mdiArea()->addSubWindow(new EditedSlipWithCheck(saved))->show();

    bool openAfterRequest = false;
    bool raised = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QMessageBox *first = openQuestion()) {
            buttonOf(first, QStringLiteral("はい(&Y)"))->click();
            return;
        }
        QMessageBox *check = openBox(EditedSlipWithCheck::StockTakeQuestion);
        if (!check)
            return;
        if (!raised) {
            raised = true;
            ::raise(SIGTERM);
            return;
        }
        if (program.endRequests->received() < 1)
            return;
        // The request has been read and answered: the question is still there.
        openAfterRequest = check->isVisible();
        buttonOf(check, QStringLiteral("はい(&Y)"))->click();
    });
    watch.start();
    QVERIFY(runUntilClosed(program, [&] { program.fmMain->close(); }));
    QCOMPARE(program.endRequests->received(), 1);
    QVERIFY(openAfterRequest);
    QCOMPARE(saved, QStringList{QStringLiteral("saved")});
}

void tst_EndRequests::onlyABoxThatTellsIsClosed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("closed"); // by the request, once shown for 3 seconds
    QTest::newRow("information, OK") << int(MsgKind::Information) << int(MsgButtons::Ok) << true;
    QTest::newRow("warning, OK") << int(MsgKind::Warning) << int(MsgButtons::Ok) << true;
    QTest::newRow("warning, はい/いいえ") << int(MsgKind::Warning) << int(MsgButtons::YesNo) << false;
    QTest::newRow("question, はい/いいえ default いいえ") << int(MsgKind::Question) << int(MsgButtons::YesNoDefaultNo) << false;
    QTest::newRow("warning, OK/キャンセル") << int(MsgKind::Warning) << int(MsgButtons::OkCancel) << false;
}

// A job's result box open when a request to end comes: closed only once it has been shown for 3
// seconds (by the request's clock, set here); a box that asks stays for the user however long.
void tst_EndRequests::onlyABoxThatTellsIsClosed()
{
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QFETCH(bool, closed);
    Program program;
    const QString text = QStringLiteral("バックアップに成功しました");
    qint64 shownFor = 0; // what the request's clock says the box has been shown for
    int looks = 0;       // the request's looks at the clock
    QPointer<QMessageBox> box;
    program.endRequests->now = [&] {
        ++looks;
        return (box ? box->property(ShownAtMs).toLongLong() : 0) + shownFor;
    };
    bool seen = false;
    bool clicked = false;
    int looksAt3s = -1;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!seen) {
            box = openBox(text);
            if (box) {
                seen = true;
                shownFor = 2999;
                ::raise(SIGTERM);
            }
            return;
        }
        if (!box) { // gone: answered by the user, or closed by the request
            watch.stop();
            return;
        }
        if (program.endRequests->received() < 1 || looks < 3 || (looksAt3s >= 0 && looks < looksAt3s + 3))
            return;
        if (looksAt3s < 0) {
            // The request has looked a few times short of 3 seconds: the box is still there.
            shownFor = 3000;
            looksAt3s = looks;
            return;
        }
        // Looked at three more times at 3 seconds: a box that asks is still there for the user.
        clicked = true;
        if (QPushButton *yes = buttonOf(box, QStringLiteral("はい(&Y)")))
            yes->click();
        else
            buttonOf(box, QStringLiteral("OK"))->click();
    });
    watch.start();
    MsgAnswer answer = MsgAnswer::Cancel;
    QVERIFY(runUntilClosed(program, [&] { answer = ShowMessage(MsgKind(kind), MsgButtons(buttons), text); }));
    QVERIFY(seen);
    QVERIFY2(clicked || looksAt3s >= 0, "closed before it had been shown for 3 seconds");
    QCOMPARE(!clicked, closed);
    if (!closed) // answered by the user
        QVERIFY(answer == MsgAnswer::Yes || answer == MsgAnswer::Ok);
}

void tst_EndRequests::requestWithABoxOverOrUnderWork_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("when");
    for (const DbEngine engine : TestEngines())
        for (const char *job : {"restore", "data clear", "report read"}) {
            // The server's reads let no window events run: nothing to come during them.
            if (engine == DbEngine::PostgreSQL && QLatin1String(job) == "report read")
                continue;
            for (const char *when : {"request in the work, box over it after", "request while the box over the work is open",
                                     "box under the work, request in the work"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(EngineName(engine), QLatin1String(job), QLatin1String(when))))
                    << engine << QString::fromLatin1(job) << QString::fromLatin1(when);
        }
}

// A request to end the program and a box that merely tells (OK alone), whichever comes first, the
// box over the work (a restore's or a data clear's result, 削除 refused during a report's read) or
// under it (open when the work began in its loop): the work runs whole (a read stops), the box is
// closed once it has been shown for 3 seconds by the request's clock, the maintenance dialog goes,
// and the program ends as its close does.
void tst_EndRequests::requestWithABoxOverOrUnderWork()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, job);
    QFETCH(QString, when);
    const bool restore = job == u"restore";
    const bool clear = job == u"data clear";
    const bool boxUnder = when.startsWith(u"box under");
    const bool whileBoxOpen = when.contains(u"while the box");
    TestDatabase t(engine, TestSchema::Current);
    {
        Db &db = t.db();
        DbTransaction tx(db);
        DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店')")).exec();
        DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('定食')")).exec();
        for (int slip = 1; slip <= 6000; ++slip)
            DbQuery(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, SimeDate, CustomerID, Fix_0) VALUES (?, ?, ?, 1, 0)"))
                .bind(0, slip)
                .bind(1, Oct5)
                .bind(2, Oct5)
                .exec();
        db.exec(QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) SELECT ID, 1, 1, 1, 0, 0 FROM SaleMast"));
        tx.commit();
    }
    t.closeConnection();

    Program program;
    std::optional<ScriptedMessages> setup(std::in_place);
    PointSessionAt(program.dm, t);
    program.dm.applySessionSettings();
    QVERIFY(program.fmMain->OpenDatabase());
    if (restore) {
        // A backup of the slips, then the slips gone.
        QTimer::singleShot(0, this, [] {
            if (auto *backup = qobject_cast<BackupDialogBase *>(QApplication::activeModalWidget()))
                backup->ExeButton->click();
        });
        program.fmMain->execute(QStringLiteral("Backup"));
        QCOMPARE(setup->texts(), QStringList{QStringLiteral("バックアップに成功しました。")});
        program.dm.db()->exec(QStringLiteral("DELETE FROM SaleDetl"));
        program.dm.db()->exec(QStringLiteral("DELETE FROM SaleMast"));
    }
    TotalsWindow *report = nullptr;
    TRegisterWindow *slip = nullptr;
    if (!restore && !clear) {
        program.fmMain->execute(QStringLiteral("UriageCard"));
        slip = qobject_cast<TRegisterWindow *>(program.fmMain->childWindow(QStringLiteral("TfmSalesSlip")));
        QVERIFY(slip);
        slip->eAdd->trigger();
        program.fmMain->execute(QStringLiteral("Uriage_U1"));
        report = qobject_cast<TotalsWindow *>(program.fmMain->childWindow(QStringLiteral("TfmSalesTotal")));
        QVERIFY(report);
        report->setPeriod({QDate(2024, 10, 1), October});
    }

    // The request's clock: 3 seconds later than the boxes' own once the test says so.
    qint64 later = 0;
    int looks = 0;
    program.endRequests->now = [&] {
        ++looks;
        return MessageBoxClockMs() + later;
    };
    bool raised = false;
    bool raisedInWork = false;
    const auto raiseOnce = [&] {
        if (!raised) {
            raised = true;
            raisedInWork = WorkInProgress::any();
            ::raise(SIGTERM);
        }
    };
    // At the work's first moment of window events: the request, unless it waits for the box; in a
    // report's read, 削除 of the slip window too, refused with a box over the read.
    int moments = 0;
    WorkInProgress::setEventsHook([&] {
        if (++moments != 1)
            return;
        if (!whileBoxOpen)
            raiseOnce();
        if (slip && !boxUnder)
            QMetaObject::invokeMethod(qApp, [slip] { slip->eDelete->trigger(); }, Qt::QueuedConnection);
    });

    const QString underText = QStringLiteral("入力を確認しました");
    QPointer<QMessageBox> watched; // the first box that tells, seen after the request
    int looksWhenSeen = 0;
    bool stayedShort = false; // still open after the request looked at it short of 3 seconds
    QStringList told;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        const QString text = QString(box->text()).remove(u'\n');
        if (!box->property(InformsOnly).toBool()) {
            // The data clear's question is the user's: はい. An unsaved slip's: いいえ.
            const bool yes = text.startsWith(QStringLiteral("指定日までの伝票を削除します"));
            if (QPushButton *b = buttonOf(box, yes ? QStringLiteral("はい(&Y)") : QStringLiteral("いいえ(&N)")))
                b->click();
            else if (QPushButton *ok = buttonOf(box, QStringLiteral("OK")); ok && yes)
                ok->click();
            return;
        }
        if (!told.contains(text))
            told << text;
        // The request while the box over the work is open (and where the work let no window events
        // run before its box, then).
        if (text != underText)
            raiseOnce();
        if (program.endRequests->received() < 1 || later > 0)
            return;
        if (!watched) {
            watched = box;
            looksWhenSeen = looks;
        } else if (looks >= looksWhenSeen + 3) {
            stayedShort = watched && watched->isVisible();
            later = InformingBoxReadMs;
        }
    });
    watch.start();

    const auto startJob = [&] {
        if (restore || clear) {
            QTimer::singleShot(0, this, [&] {
                auto *dialog = QApplication::activeModalWidget();
                if (auto *c = qobject_cast<TfmDataClear *>(dialog)) {
                    c->DelDateTimePicker->setDate(October);
                    c->Button1->click();
                    setup.reset(); // the boxes from here on are real
                    c->Button2->click();
                } else if (auto *r = qobject_cast<TfmRestore *>(dialog)) {
                    setup.reset();
                    r->ExeButton->click();
                }
            });
            program.fmMain->execute(clear ? QStringLiteral("DataClear") : QStringLiteral("Restore"));
        } else {
            setup.reset();
            report->eRefresh->trigger();
        }
    };
    QVERIFY(runUntilClosed(program, [&] {
        if (boxUnder) {
            // The job begins inside the loop of a box already open.
            QTimer::singleShot(0, this, startJob);
            if (setup)
                setup.reset();
            ShowMessage(MsgKind::Information, MsgButtons::Ok, underText);
        } else {
            startJob();
        }
    }));
    WorkInProgress::setEventsHook({});
    QVERIFY(raised);
    if (!whileBoxOpen && engine == DbEngine::SQLite)
        QVERIFY(raisedInWork);
    QVERIFY2(stayedShort, "a box was closed before it had been shown for 3 seconds");
    QVERIFY(!program.dm.connected());
    // The work ran whole and said so (or the read stopped, saying nothing).
    std::unique_ptr<Db> check = t.connect();
    if (restore) {
        QVERIFY(told.contains(QStringLiteral("リストアに成功しました。")));
        QCOMPARE(check->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 6000);
    } else if (clear) {
        QVERIFY(told.contains(QStringLiteral("指定日までの伝票整理(削除)が完了しました。")));
        QCOMPARE(check->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 0);
    } else if (!boxUnder) {
        QVERIFY(told.contains(QString::fromUtf16(DoneNothingWhileRead).remove(u'\n')));
    }
    if (boxUnder)
        QVERIFY(told.contains(underText));
    check.reset();
    if (engine == DbEngine::SQLite)
        for (const QString &file : filesBeside(t.folder()))
            QVERIFY2(!file.endsWith(u"-wal") && !file.endsWith(u"-shm"), qPrintable(file));
}

QTEST_MAIN(tst_EndRequests)
#include "tst_endrequests.moc"
