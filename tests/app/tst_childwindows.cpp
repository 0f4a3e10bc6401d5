// Every child window the program registers, opened from the main window's menu on a fresh
// database (both engines): it opens at a size where its lists and their column titles fit, its own
// 閉じる takes the whole child frame away, and the next menu call gives one working window again.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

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

// The widest line of a column title, as the grid's font draws it.
int titleWidth(const QWidget &view, const QString &title)
{
    int width = 0;
    for (const QString &line : title.split(u'\n'))
        width = std::max(width, view.fontMetrics().horizontalAdvance(line.trimmed()));
    return width;
}

// What does not fit in the window: fields that need more room than they get, a list wider than its
// viewport, a column title wider than its column (or the cells it is drawn over).
QStringList unfitLists(QWidget *window)
{
    QStringList faults;
    // A page whose fields need more room than the window gives is cut off on the right.
    for (QWidget *page : window->findChildren<QWidget *>()) {
        if (!page->isVisibleTo(window) || !page->layout() || qobject_cast<QTableView *>(page->parentWidget()))
            continue;
        const int needed = page->minimumSizeHint().width();
        if (needed > page->width())
            faults << QStringLiteral("%1 %2: %3 wide in %4")
                          .arg(QString::fromLatin1(page->metaObject()->className()), page->objectName())
                          .arg(needed)
                          .arg(page->width());
    }
    for (QTableView *view : window->findChildren<QTableView *>()) {
        if (!view->isVisibleTo(window) || view->width() < 2)
            continue;
        QHeaderView *header = view->horizontalHeader();
        int needed = 0;
        for (int c = 0; c < header->count(); ++c)
            needed += view->isColumnHidden(c) ? 0 : header->sectionSize(c);
        const QString name = view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName();
        if (needed > view->viewport()->width())
            faults << QStringLiteral("%1: %2 wide in %3").arg(name).arg(needed).arg(view->viewport()->width());
        auto *grid = qobject_cast<StringGrid *>(view);
        for (int c = 0; c < header->count(); ++c) {
            if (view->isColumnHidden(c) || header->sectionSize(c) <= 1)
                continue;
            QString title;
            int room = header->sectionSize(c);
            if (grid) {
                if (grid->fixedRows() == 0)
                    continue;
                title = grid->cellText(0, c);
                for (int s = 1; s < grid->columnSpan(0, c); ++s)
                    room += grid->colWidth(c + s);
            } else if (!header->isHidden()) {
                title = view->model()->headerData(c, Qt::Horizontal).toString();
            }
            if (!title.isEmpty() && titleWidth(*view, title) + 2 > room)
                faults << QStringLiteral("%1: title \"%2\" in %3 px").arg(name, title).arg(room);
        }
    }
    return faults;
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
    WindowRegistry registry;
    RegisterAllWindows(registry);
    for (const MainActionDef &def : MainActionDefs())
        if (!def.window.isEmpty() && registry.isChild(def.window))
            QTest::newRow(qPrintable(def.name + u' ' + def.window)) << def.name;
}

void tst_ChildWindows::openCloseAndOpenAgain()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    Program program;
    ScriptedMessages messages;
    TfmMain &main = *program.fmMain;
    main.dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    PointSessionAt(program.dm, t);
    QVERIFY(main.OpenDatabase());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QMdiArea *area = main.mdiArea();

    main.execute(action);
    QPointer<QWidget> first = main.childWindow(def->window);
    QVERIFY2(first, qPrintable(messages.texts().join(u'|')));
    QCoreApplication::processEvents();
    QVERIFY(first->isVisible());
    QVERIFY(KeepPicture(&main, QStringLiteral("child-") + action));
    QStringList unfit = unfitLists(first);
    if (first->width() > area->viewport()->width())
        unfit << QStringLiteral("window: %1 wide in %2").arg(first->width()).arg(area->viewport()->width());
    // The other pages of the window's tabs (a slip window's slip page) at the same size.
    for (QTabWidget *tabs : first->findChildren<QTabWidget *>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isTabEnabled(i) || !tabs->isVisibleTo(first))
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QVERIFY(KeepPicture(&main, QStringLiteral("child-%1-%2").arg(action).arg(i)));
            unfit += unfitLists(first);
        }
        tabs->setCurrentIndex(shown);
    }
    QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(QStringLiteral("; "))));

    QVERIFY2(triggerOwnClose(first), "no 閉じる");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QCOMPARE(area->subWindowList().size(), 0);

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
