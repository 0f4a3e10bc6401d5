// Seats on a server set up as the README says (its store.sql and only its pg_hba.conf lines), in
// the windows offscreen with the message script: a clerk enters every kind of slip and keeps a code
// register, a viewer is refused each with the message; a seat that knows no user or database yet
// reaches the login box and connects; a refused login brings the box back and never changes the
// saved session; 新規作成 makes the tables in the server database chosen in its dialog.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "ServerSeat.h"
#include "StoreCluster.h"
#include "TestDatabase.h"

#include "app/SampleDatabase.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Registrations.h"
#include "common/AppPaths.h"
#include "common/Currency.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/Schema.h"
#include "data/ui/ConnectionDialog.h"
#include "data/ui/NewDatabaseDialog.h"
#include "data/ui/ServerWaitDialog.h"
#include "masters/CodeRegister.h"
#include "masters/Supplier.h"
#include "masters/ui/CodeRegisterWindow.h"
#include "purchasing/ui/SireDbitSlipWindow.h"
#include "purchasing/ui/SiireSlipWindow.h"
#include "sales/SalesSlipEntry.h"
#include "sales/ui/SaleDepoSlipWindow.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTest>

#include <functional>
#include <type_traits>

namespace {

const QString Refused = QStringLiteral("この操作を実行する権限がありません。");

enum class Work { PurchaseSlip, CustomerPayment, SupplierPayment, CodeRegister, SalesSlip };

// The rows one piece of work adds, read as the server's superuser sees them.
const char *tableOf(Work work)
{
    switch (work) {
    case Work::PurchaseSlip: return "SireMast";
    case Work::CustomerPayment: return "MInnMast";
    case Work::SupplierPayment: return "MOutMast";
    case Work::CodeRegister: return "ClsCusto";
    case Work::SalesSlip: return "SaleMast";
    }
    return "";
}

// A cell typed as the grid reports it.
void type(StringGrid *g, int row, int col, const QString &text)
{
    const QString old = g->cellText(row, col);
    g->setCellText(row, col, text);
    Q_EMIT g->cellEdited(row, col, old);
}

// The editor of the cell opened and typed into, as the keyboard would.
bool typeInEditor(StringGrid *grid, int row, int col, const QString &text)
{
    if (!grid->editCell(row, col))
        return false;
    auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
    if (!editor)
        return false;
    editor->setText(text);
    if (!grid->commitEditor())
        return false;
    return true;
}

struct Partners {
    qint64 customer = 0;
    qint64 supplier = 0;
    qint64 food = 0;
};

} // namespace

class tst_SeatWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void clerkEntersViewerIsRefused_data();
    void clerkEntersViewerIsRefused();
    void freshSeatReachesTheLoginBox();
    void clerkOpensAStoreOfThePreviousVersion();
    void refusedLoginKeepsTheSavedSession_data();
    void refusedLoginKeepsTheSavedSession();
    void newDatabaseInTheChosenServerDatabase();
    void cancelledNewDatabaseLoginKeepsTheSession();
    void loginBoxAndWait_data();
    void loginBoxAndWait();

private:
    // The seat's settings file: the server, and what else is given.
    void writeSeatIni(const QString &user, const QString &database);
    qint64 rows(Work work);
    // Enters one piece of work through its window and saves it, as a user would: through the
    // window's add and save commands while they are enabled. A disabled add command (a window
    // opened for reference) is run all the same, as its shortcut would, to see its refusal.
    // addEnabled tells which it was.
    void enter(Work work, Services &services, bool &addEnabled);

    std::unique_ptr<StoreCluster> m_store;
    Partners m_partners;
};

void tst_SeatWindows::initTestCase()
{
    UsePrivateTestHome();
    m_store = std::make_unique<StoreCluster>();
    if (!m_store->unavailable().isEmpty())
        QSKIP(qPrintable(m_store->unavailable()));
    QVERIFY2(m_store->setupError().isEmpty(), qPrintable(m_store->setupError()));
    // What the work needs: a customer, a supplier with a food, a menu item; entered by the owner.
    std::unique_ptr<Db> owner;
    MT_TRY(owner = m_store->ownerConnection());
    Db &db = *owner;
    MT_TRY(m_partners.customer = StoreCluster::AddCafeAndSetMeal(db));
    SupplierRow supplier = NewSupplier(ReadFoundInfo(db));
    supplier.SupplierNo = QStringLiteral("B1");
    supplier.SupplierName = QStringLiteral("青果の丸十");
    supplier.Fix_0 = 2;
    supplier.Fix_1 = 31;
    supplier.Fix_2 = 1;
    supplier.Fix_3 = 10;
    MT_TRY(SaveSupplier(db, supplier));
    m_partners.supplier = supplier.ID;
    DbQuery food(db, QStringLiteral("INSERT INTO FoodsPri (SupplierID, FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk, "
                                    "Taxation) VALUES (?, 'F1', '牛肉', 1000, 'g', '袋', ?, ?, '課税') RETURNING ID"));
    food.bind(0, supplier.ID).bind(1, Currency::fromYen(1000)).bind(2, false);
    QVERIFY(food.first());
    m_partners.food = food.int64(0);
}

void tst_SeatWindows::init()
{
    QFile::remove(GetIniFileName());
}

void tst_SeatWindows::writeSeatIni(const QString &user, const QString &database)
{
    QVERIFY(WriteSeatIni(*m_store, user, database));
}

qint64 tst_SeatWindows::rows(Work work)
{
    QString out;
    const bool ran = m_store->cluster().psql({QStringLiteral("-At"), QStringLiteral("-d"), QString::fromUtf16(StoreCluster::StoreDatabase),
                                              QStringLiteral("-c"), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(tableOf(work)))},
                                             &out);
    return ran ? out.trimmed().toLongLong() : -1;
}

void tst_SeatWindows::enter(Work work, Services &services, bool &addEnabled)
{
    // The add command: the action or button while enabled, else its handler.
    const auto add = [&addEnabled](auto *control, const std::function<void()> &handler) {
        addEnabled = control->isEnabled();
        if (addEnabled) {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(control)>, QPushButton>)
                control->click();
            else
                control->trigger();
        } else {
            handler();
        }
    };
    switch (work) {
    case Work::PurchaseSlip: {
        TfmSiireSlip w(services);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        add(w.eAdd, [&] { w.eAddExecute(); });
        if (w.mode() != TfmSiireSlip::Mode::Insert)
            return;
        w.ChooseSupplier(m_partners.supplier);
        QVERIFY(w.SireGrid1->canEditCell(1, TfmSiireSlip::cQuantity));
        type(w.SireGrid1, 1, TfmSiireSlip::cCode, QString::number(m_partners.food));
        type(w.SireGrid1, 1, TfmSiireSlip::cQuantity, QStringLiteral("2"));
        QVERIFY(w.ePost->isEnabled());
        w.ePost->trigger();
        return;
    }
    case Work::CustomerPayment:
    case Work::SupplierPayment: {
        std::unique_ptr<PaymentSlipWindow> w;
        if (work == Work::CustomerPayment)
            w = std::make_unique<TfmSaleDepoSlip>(services);
        else
            w = std::make_unique<TfmSireDbitSlip>(services);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        add(w->eAdd, [&] { w->eAddExecute(); });
        if (w->state() != PaymentSlipWindow::EditState::Insert)
            return;
        w->setPartner(work == Work::CustomerPayment ? m_partners.customer : m_partners.supplier);
        w->SlipGrid->setCellText(1, 1, QStringLiteral("101"));
        w->SlipGrid->setCellText(1, 4, QStringLiteral("3000"));
        w->RecalcTotal();
        QVERIFY(w->ePost->isEnabled());
        w->ePost->click();
        return;
    }
    case Work::CodeRegister: {
        TfmCodeRegister w(services, *FindCodeMember(QStringLiteral("TfmClsCustom")));
        w.show();
        add(w.Btn_Add, [&] { w.Btn_AddClick(); });
        if (w.codes().editRow() < 0)
            return;
        QVERIFY(typeInEditor(w.DBGridEx1, TfmCodeRegister::gridRow(w.codes().editRow()), w.keyCol(), QStringLiteral("A01")));
        QVERIFY(typeInEditor(w.DBGridEx1, TfmCodeRegister::gridRow(w.codes().editRow()), w.textCol(), QStringLiteral("喫茶")));
        QVERIFY(w.Btn_Post->isEnabled());
        w.Btn_PostClick();
        return;
    }
    case Work::SalesSlip: {
        TfmSalesSlip w(services);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        add(w.eAdd, [&] { w.eAddExecute(); });
        if (w.editState() != EditState::Insert)
            return;
        QVERIFY(typeInEditor(w.SalesGrid, 1, SalesCol::GoodsNo, QStringLiteral("101")));
        QVERIFY(typeInEditor(w.SalesGrid, 1, SalesCol::Quantity, QStringLiteral("2")));
        QVERIFY(w.ePost->isEnabled());
        w.ePost->trigger();
        return;
    }
    }
}

void tst_SeatWindows::clerkEntersViewerIsRefused_data()
{
    QTest::addColumn<int>("work");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("saves");
    const std::pair<const char *, Work> works[] = {{"purchase slip", Work::PurchaseSlip},
                                                    {"customer payment slip", Work::CustomerPayment},
                                                    {"supplier payment slip", Work::SupplierPayment},
                                                    {"code register", Work::CodeRegister},
                                                    {"sales slip", Work::SalesSlip}};
    for (const auto &[name, work] : works) {
        QTest::addRow("clerk, %s", name) << int(work) << "clerk1" << "clerk-secret" << true;
        QTest::addRow("viewer, %s", name) << int(work) << "viewer1" << "viewer-secret" << false;
    }
}

void tst_SeatWindows::clerkEntersViewerIsRefused()
{
    QFETCH(int, work);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, saves);
    ScriptedMessages messages;
    Tdm dm;
    dm.remoteSessionAllowed = true;
    dm.sessionSettings = m_store->seat();
    dm.sessionSettings.RemoteUser = user;
    dm.sessionSettings.RemoteDatabase = QString::fromUtf16(StoreCluster::StoreDatabase);
    dm.loginPrompt = [password](LoginRequest &r) {
        r.password = password;
        return true;
    };
    dm.applySessionSettings();
    QVERIFY(dm.connectDatabase());
    MT_TRY(dm.reload());
    Services services(dm);
    const Work kind = Work(work);
    const qint64 before = rows(kind);
    QVERIFY(before >= 0);
    bool addEnabled = false;
    enter(kind, services, addEnabled);
    if (QTest::currentTestFailed())
        return;
    if (saves) {
        QVERIFY(addEnabled);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(rows(kind), before + 1);
    } else {
        QCOMPARE(messages.texts(), QStringList{Refused});
        QCOMPARE(rows(kind), before);
    }
}

void tst_SeatWindows::freshSeatReachesTheLoginBox()
{
    // Only the server is set: the login box asks for the user and the database before the first
    // contact, and the seat connects with what was typed.
    writeSeatIni(QString(), QString());
    ScriptedMessages messages;
    MainSeat seat;
    Tdm &dm = seat.dm;
    TfmMain &main = *seat.main;
    QList<LoginRequest> asked;
    dm.loginPrompt = [&](LoginRequest &r) {
        asked << r;
        r.user = QStringLiteral("clerk1");
        r.password = QStringLiteral("clerk-secret");
        r.database = QString::fromUtf16(StoreCluster::StoreDatabase);
        return true;
    };
    main.StartSession();
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].user.isEmpty());
    QVERIFY(asked[0].database.isEmpty());
    QVERIFY(asked[0].askDatabase);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QCOMPARE(main.actionState(), 20);
    QCOMPARE(main.panelText(0), QStringLiteral("サーバ 127.0.0.1:%1 のデータベース mensalto").arg(m_store->port()));
    main.show();
    QVERIFY(KeepPicture(&main, QStringLiteral("status-server")));
    // The database chosen is kept for the next start; the password never is.
    QVERIFY(main.close());
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("mensalto"));
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QFile file(GetIniFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("clerk-secret"));
}

// A store made before AdjuKuri (the previous version) opened by a clerk, who may create no table:
// the database opens without it and says nothing, and slips are saved. The owner's next open adds
// the table.
void tst_SeatWindows::clerkOpensAStoreOfThePreviousVersion()
{
    const QString store = QString::fromUtf16(StoreCluster::StoreDatabase);
    const auto psql = [&](const QString &sql) {
        QString out;
        const bool ran = m_store->cluster().psql({QStringLiteral("-At"), QStringLiteral("-d"), store, QStringLiteral("-c"), sql}, &out);
        return ran ? out.trimmed() : QStringLiteral("failed");
    };
    // What the previous version left: no table, no version row. (The superuser drops the owner's table.)
    psql(QStringLiteral("DROP TABLE adjukuri"));
    psql(QStringLiteral("DELETE FROM schemainfo WHERE lower(tablename) = 'adjukuri'"));
    QCOMPARE(psql(QStringLiteral("SELECT to_regclass('adjukuri') IS NULL")), QStringLiteral("t"));
    const auto open = [&](const QString &user, const QString &password, auto &&work) {
        writeSeatIni(user, store);
        ScriptedMessages messages;
        MainSeat seat;
        seat.dm.loginPrompt = [&](LoginRequest &r) {
            r.password = password;
            return true;
        };
        seat.main->StartSession();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(seat.main->actionState(), 20);
        work(seat, messages);
        QVERIFY(seat.main->close());
    };
    open(QStringLiteral("clerk1"), QStringLiteral("clerk-secret"), [&](MainSeat &seat, ScriptedMessages &messages) {
        QCOMPARE(psql(QStringLiteral("SELECT to_regclass('adjukuri') IS NULL")), QStringLiteral("t"));
        const qint64 before = rows(Work::PurchaseSlip);
        bool addEnabled = false;
        enter(Work::PurchaseSlip, seat.services, addEnabled);
        QVERIFY(addEnabled);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(rows(Work::PurchaseSlip), before + 1);
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(psql(QStringLiteral("SELECT to_regclass('adjukuri') IS NULL")), QStringLiteral("t"));
    open(QStringLiteral("mensalto_owner"), QStringLiteral("owner-secret"), [](MainSeat &, ScriptedMessages &) {});
    QCOMPARE(psql(QStringLiteral("SELECT count(*) FROM adjukuri")), QStringLiteral("0"));
}

void tst_SeatWindows::refusedLoginKeepsTheSavedSession_data()
{
    QTest::addColumn<QString>("user");     // typed at the login box
    QTest::addColumn<QString>("password"); // typed at the login box
    QTest::addColumn<QString>("database"); // typed at the login box
    QTest::addColumn<QString>("reason");
    const QString hba = QStringLiteral("データベースサーバがこのコンピュータからの接続を許可していません"
                                       "（サーバの pg_hba.conf にこのコンピュータ、ユーザー %1、データベース %2 の行がありません）。\n"
                                       "ユーザー名とデータベース名の入力に誤りがないか確かめてください。"
                                       "誤りがなければ、この行を加えるようサーバの管理者に依頼してください。");
    QTest::newRow("unknown user") << "nosuchuser" << "clerk-secret" << "mensalto" << hba.arg(QStringLiteral("nosuchuser"), QStringLiteral("mensalto"));
    QTest::newRow("no pg_hba line") << "clerk1" << "clerk-secret" << "postgres" << hba.arg(QStringLiteral("clerk1"), QStringLiteral("postgres"));
    QTest::newRow("wrong password") << "clerk1" << "clerk-secrets" << "mensalto"
                                    << QStringLiteral("ユーザー名またはパスワードが正しくありません（ユーザー：clerk1）。");
}

void tst_SeatWindows::refusedLoginKeepsTheSavedSession()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, reason);
    // A seat that worked on the store's database (and has the local sample beside): the login box
    // is refused, comes back with the server's reason and is then cancelled.
    writeSeatIni(QString(), QStringLiteral("mensalto"));
    QVERIFY(EnsureSampleDatabase());
    ScriptedMessages messages;
    MainSeat seat;
    Tdm &dm = seat.dm;
    TfmMain &main = *seat.main;
    TfmConnection connection(dm, &main);
    main.setConnectionDialog(&connection);
    QStringList dialogs;
    main.dialogRunner = [&](QDialog &d) {
        dialogs << d.objectName();
        return int(QDialog::Rejected);
    };
    QList<LoginRequest> asked;
    dm.loginPrompt = [&](LoginRequest &r) {
        asked << r;
        if (asked.size() > 1)
            return false;
        r.user = user;
        r.password = password;
        r.database = database;
        return true;
    };
    main.StartSession();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].user, user);
    QCOMPARE(asked[1].database, database);
    QCOMPARE(messages.texts(), QStringList{reason});
    // Nothing else was opened, nor asked: no database, no connection dialog.
    QCOMPARE(main.actionState(), 0);
    QVERIFY(!dm.connected());
    QVERIFY(dialogs.isEmpty());
    QVERIFY(!dm.login.given);
    // 接続先 cancelled after it opens nothing either (the sample neither).
    main.edbOpenExecute();
    QCOMPARE(dialogs, QStringList{connection.objectName()});
    QVERIFY(!dm.connected());
    QVERIFY(main.close());
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("mensalto"));
}

void tst_SeatWindows::newDatabaseInTheChosenServerDatabase()
{
    // The owner's seat last worked on the store's database; 新規作成 offers the server's databases
    // and makes the tables in the one picked.
    ScriptedMessages messages;
    Tdm dm;
    dm.remoteSessionAllowed = true;
    dm.sessionSettings = m_store->seat();
    dm.sessionSettings.RemoteDatabase = QString::fromUtf16(StoreCluster::StoreDatabase);
    dm.loginPrompt = [](LoginRequest &r) {
        r.user = QStringLiteral("mensalto_owner");
        r.password = QStringLiteral("owner-secret");
        return true;
    };
    dm.applySessionSettings();
    TfmNewDatabase dialog(dm, nullptr);
    dialog.show();
    QTest::mouseClick(dialog.RemoteRadioButton, Qt::LeftButton);
    QVERIFY(dialog.RemoteRadioButton->isChecked());
    QComboBox *box = dialog.AvailableDatabasesComboBox;
    QVERIFY(box->isEnabled() && box->isEditable());
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    QCOMPARE(offered, (QStringList{QStringLiteral("mensalto"), QStringLiteral("mensalto2")}));
    QCOMPARE(box->currentText(), QStringLiteral("mensalto"));
    // An empty name cannot be run.
    box->setEditText(QString());
    QVERIFY(!dialog.ExeButton->isEnabled());
    box->setCurrentIndex(box->findText(QStringLiteral("mensalto2")));
    QVERIFY(dialog.ExeButton->isEnabled());
    QTest::mouseClick(dialog.ExeButton, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("データベース新規作成が完了しました。")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dm.sessionSettings.SessionType, 1);
    QCOMPARE(dm.sessionSettings.RemoteDatabase, QStringLiteral("mensalto2"));
    // Made on a connection of its own; the seat opens it as the main window's open sequence does.
    QVERIFY(!dm.db());
    QVERIFY(dm.connectDatabase());
    QCOMPARE(dm.db()->pgParams().database, QStringLiteral("mensalto2"));
    QCOMPARE(DetectDbVersion(*dm.db()), 210);
    dm.disconnect();
}

void tst_SeatWindows::cancelledNewDatabaseLoginKeepsTheSession()
{
    // The owner works on the store's database; 新規作成 names one that no pg_hba.conf line lets the
    // owner into. The refusal is said, the login box comes back and is cancelled, the dialog stays
    // and is cancelled too: the seat is back on the store's database, still logged in.
    writeSeatIni(QString(), QStringLiteral("mensalto"));
    ScriptedMessages messages;
    MainSeat seat;
    Tdm &dm = seat.dm;
    TfmMain &main = *seat.main;
    int asked = 0;
    dm.loginPrompt = [&](LoginRequest &r) {
        if (++asked > 1)
            return false;
        r.user = QStringLiteral("mensalto_owner");
        r.password = QStringLiteral("owner-secret");
        r.database = QStringLiteral("mensalto");
        return true;
    };
    main.StartSession();
    QCOMPARE(asked, 1);
    QCOMPARE(main.actionState(), 20);
    QStringList shownWhileOpen;
    bool stayedOpen = false;
    main.dialogRunner = [&](QDialog &d) {
        auto *dialog = qobject_cast<TfmNewDatabase *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        if (!dialog->RemoteRadioButton->isChecked())
            return int(QDialog::Rejected);
        dialog->AvailableDatabasesComboBox->setEditText(QStringLiteral("postgres"));
        dialog->ExeButton->click();
        shownWhileOpen = messages.texts();
        stayedOpen = dialog->isVisible();
        dialog->CancelButton->click();
        return dialog->result();
    };
    main.NewDataExecute();
    QVERIFY(stayedOpen);
    const QString refused = QStringLiteral("データベースサーバがこのコンピュータからの接続を許可していません"
                                           "（サーバの pg_hba.conf にこのコンピュータ、ユーザー mensalto_owner、データベース postgres の行がありません）。\n"
                                           "ユーザー名とデータベース名の入力に誤りがないか確かめてください。"
                                           "誤りがなければ、この行を加えるようサーバの管理者に依頼してください。");
    QCOMPARE(shownWhileOpen, QStringList{refused});
    QCOMPARE(messages.texts(), QStringList{refused});
    // The login box was asked once for the refused database and never again.
    QCOMPARE(asked, 2);
    QVERIFY(dm.login.given);
    QCOMPARE(dm.login.user, QStringLiteral("mensalto_owner"));
    QCOMPARE(main.actionState(), 20);
    QVERIFY(dm.db());
    QCOMPARE(dm.db()->pgParams().database, QStringLiteral("mensalto"));
    QCOMPARE(dm.sessionSettings.RemoteDatabase, QStringLiteral("mensalto"));
    QVERIFY(dm.checkSessionAlive());
    QVERIFY(main.close());
}

void tst_SeatWindows::loginBoxAndWait_data()
{
    QTest::addColumn<bool>("askDatabase");
    QTest::newRow("first contact: user, password and database") << true;
    QTest::newRow("a refused password: user and password") << false;
}

void tst_SeatWindows::loginBoxAndWait()
{
    QFETCH(bool, askDatabase);
    // The login box shows the database only where the seat chooses it, proposes what it is given
    // and hands back what was typed.
    LoginRequest request;
    request.user = QStringLiteral("clerk1");
    request.database = QStringLiteral("mensalto");
    request.askDatabase = askDatabase;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = true;
        auto *user = box->findChild<QLineEdit *>(QStringLiteral("UserName"));
        auto *password = box->findChild<QLineEdit *>(QStringLiteral("Password"));
        auto *database = box->findChild<QLineEdit *>(QStringLiteral("Database"));
        QVERIFY(user && password && database);
        QCOMPARE(user->text(), QStringLiteral("clerk1"));
        QCOMPARE(database->isVisibleTo(box), askDatabase);
        QCOMPARE(database->text(), QStringLiteral("mensalto"));
        KeepPicture(box, askDatabase ? QStringLiteral("login-first-contact") : QStringLiteral("login"));
        password->setText(QStringLiteral("clerk-secret"));
        database->setText(QStringLiteral("mensalto2"));
        box->accept();
    });
    QVERIFY(RemoteLoginDialog(nullptr, request));
    QVERIFY(shown);
    QCOMPARE(request.password, QStringLiteral("clerk-secret"));
    QCOMPARE(request.database, askDatabase ? QStringLiteral("mensalto2") : QStringLiteral("mensalto"));

    // The wait: キャンセル gives the attempt up.
    ServerWaitDialog wait;
    wait.begin(QStringLiteral("192.168.1.10:5432"));
    QCOMPARE(wait.MessageLabel->text(), QStringLiteral("データベースサーバ（192.168.1.10:5432）に接続しています…"));
    QVERIFY(wait.keepWaiting());
    wait.show();
    KeepPicture(&wait, QStringLiteral("server-wait"));
    wait.CancelButton->click();
    QVERIFY(!wait.keepWaiting());
    wait.end();
    QVERIFY(!wait.isVisible());
}

QTEST_MAIN(tst_SeatWindows)
#include "tst_seatwindows.moc"
