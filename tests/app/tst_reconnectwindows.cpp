// Choosing 接続先 with an edited sales slip open, in the main window offscreen with the message
// script, on SQLite and PostgreSQL: closing the windows for the reconnect asks about the unsaved
// slip as its own close does, and Cancel keeps the slip, its edit and the connection. A connection
// lost meanwhile (the server restarted) is made again first, so that the question is still asked.

#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Registrations.h"
#include "common/AppPaths.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/ui/ConnectionDialog.h"
#include "sales/SalesSlipEntry.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTest>

class tst_ReconnectWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { AddEngineRows(); }
    void initTestCase() { UsePrivateTestHome(); }
    void editedSlipAsksBeforeReconnect_data();
    void editedSlipAsksBeforeReconnect();
};

namespace {

const QString CloseAll = QStringLiteral("開いているフォームを一旦すべて閉じる必要があります。よろしいですか？");
const QString SaveQuestion = QStringLiteral("編集中のデータを保存しますか？");

void addGoods(Db &db)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, Genka, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q.bind(0, QStringLiteral("定食")).bind(1, *Currency::parse(QStringLiteral("2400"))).bind(2, *Currency::parse(QStringLiteral("800")));
    q.bind(3, false).bind(4, QStringLiteral("課税")).bind(5, 101).bind(6, true).bind(7, QStringLiteral("皿"));
    q.exec();
    DbQuery c(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, TaxFrac) "
                                 "VALUES ('A1', '喫茶ポプラ', 2, 20, 1, 10, 0, 0)"));
    c.exec();
}

void typeCell(StringGrid *grid, int row, int col, const QString &text)
{
    QVERIFY(grid->editCell(row, col));
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    QVERIFY(editor);
    editor->setText(text);
    QVERIFY(grid->commitEditor());
}

} // namespace

void tst_ReconnectWindows::editedSlipAsksBeforeReconnect_data()
{
    QTest::addColumn<bool>("lost");  // the seat's connection was cut before 接続先
    QTest::addColumn<int>("answer"); // to the save question
    QTest::addColumn<bool>("kept");  // the slip window stays with its edit
    QTest::newRow("Cancel keeps the slip") << false << int(MsgAnswer::Cancel) << true;
    QTest::newRow("No closes it") << false << int(MsgAnswer::No) << false;
    QTest::newRow("connection lost, Cancel keeps the slip") << true << int(MsgAnswer::Cancel) << true;
}

void tst_ReconnectWindows::editedSlipAsksBeforeReconnect()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, lost);
    QFETCH(int, answer);
    QFETCH(bool, kept);
    if (lost && engine != DbEngine::PostgreSQL)
        QSKIP("a lost connection is a server's");
    QFile::remove(GetIniFileName());
    TestDatabase t(engine, TestSchema::Current);
    addGoods(t.db());
    ScriptedMessages messages;
    Tdm dm;
    PointSessionAt(dm, t);
    Services services(dm);
    WindowRegistry registry;
    RegisterAllWindows(registry);
    TfmMain main(services, registry);
    TfmConnection connection(dm, &main);
    main.setConnectionDialog(&connection);
    QStringList dialogs;
    main.dialogRunner = [&](QDialog &d) {
        dialogs << d.objectName();
        return int(QDialog::Rejected);
    };
    main.resize(1280, 800);
    main.show();
    dm.applySessionSettings();
    QVERIFY(main.OpenDatabase());
    Db *db = dm.db();
    QVERIFY(db);

    main.execute(QStringLiteral("UriageCard"));
    auto *slip = qobject_cast<TfmSalesSlip *>(main.childWindow(QStringLiteral("TfmSalesSlip")));
    QVERIFY(slip);
    slip->eAdd->trigger();
    QCOMPARE(slip->editState(), EditState::Insert);
    typeCell(slip->SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101"));
    typeCell(slip->SalesGrid, 1, SalesCol::Quantity, QStringLiteral("2"));
    const QString amount = slip->SalesGrid->cellText(1, SalesCol::Amount);
    QVERIFY(!amount.isEmpty());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));

    if (lost) {
        // As when the server was restarted: the seat's session is gone, and a statement met it.
        RunAsPostgresSuperuser(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' "
                                              "AND pid <> pg_backend_pid()")
                                   .arg(t.pgParams().database));
        try {
            db->scalar(QStringLiteral("SELECT 1"));
        } catch (const DbError &) {
        }
        QVERIFY(dm.serverLost());
    }

    messages.answer(MsgAnswer::Ok);
    messages.answer(MsgAnswer(answer));
    main.edbOpenExecute();
    QVERIFY2(messages.texts().mid(0, 2) == (QStringList{CloseAll, SaveQuestion}), qPrintable(messages.texts().join(u'\n')));
    if (kept) {
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(dm.db(), db);
        QVERIFY(!dm.serverLost());
        QCOMPARE(main.childWindow(QStringLiteral("TfmSalesSlip")), slip);
        QCOMPARE(slip->editState(), EditState::Insert);
        QCOMPARE(slip->SalesGrid->cellText(1, SalesCol::Quantity), QStringLiteral("2"));
        QCOMPARE(slip->SalesGrid->cellText(1, SalesCol::Amount), amount);
        QVERIFY(dialogs.isEmpty()); // the connection dialog was not shown
        // The connection still works: the slip saves.
        messages.clear();
        slip->ePost->trigger();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(slip->editState(), EditState::Browse);
        DbQuery q(*dm.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast"));
        QVERIFY(q.first());
        QCOMPARE(q.int64(0), 1);
    } else {
        QVERIFY(!main.childWindow(QStringLiteral("TfmSalesSlip")));
        QCOMPARE(dialogs, QStringList{connection.objectName()});
    }
}

QTEST_MAIN(tst_ReconnectWindows)
#include "tst_reconnectwindows.moc"
