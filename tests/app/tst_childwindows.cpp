// Every child window the program registers, opened from the main window's menu on a fresh
// database (both engines), in a main window of 1600x1000 and of 1024x768: as it opens and filling
// the main window, its lists, their column titles and their dates fit, its own
// 閉じる takes the whole child frame away (the status bar naming the store in use again), and the
// next menu call gives one working window again.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"
#include "WindowFit.h"

#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "app/ui/Registrations.h"
#include "common/Messages.h"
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

} // namespace

class tst_ChildWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void initTestCase_data() { AddEngineRows(); }
    void openCloseAndOpenAgain_data();
    void openCloseAndOpenAgain();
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
    main.dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    PointSessionAt(program.dm, t);
    QVERIFY(main.OpenDatabase());
    main.resize(screen);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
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

QTEST_MAIN(tst_ChildWindows)
#include "tst_childwindows.moc"
