// The payment statements window and the payment schedule as a user meets them, child windows in a
// child area, offscreen with the message script, on SQLite and PostgreSQL: paid marks, the undo with
// its question, a failed undo, the schedule's boxes and its zoom into the statements window.
#include "ClosingFixture.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "purchasing/PaymentStatements.h"
#include "purchasing/ui/Registrations.h"
#include "purchasing/ui/SireClaimWriWindow.h"
#include "purchasing/ui/SireRecoScheWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>

class tst_SireClaimWriWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void marks();
    void undoAsksAndFailureFreesTheLock();
    void scheduleAndZoom();
    void reportsRunThroughTheRegistry();

private:
    void connect(TestDatabase &t);
    QWidget *open(const QString &windowClass);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
};

void tst_SireClaimWriWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterPurchasingWindows(*m_registry);
    m_services->registry = m_registry.get();
    // As the main window does: one child per class, brought to the front when open.
    m_services->showChild = [this](const QString &windowClass) { return open(windowClass); };
    m_services->closeChild = [this](const QString &windowClass) {
        if (QMdiSubWindow *sub = m_open.value(windowClass))
            sub->close();
        return !m_open.value(windowClass) || m_open.value(windowClass)->isHidden();
    };
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
}

void tst_SireClaimWriWindow::cleanup()
{
    m_area.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
    m_open.clear();
}

void tst_SireClaimWriWindow::connect(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
}

QWidget *tst_SireClaimWriWindow::open(const QString &windowClass)
{
    QPointer<QMdiSubWindow> &sub = m_open[windowClass];
    if (!sub || sub->isHidden()) {
        QWidget *window = m_registry->createChild(windowClass, *m_services, nullptr);
        if (!window)
            return nullptr;
        sub = m_area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    sub->show();
    m_area->setActiveSubWindow(sub);
    return sub->widget();
}

// A right click toggles nothing; "ｷｬﾝｾﾙ" gives back the marks and the row; a second seat is kept
// out while marks are pending; toggled twice, nothing is saved.
void tst_SireClaimWriWindow::marks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 s = f.partner(QStringLiteral("丸一青果"));
    const qint64 first = f.closing(s, QDate(2024, 9, 30), QDate(2024, 10, 31));
    const qint64 second = f.closing(s, QDate(2024, 10, 31), QDate(2024, 11, 30), 0, 0, true);
    connect(t);
    auto *w = qobject_cast<TfmSireClaimWri *>(open(QStringLiteral("TfmSireClaimWri")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("支払書"));
    const int col = IssuedClosingsWindow::MarkColumn;
    QCOMPARE(w->DBGridEx1->model()->headerData(col, Qt::Horizontal).toString(), QStringLiteral("支払"));

    w->markCellReleased(0, col, Qt::RightButton);
    QVERIFY(!w->marks().locked());
    w->markCellReleased(0, col, Qt::LeftButton);
    w->markCellReleased(1, col, Qt::LeftButton);
    QVERIFY(w->currentShownMark() == false);
    std::unique_ptr<Db> other = t.connect();
    ClosingMarks seat(*other, PaymentSide());
    QCOMPARE(seat.lock(), ClosingMarks::LockResult::Busy);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("別のユーザーがこのページを編集中です。")});

    w->DBGridEx1->setCurrentRecord(0);
    w->eCancel->trigger();
    QCOMPARE(w->DBGridEx1->currentRecord(), 1);
    QVERIFY(w->currentShownMark());
    QVERIFY(!w->marks().locked());
    QVERIFY(!f.flagOf(first));

    w->markCellReleased(0, col, Qt::LeftButton);
    w->markCellReleased(0, col, Qt::LeftButton);
    const QDateTime before = f.stamp();
    w->ePost->trigger();
    QVERIFY(!f.flagOf(first));
    QVERIFY(f.flagOf(second));
    QCOMPARE(f.stamp(), before);
}

// The undo names how many statements go and how many are paid; a failing undo is reported,
// removes nothing and leaves the lock free.
void tst_SireClaimWriWindow::undoAsksAndFailureFreesTheLock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 a = f.partner(QStringLiteral("丸一青果"));
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31));
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 15), 0, 0, true);
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 30));
    f.closing(a, QDate(2024, 11, 30), QDate(2024, 12, 31));
    connect(t);
    auto *w = qobject_cast<TfmSireClaimWri *>(open(QStringLiteral("TfmSireClaimWri")));
    QVERIFY(w);
    w->DBGridEx1->setCurrentRecord(1);

    // A slip window that stays open (its own question answered so) stops the undo.
    auto closeChild = m_services->closeChild;
    m_services->closeChild = [](const QString &) { return false; };
    m_messages->answer(MsgAnswer::Yes);
    QVERIFY(!w->UndoClosings());
    QCOMPARE(f.headers(), qint64(4));
    QVERIFY(!w->marks().locked());
    m_services->closeChild = closeChild;
    m_messages->clear();

    // A failure inside the transaction: the lines table cannot be written.
    t->exec(QStringLiteral("DROP TABLE BuysClDel"));
    m_messages->answer(MsgAnswer::Yes);
    QVERIFY(!w->UndoClosings());
    // The question, then the failure (the detail, which reads the lines, fails to show as well).
    QVERIFY(m_messages->messages().size() >= 2);
    QCOMPARE(m_messages->texts().first(),
             QStringLiteral("この支払書と、同じ仕入先のこれ以降の支払書（計 3 件）を取り消します。よろしいですか？\n"
                            "このうち 1 件は支払済みです（支払の印は失われます）。"));
    QVERIFY(m_messages->texts().last() != m_messages->texts().first()); // the failure, told
    QCOMPARE(f.headers(), qint64(4));
    QVERIFY(!w->marks().locked());
    QVERIFY(!w->ePost->isEnabled());
    std::unique_ptr<Db> other = t.connect();
    ClosingMarks seat(*other, PaymentSide());
    QCOMPARE(seat.lock(), ClosingMarks::LockResult::Taken);
}

// The schedule: unpaid by default, paid ones added by the box, one supplier picked; the zoom opens
// the statements window for all suppliers on that statement.
void tst_SireClaimWriWindow::scheduleAndZoom()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 a = f.partner(QStringLiteral("丸一青果"));
    const qint64 b = f.partner(QStringLiteral("海山水産"));
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31), 0, 0, true);
    const qint64 wanted = f.closing(b, QDate(2024, 10, 31), QDate(2024, 11, 30));
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 12, 10));
    connect(t);
    auto *s = qobject_cast<TfmSireRecoSche *>(open(QStringLiteral("TfmSireRecoSche")));
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), QStringLiteral("支払予定表"));
    QCOMPARE(s->DBGridEx1->rowCount(), 2);
    s->CheckBox2->click();
    QCOMPARE(s->DBGridEx1->rowCount(), 3);
    QCOMPARE(s->DBGridEx1->item(0, 8)->text(), QStringLiteral("済"));
    const int bIndex = s->DBLookupComboBox1->findData(b);
    s->DBLookupComboBox1->setCurrentIndex(bIndex);
    Q_EMIT s->DBLookupComboBox1->activated(bIndex);
    QVERIFY(!s->CheckBox1->isChecked());
    QCOMPARE(s->DBGridEx1->rowCount(), 1);

    s->eZoomExecute();
    auto *w = qobject_cast<TfmSireClaimWri *>(m_open.value(QStringLiteral("TfmSireClaimWri"))->widget());
    QVERIFY(w);
    QVERIFY(w->CheckBox1->isChecked());
    QCOMPARE(w->PageControl1->currentWidget(), w->TabSheet1);
    QCOMPARE(w->currentId(), wanted);
    QVERIFY(m_messages->messages().empty());
}

// The payment list and the statement of the current statement are the window's report routines
// while it is open, and only then.
void tst_SireClaimWriWindow::reportsRunThroughTheRegistry()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 s = f.partner(QStringLiteral("丸一青果"));
    const QDate today = QDate::currentDate();
    const QDate monthEnd(today.year(), today.month(), today.daysInMonth());
    f.closing(s, monthEnd, monthEnd.addMonths(1));
    connect(t);
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    auto *w = qobject_cast<TfmSireClaimWri *>(open(QStringLiteral("TfmSireClaimWri")));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("fmSireClaimWri"));

    PrintSettings settings = printDlg.Settings();
    settings.DateFrom = monthEnd.addDays(1 - monthEnd.day());
    settings.DateTo = monthEnd;
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(PaymentListReportName, canvas, settings));
    QCOMPARE(canvas.Title, PaymentListReportName);
    QCOMPARE(canvas.PageCount(), 1);
    QVERIFY(printDlg.Reports().run(PaymentStatementReportName, canvas, settings));
    QCOMPARE(canvas.Title, PaymentStatementReportName);

    QPointer<QMdiSubWindow> sub = m_open.value(QStringLiteral("TfmSireClaimWri"));
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!printDlg.Reports().isAttached(PaymentListReportName));
    QVERIFY(!printDlg.Reports().isAttached(PaymentStatementReportName));
}

QTEST_MAIN(tst_SireClaimWriWindow)
#include "tst_sireclaimwriwindow.moc"
