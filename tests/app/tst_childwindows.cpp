// Every child window the program registers, opened from the main window's menu on a fresh
// database (both engines), in a main window of 1600x1000 and of 1024x768: as it opens and filling
// the main window, its lists, their column titles and their dates fit, its own
// 閉じる takes the whole child frame away (the status bar naming the store in use again), and the
// next menu call gives one working window again. A child closed is never handed out again, and the
// totals and ranking screens read their month once when they open.
#include "ChildActions.h"
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"
#include "WindowFit.h"

#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "app/ui/Registrations.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "data/DbQuery.h"
#include "reports/ui/TotalsWindows.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/ReportFrame.h"
#include "widgets/ui/StringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <optional>

namespace {

// The window's own close control: its 閉じる action or button.
bool triggerOwnClose(QWidget *window)
{
    const auto isClose = [](const QString &name, QString text) {
        text.remove(u'&');
        return name == u"eExit" || name == u"fexit" || name == u"Btn_Close" || text == u"閉じる";
    };
    for (QAction *a : window->findChildren<QAction *>())
        if (isClose(a->objectName(), a->text()) && a->isEnabled()) {
            a->trigger();
            return true;
        }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (isClose(b->objectName(), b->text()) && b->isEnabled() && b->isVisibleTo(window)) {
            b->click();
            return true;
        }
    return false;
}

// The program's main window on the test's database, shown at `size` (the start-up's own opening,
// which reads the settings file, held off: the database is open already); its dialogs answer
// キャンセル.
bool showOn(Program &program, TestDatabase &t, QSize size)
{
    TfmMain &main = *program.fmMain;
    main.dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    PointSessionAt(program.dm, t);
    if (!main.OpenDatabase())
        return false;
    main.resize(size);
    std::optional<BusyGuard> opened(std::in_place, program.dm.flags);
    main.show();
    const bool exposed = QTest::qWaitForWindowExposed(&main);
    QCoreApplication::processEvents();
    opened.reset();
    return exposed && program.dm.connected();
}

} // namespace

class tst_ChildWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void openCloseAndOpenAgain_data();
    void openCloseAndOpenAgain();
    void closedChildNeverHandedOut_data();
    void closedChildNeverHandedOut();
    void closedChildGoneBeforeAStoreSwitch();
    void reportReadsOnceWhenOpened_data();
    void reportReadsOnceWhenOpened();
};

void tst_ChildWindows::openCloseAndOpenAgain_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QSize>("screen");
    WindowRegistry registry;
    RegisterAllWindows(registry);
    for (const QSize screen : {QSize(1600, 1000), QSize(1024, 768)})
        for (const MainActionDef &def : MainActionDefs())
            if (!def.window.isEmpty() && registry.isChild(def.window))
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3x%4").arg(def.name, def.window).arg(screen.width()).arg(screen.height())))
                    << def.name << screen;
}

void tst_ChildWindows::openCloseAndOpenAgain()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    QFETCH(QSize, screen);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    Program program;
    ScriptedMessages messages;
    TfmMain &main = *program.fmMain;
    QVERIFY(showOn(program, t, screen));
    QMdiArea *area = main.mdiArea();

    main.execute(action);
    QPointer<QWidget> first = main.childWindow(def->window);
    QVERIFY2(first, qPrintable(messages.texts().join(u'|')));
    QCoreApplication::processEvents();
    QVERIFY(first->isVisible());
    const QString picture = QStringLiteral("child-%1-%2").arg(action).arg(screen.width());
    QVERIFY(KeepPicture(&main, picture));
    QStringList unfit;
    if (first->width() > area->viewport()->width())
        unfit << QStringLiteral("window: %1 wide in %2").arg(first->width()).arg(area->viewport()->width());
    // As it opens, and filling the main window; each page of the window's tabs (a slip window's
    // slip page) at each size.
    for (const bool maximised : {false, true}) {
        const QString when = maximised ? QStringLiteral("maximised: ") : QStringLiteral("as opened: ");
        if (maximised) {
            for (QMdiSubWindow *frame : area->subWindowList())
                if (frame->widget() == first.data())
                    frame->showMaximized();
            QCoreApplication::processEvents();
        }
        for (const QString &fault : UnfitLists(first))
            unfit << when + fault;
        for (QTabWidget *tabs : first->findChildren<QTabWidget *>()) {
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == shown || !tabs->isTabEnabled(i) || !tabs->isVisibleTo(first))
                    continue;
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                QVERIFY(KeepPicture(&main, QStringLiteral("%1-%2%3").arg(picture).arg(i).arg(maximised ? "-max" : "")));
                for (const QString &fault : UnfitLists(first))
                    unfit << when + fault;
            }
            tabs->setCurrentIndex(shown);
        }
    }
    QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(QStringLiteral("; "))));

    QVERIFY2(triggerOwnClose(first), "no 閉じる");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(area->subWindowList().size(), 0);
    // The status bar names the store in use again.
    QVERIFY(!program.dm.locationText().isEmpty());
    QCOMPARE(main.panelText(0), program.dm.locationText());

    main.execute(action);
    QPointer<QWidget> again = main.childWindow(def->window);
    QVERIFY(again);
    QCoreApplication::processEvents();
    QVERIFY(again->isVisible());
    QCOMPARE(area->subWindowList().size(), 1);
    QCOMPARE(area->subWindowList().constFirst()->widget(), again.data());
    QCOMPARE(area->currentSubWindow()->widget(), again.data());
}

void tst_ChildWindows::closedChildNeverHandedOut_data()
{
    QTest::addColumn<QString>("action");
    for (const QString &action : ChildWindowActions())
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(action, FindMainAction(action)->window))) << action;
}

// A child window closed by its frame's × and asked for again before its deferred delete has run:
// a new window takes its place; the closed one is never shown again.
void tst_ChildWindows::closedChildNeverHandedOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    Program program;
    ScriptedMessages messages;
    TfmMain &main = *program.fmMain;
    QVERIFY(showOn(program, t, QSize(1280, 800)));

    main.execute(action);
    QPointer<QWidget> first = main.childWindow(def->window);
    QVERIFY2(first, qPrintable(messages.texts().join(u'|')));
    QPointer<QMdiSubWindow> firstFrame = ChildFrameOf(first);
    QVERIFY(firstFrame);
    QVERIFY(firstFrame->close());
    QVERIFY(firstFrame); // its deferred delete is still to come

    main.execute(action);
    QPointer<QWidget> again = main.childWindow(def->window);
    QVERIFY(again);
    QVERIFY(again.data() != first.data());
    QVERIFY(ChildFrameOf(again) != firstFrame.data());
    QVERIFY(firstFrame.isNull() || firstFrame->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(again && again->isVisible());
    QCOMPARE(main.openChildCount(), 1);
}

// 売上集計表 of store A closed by its ×, then the store switched to B before its deferred delete
// has run: the closed window is gone before the switch, and the menu gives a window that reads B.
void tst_ChildWindows::closedChildGoneBeforeAStoreSwitch()
{
    QFETCH_GLOBAL(DbEngine, engine);
    const QDate today = QDate::currentDate();
    const auto store = [&](TestDatabase &t, const char *name, int amount) {
        Db &db = t.db();
        const auto id = [&db](const QString &sql, const QVariantList &values) {
            DbQuery q(db, sql);
            for (int i = 0; i < values.size(); ++i)
                q.sqlQuery().bindValue(i, values[i]);
            return q.first() ? q.int64(0) : 0;
        };
        const qint64 customer = id(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', ?) RETURNING ID"),
                                   {QString::fromUtf8(name)});
        const qint64 goods = id(QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('定食') RETURNING CostNo"), {});
        const qint64 slip = id(QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (1, ?, ?) RETURNING ID"),
                               {DbValue::param(today), customer});
        const QVariant yen = DbValue::param(Currency::fromDouble(amount));
        id(QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) VALUES (?, 1, ?, 1, ?, ?) RETURNING ID"),
           {slip, goods, yen, yen});
        t.closeConnection();
    };
    TestDatabase a(engine, TestSchema::Current);
    store(a, "A店の客", 100);
    TestDatabase b(engine, TestSchema::Current);
    store(b, "B店の客", 200);

    Program program;
    ScriptedMessages messages;
    TfmMain &main = *program.fmMain;
    QVERIFY(showOn(program, a, QSize(1280, 800)));
    main.execute(QStringLiteral("Uriage_U1"));
    auto *first = qobject_cast<TotalsWindow *>(main.childWindow(QStringLiteral("TfmSalesTotal")));
    QVERIFY(first);
    QCOMPARE(first->ResultGrid->cellText(1, 1), QStringLiteral("A店の客"));
    QPointer<QMdiSubWindow> firstFrame = ChildFrameOf(first);
    QVERIFY(firstFrame->close());
    QVERIFY(firstFrame);

    // The switch, as the connection dialog's OK makes it.
    QVERIFY(main.ConfirmCloseChildren());
    QVERIFY(!firstFrame); // gone with its reference to store A's connection
    PointSessionAt(program.dm, b);
    QVERIFY(main.OpenDatabase());
    main.execute(QStringLiteral("Uriage_U1"));
    auto *again = qobject_cast<TotalsWindow *>(main.childWindow(QStringLiteral("TfmSalesTotal")));
    QVERIFY(again);
    QCOMPARE(again->ResultGrid->cellText(1, 1), QStringLiteral("B店の客"));
    QCOMPARE(again->ResultGrid->cellText(1, 3), QStringLiteral("200"));
    QVERIFY(messages.texts().isEmpty());
}

void tst_ChildWindows::reportReadsOnceWhenOpened_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"Uriage_U1", "Uriage_U2", "Sales_J1", "Sales_J0", "Siire_u2", "Siire_u1", "Siire_J1", "Siire_J2",
                               "siire_d1", "Uriage_Mo", "Siire_m1", "SiireZei1"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

// Each totals and ranking screen opened from its menu entry reads its month once, and once more
// when the entry is chosen again while it is open; the ledgers and 仕入税 read once from their
// own making.
void tst_ChildWindows::reportReadsOnceWhenOpened()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    Program program;
    ScriptedMessages messages;
    TfmMain &main = *program.fmMain;
    QVERIFY(showOn(program, t, QSize(1280, 800)));
    main.execute(action);
    auto *report = qobject_cast<ReportFrame *>(main.childWindow(def->window));
    QVERIFY(report);
    QCOMPARE(report->queriesRun(), 1);
    main.execute(action);
    QCOMPARE(main.childWindow(def->window), report);
    QCOMPARE(report->queriesRun(), def->preset >= 0 ? 2 : 1);
    QVERIFY(messages.texts().isEmpty());
}

QTEST_MAIN(tst_ChildWindows)
#include "tst_childwindows.moc"
