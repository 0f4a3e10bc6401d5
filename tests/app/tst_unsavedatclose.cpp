// The question about unsaved work when the program closes (by its × or by a request to end from
// outside), in a whole program run offscreen on SQLite and PostgreSQL: it is asked with the window
// it is about brought forward and active, for each edited window in turn, and はい saves that
// window's slip as its own 登録 does. And a save pressed while a report reads says why nothing was
// saved.
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/EditSession.h"
#include "purchasing/ui/SireDbitSlipWindow.h"
#include "sales/SalesSlipEntry.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>

namespace {

// Answers every question はい and notes, for the question about unsaved work, which child window
// was active and on top when it was asked.
class AskedOver : public MessageSink {
public:
    explicit AskedOver(QMdiArea *area) : m_area(area), m_previous(SetMessageSink(this)) {}
    ~AskedOver() override { SetMessageSink(m_previous); }
    AskedOver(const AskedOver &) = delete;
    AskedOver &operator=(const AskedOver &) = delete;

    MsgAnswer show(MsgKind, MsgButtons buttons, const QString &text) override
    {
        texts << text;
        if (text == SavePendingQuestion) {
            QMdiSubWindow *active = m_area->activeSubWindow();
            const QList<QMdiSubWindow *> stack = m_area->subWindowList(QMdiArea::StackingOrder);
            const bool onTop = active && !stack.isEmpty() && stack.last() == active;
            over << (active && onTop && active->widget() ? active->widget()->windowTitle() : QStringLiteral("(another)"));
        }
        return buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel ? MsgAnswer::Ok : MsgAnswer::Yes;
    }

    QStringList texts;
    QStringList over;

private:
    QMdiArea *m_area;
    MessageSink *m_previous;
};

void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY(grid->editCell(row, col));
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    QVERIFY(editor);
    editor->setText(text);
    QVERIFY(grid->commitEditor());
}

void addGoodsAndPartners(Db &db)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, Genka, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bind(0, QStringLiteral("定食")).bind(1, *Currency::parse(QStringLiteral("2400"))).bind(2, *Currency::parse(QStringLiteral("800")));
    q.bind(3, false).bind(4, QStringLiteral("課税")).bind(5, 101).bind(6, true).bind(7, QStringLiteral("皿"));
    q.exec();
    db.exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, TaxFrac) "
                           "VALUES ('A1', '喫茶ポプラ', 2, 20, 1, 10, 0, 0)"));
    db.exec(QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('S002', '八百屋')"));
}

bool settle(const std::function<bool()> &done)
{
    const QDeadlineTimer bound(60000);
    while (!done() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

qint64 count(Db &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace

class tst_UnsavedAtClose : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void initTestCase() { UsePrivateTestHome(); }
    void init() { QFile::remove(GetIniFileName()); }
    void askedOverTheEditedWindow_data();
    void askedOverTheEditedWindow();
};

void tst_UnsavedAtClose::askedOverTheEditedWindow_data()
{
    QTest::addColumn<bool>("salesEdited"); // the sales slip, opened last and in front, is edited too
    QTest::addColumn<bool>("request");     // the close comes as a request to end (SIGTERM)
    QTest::newRow("one edited, behind; the window's ×") << false << false;
    QTest::newRow("one edited, behind; a request to end") << false << true;
    QTest::newRow("two edited; the window's ×") << true << false;
    QTest::newRow("two edited; a request to end") << true << true;
}

void tst_UnsavedAtClose::askedOverTheEditedWindow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, salesEdited);
    QFETCH(bool, request);
    TestDatabase t(engine, TestSchema::Current);
    addGoodsAndPartners(t.db());
    const qint64 supplier = t->scalar(QStringLiteral("SELECT ID FROM Supplier WHERE SupplierNo = 'S002'")).toLongLong();

    t.closeConnection();
    Program program;
    AskedOver messages(program.fmMain->mdiArea());
    PointSessionAt(program.dm, t);
    program.dm.applySessionSettings();
    QVERIFY(program.fmMain->OpenDatabase());
    {
        // Shown as a user sees it; the start-up's own opening (which reads the settings file) is
        // held off: the database is open already.
        const BusyGuard opened(program.dm.flags);
        program.fmMain->resize(1280, 800);
        program.fmMain->show();
        bool started = false; // after the start-up's own call, queued before it
        QTimer::singleShot(0, [&] { started = true; });
        QVERIFY(settle([&] { return started; }));
    }

    // A new 支払伝票 holding a supplier, then 売上伝票 in front of it.
    program.fmMain->execute(QStringLiteral("OutMomey"));
    auto *payment = qobject_cast<TfmSireDbitSlip *>(program.fmMain->childWindow(QStringLiteral("TfmSireDbitSlip")));
    QVERIFY(payment);
    payment->eAdd->click();
    payment->setPartner(supplier);
    program.fmMain->execute(QStringLiteral("UriageCard"));
    auto *sales = qobject_cast<TfmSalesSlip *>(program.fmMain->childWindow(QStringLiteral("TfmSalesSlip")));
    QVERIFY(sales);
    if (salesEdited) {
        sales->eAdd->trigger();
        typeCell(sales->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"));
        typeCell(sales->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("2"));
    }
    QCOMPARE(program.fmMain->mdiArea()->activeSubWindow()->widget(), sales);
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));

    if (request)
        ::raise(SIGTERM);
    else
        program.fmMain->windowHandle()->close();
    QVERIFY(settle([&] { return program.fmMain->closed(); }));
    const QString paymentTitle = QStringLiteral("支払伝票");
    const QString salesTitle = QStringLiteral("売上伝票");
    // Each question came over its own window: the one behind first, as the windows close.
    QCOMPARE(messages.over, salesEdited ? (QStringList{paymentTitle, salesTitle}) : QStringList{paymentTitle});
    QCOMPARE(messages.texts.count(SavePendingQuestion), messages.over.size());

    // はい saved each window's own slip.
    std::unique_ptr<Db> check = t.connect();
    QCOMPARE(count(*check, QStringLiteral("MOutMast")), 1);
    QCOMPARE(check->scalar(QStringLiteral("SELECT SupplierID FROM MOutMast")).toLongLong(), supplier);
    QCOMPARE(count(*check, QStringLiteral("SaleMast")), salesEdited ? 1 : 0);
}

QTEST_MAIN(tst_UnsavedAtClose)
#include "tst_unsavedatclose.moc"
