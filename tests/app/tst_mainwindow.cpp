// The main window offscreen: the two action states, which actions show, child windows, the
// maintenance checks, the busy flag, the status bar and the close sequence.
#include "KeepPicture.h"
#include "PrivateHome.h"
#include "RefusingPort.h"
#include "TestDatabase.h"

#include "app/OpenDatabase.h"
#include "app/SampleDatabase.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Program.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/ui/ConnectionDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QFile>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <csignal>

namespace {

// A child window that records what the main window asks of it.
class FakeChild : public QWidget {
public:
    bool refuseClose = false;
    QList<int> presets;
    QStringList *closeLog = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (refuseClose) {
            e->ignore();
            return;
        }
        if (closeLog)
            *closeLog << objectName();
        e->accept();
    }
};

const QStringList kOffInState0 = {
    "InfCom", "eWeather", "Backup", "Restore", "DataClear", "FoodsHistory", "DataCopy", "Import", "meExport",
    "CostUpdate", "AcTax", "Dai_MsCustomer", "Dai_Siire", "Dai_Tanka", "GenkaCmd", "Hanbai", "Dai_MsCustomCls",
    "Dai_SiireCls", "Dai_MsFoodCls", "Dai_MenuCls", "Dai_MsHowto", "Dai_MsSaleNote", "ClsSiireNote", "Employee",
    "Dai_MsUnit", "UriageCard", "ClaimUnSet", "InMoney", "ClaimSet", "SiireCard", "Paydead", "OutMomey", "PaySet",
    "TanaOutIn", "TanaAll", "Prediction", "uriage", "Kaishuu", "Siire", "Siharai", "Zaiko", "eBunseki"};

} // namespace

class tst_MainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void actionStates_data();
    void actionStates();
    void actionsOfMissingWindowsStayHidden();
    void editAndWindowActionStates_data();
    void editAndWindowActionStates();
    void childActionReusesItsWindow();
    void refusingChildKeepsConfirmFalse();
    void maintenanceRefusedWithoutRights_data();
    void maintenanceRefusedWithoutRights();
    void maintenanceReopensAsItsTableSays_data();
    void maintenanceReopensAsItsTableSays();
    void busyFlagBlocksActions();
    void statusBar();
    void editActionsWorkOnFocusedEditor();
    void windowActionsArrangeChildren();
    void forecastHeldByAnotherUser();
    void aboutShowsBuildVersion();
    void closeSequence_data();
    void closeSequence();
    void failingExitBackupKeepsWindowOpen();
    void unwritableSettingsAreTold();
    void serverDownAtStartFallsBackForThisRun();
    void serverSeatAnsweredWithEnterOpensNothing();
    void programSpeaksJapanese();
    void programLeavesTheDatabaseAlone_data();
    void programLeavesTheDatabaseAlone();

private:
    void makeWindow();
    int triggerCount(const QString &dialogClass) const { return m_dialogsShown.count(dialogClass); }

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<TfmMain> m_main;
    QStringList m_dialogsShown;
    QList<int> m_dialogResults; // answers of the next dialogs; Accepted when empty
    QHash<QString, QPointer<FakeChild>> m_lastChild;
    QStringList m_order;
};

void tst_MainWindow::initTestCase()
{
    UsePrivateTestHome();
}

void tst_MainWindow::init()
{
    QFile::remove(GetIniFileName());
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    m_dialogsShown.clear();
    m_dialogResults.clear();
    for (const char *name : {"TfmSalesSlip", "TfmSalesTotal", "TfmGenka", "TfmGoods", "TfmPrediction"}) {
        const QString cls = QString::fromLatin1(name);
        m_registry->addChild(
            cls,
            [this, cls](Services &, QWidget *) {
                auto *w = new FakeChild;
                w->setObjectName(cls);
                m_lastChild[cls] = w;
                return w;
            },
            [](QWidget *w, int item) { static_cast<FakeChild *>(w)->presets << item; });
    }
    for (const char *name : {"TfmBackup", "TfmdbRepair", "TfmDataClear", "TfmImport", "TfmUpdateDatabase", "TfmCustomer",
                             "TfmClsFood"}) {
        const QString cls = QString::fromLatin1(name);
        m_registry->addDialog(cls, [cls](Services &, QWidget *parent) {
            auto d = std::make_unique<QDialog>(parent);
            d->setObjectName(cls);
            return d;
        });
    }
}

void tst_MainWindow::cleanup()
{
    m_main.reset();
    m_registry.reset();
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_MainWindow::makeWindow()
{
    m_main = std::make_unique<TfmMain>(*m_services, *m_registry);
    m_main->dialogRunner = [this](QDialog &d) {
        m_dialogsShown << d.objectName();
        return m_dialogResults.isEmpty() ? int(QDialog::Accepted) : m_dialogResults.takeFirst();
    };
}

void tst_MainWindow::actionStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("disabled");
    QStringList shownOff = kOffInState0;
    shownOff.removeAll(QStringLiteral("eWeather")); // never shown
    // Nothing to edit and no child window: the edit and window actions are off in both states.
    const QStringList idle = {"EditUndo1", "EditCut1", "EditCopy1", "EditPaste1", "EditDelete1", "EditSelectAll1",
                              "WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "WindowArrange1",
                              "WindowMinimizeAll1", "WindowClose1"};
    QTest::newRow("no database") << 0 << shownOff + idle;
    QTest::newRow("database open") << 20 << idle;
}

void tst_MainWindow::actionStates()
{
    QFETCH(int, state);
    QFETCH(QStringList, disabled);
    // Every window exists, so that every action can show (a hidden action is never enabled).
    for (const MainActionDef &def : MainActionDefs())
        if (!def.window.isEmpty() && !m_registry->has(def.window))
            m_registry->addDialog(def.window, [](Services &, QWidget *p) { return std::make_unique<QDialog>(p); });
    makeWindow();
    // From the other state, so that every switch shows.
    m_main->SetActionState(state == 0 ? 20 : 0);
    m_main->SetActionState(state);
    QStringList off;
    for (QAction *a : m_main->findChildren<QAction *>())
        if (a->isVisible() && !a->isEnabled() && FindMainAction(a->objectName()))
            off << a->objectName();
    off.sort();
    disabled.sort();
    QCOMPARE(off, disabled);
    // The report entries themselves and the file and help actions are never touched; the edit and
    // window actions follow the focused box and the child windows alone.
    for (const char *name : {"edbOpen", "EnvOption", "NewData", "Renewdb", "dbRepair", "Uriage_Mo", "ExitCmd", "AboutCmd"})
        QVERIFY2(m_main->action(QString::fromLatin1(name))->isEnabled(), name);
    for (const char *name : {"EditCopy1", "EditPaste1", "WindowCascade1", "WindowClose1"})
        QVERIFY2(!m_main->action(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(!m_main->action(QStringLiteral("editWeather"))->isVisible());
    QCOMPARE(m_main->actionState(), state);
}

void tst_MainWindow::editAndWindowActionStates_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("enabled");
    const QStringList windows = {"WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "WindowArrange1",
                                 "WindowMinimizeAll1", "WindowClose1"};
    QTest::newRow("no child, nothing focused") << "none" << QStringList();
    QTest::newRow("child, no text box focused") << "button" << windows;
    QTest::newRow("empty box, text to paste") << "empty" << windows + QStringList{"EditPaste1"};
    QTest::newRow("empty box, nothing to paste") << "empty, clipboard empty" << windows;
    QTest::newRow("typed text") << "typed" << windows + QStringList{"EditUndo1", "EditSelectAll1", "EditPaste1"};
    QTest::newRow("selected text")
        << "selected" << windows + QStringList{"EditCut1", "EditCopy1", "EditDelete1", "EditSelectAll1", "EditPaste1"};
    QTest::newRow("read-only box, selected") << "read-only" << windows + QStringList{"EditCopy1", "EditSelectAll1"};
    QTest::newRow("child minimised") << "minimised" << windows;
    QTest::newRow("child closed again") << "closed" << QStringList();
}

void tst_MainWindow::editAndWindowActionStates()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, enabled);
    makeWindow();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QTRY_VERIFY(!m_messages->texts().isEmpty()); // the start-up finds no sample database
    QApplication::setActiveWindow(m_main.get());
    QApplication::clipboard()->setText(setup.contains(u"clipboard empty") ? QString() : QStringLiteral("貼り付け"));
    if (setup != u"none") {
        m_main->SetActionState(20);
        m_main->action(QStringLiteral("UriageCard"))->trigger();
        FakeChild *slip = m_lastChild.value(QStringLiteral("TfmSalesSlip"));
        auto *button = new QPushButton(QStringLiteral("保存"), slip);
        auto *edit = new QLineEdit(slip);
        edit->move(0, 40);
        button->show();
        edit->show();
        QWidget *focus = setup == u"button" || setup == u"minimised" || setup == u"closed" ? static_cast<QWidget *>(button) : edit;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        if (setup == u"typed")
            QTest::keyClicks(edit, QStringLiteral("abc"));
        if (setup == u"selected" || setup == u"read-only") {
            edit->setText(QStringLiteral("仕入先"));
            edit->setReadOnly(setup == u"read-only");
            edit->selectAll();
        }
        if (setup == u"minimised")
            m_main->action(QStringLiteral("WindowMinimizeAll1"))->trigger();
        if (setup == u"closed")
            m_main->action(QStringLiteral("WindowClose1"))->trigger();
    }
    QStringList on;
    for (const MainActionDef &def : MainActionDefs())
        if (def.kind == ActionKind::Edit || def.kind == ActionKind::Window)
            if (m_main->action(def.name)->isEnabled())
                on << def.name;
    on.sort();
    enabled.sort();
    QCOMPARE(on, enabled);
}

void tst_MainWindow::actionsOfMissingWindowsStayHidden()
{
    makeWindow();
    auto visible = [&](const char *name) { return m_main->action(QString::fromLatin1(name))->isVisible(); };
    QVERIFY(visible("edbOpen"));
    QVERIFY(visible("ExitCmd"));
    QVERIFY(visible("AboutCmd"));
    QVERIFY(visible("UriageCard"));     // registered here
    QVERIFY(visible("Uriage_U1"));      // its window is registered
    QVERIFY(visible("uriage"));         // so its sub-menu shows
    QVERIFY(!visible("Kaishuu"));       // nothing in it exists
    QVERIFY(!visible("InMoney"));       // window not built
    QVERIFY(!visible("NewData"));
    QVERIFY(!visible("EnvOption"));
    QVERIFY(!visible("eWeather"));      // never shown
    QVERIFY(!visible("Uriage_U3"));     // in the action list only
    QVERIFY(!visible("AllClose"));
    QVERIFY(m_main->menu(QStringLiteral("mnDaily"))->menuAction()->isVisible());
    QVERIFY(m_main->menu(QStringLiteral("mnRegisters"))->menuAction()->isVisible()); // the goods register exists
    QVERIFY(m_main->menu(QStringLiteral("mnHelp"))->menuAction()->isVisible());

    // A window registered later makes its action show.
    m_registry->addDialog(QStringLiteral("TfmNewDatabase"), [](Services &, QWidget *p) { return std::make_unique<QDialog>(p); });
    m_main->refreshActionVisibility();
    QVERIFY(visible("NewData"));
    // Tool-bar separators never stand next to each other or at an end.
    QList<QAction *> shown;
    for (QAction *a : m_main->toolBar()->actions())
        if (a->isVisible())
            shown << a;
    QVERIFY(!shown.isEmpty());
    QVERIFY(!shown.first()->isSeparator());
    QVERIFY(!shown.last()->isSeparator());
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(!(shown[i]->isSeparator() && shown[i - 1]->isSeparator()));
}

void tst_MainWindow::childActionReusesItsWindow()
{
    makeWindow();
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    QPointer<FakeChild> slip = m_lastChild.value(QStringLiteral("TfmSalesSlip"));
    QVERIFY(slip);
    m_main->action(QStringLiteral("Uriage_U2"))->trigger();
    QPointer<FakeChild> totals = m_lastChild.value(QStringLiteral("TfmSalesTotal"));
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), totals.data());

    // The second call brings the same slip window to the front.
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    QCOMPARE(m_lastChild.value(QStringLiteral("TfmSalesSlip")), slip);
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), slip.data());
    QCOMPARE(m_main->openChildCount(), 2);

    // Another breakdown of the open totals window switches its key without a second window.
    m_main->action(QStringLiteral("Uriage_U0"))->trigger();
    QCOMPARE(m_lastChild.value(QStringLiteral("TfmSalesTotal")), totals);
    QCOMPARE(totals->presets, (QList<int>{1, 2}));
    QCOMPARE(m_main->openChildCount(), 2);

    // A closed child is made anew by the next call.
    QVERIFY(m_main->mdiArea()->activeSubWindow()->close());
    QTRY_VERIFY(!totals);
    m_main->action(QStringLiteral("Uriage_U1"))->trigger();
    QVERIFY(m_lastChild.value(QStringLiteral("TfmSalesTotal")));
    QCOMPARE(m_lastChild.value(QStringLiteral("TfmSalesTotal"))->presets, QList<int>{0});

    // The goods register first closes the cost sheets and the forecast.
    m_main->action(QStringLiteral("GenkaCmd"))->trigger();
    QVERIFY(m_main->childWindow(QStringLiteral("TfmGenka")));
    m_main->action(QStringLiteral("Hanbai"))->trigger();
    QVERIFY(!m_main->childWindow(QStringLiteral("TfmGenka")));
    QVERIFY(m_main->childWindow(QStringLiteral("TfmGoods")));
}

void tst_MainWindow::refusingChildKeepsConfirmFalse()
{
    makeWindow();
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    m_main->action(QStringLiteral("Uriage_U1"))->trigger();
    m_lastChild.value(QStringLiteral("TfmSalesSlip"))->refuseClose = true;

    // Cancel: nothing is closed.
    m_messages->answer(MsgAnswer::Cancel);
    QVERIFY(!m_main->ConfirmCloseChildren());
    QCOMPARE(m_main->openChildCount(), 2);
    QCOMPARE(m_messages->last(), QStringLiteral("開いているフォームを一旦すべて閉じる必要があります。よろしいですか？"));

    // OK, but the slip refuses: the others close, the answer is still no, and a maintenance tool
    // does not open.
    QVERIFY(!m_main->ConfirmCloseChildren());
    QCOMPARE(m_main->openChildCount(), 1);
    QVERIFY(m_main->childWindow(QStringLiteral("TfmSalesSlip")));

    // A database the user may write to, so that only the refusal stops the maintenance tool.
    QTemporaryDir dir;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        db->exec(QStringLiteral("CREATE TABLE Cardtbl (ID INTEGER PRIMARY KEY)"));
    }
    m_dm->sessionSettings.LocalDatabase = dir.path();
    QVERIFY(m_dm->connectDatabase());
    m_messages->clear();
    m_main->action(QStringLiteral("Backup"))->trigger();
    QVERIFY(m_dialogsShown.isEmpty());

    // Once it lets go, everything closes and the answer is yes.
    m_lastChild.value(QStringLiteral("TfmSalesSlip"))->refuseClose = false;
    QVERIFY(m_main->ConfirmCloseChildren());
    QCOMPARE(m_main->openChildCount(), 0);
    // With no child open nothing is asked.
    m_messages->clear();
    QVERIFY(m_main->ConfirmCloseChildren());
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_MainWindow::maintenanceRefusedWithoutRights_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("message");
    const QString noData = QString::fromUtf16(NoDataToMaintainText);
    // A folder without a database, or no database at all, holds nothing to maintain: that is said,
    // not a missing right.
    QTest::newRow("empty folder") << "empty folder" << noData;
    QTest::newRow("no database attached") << "none" << noData;
    QTest::newRow("server role that may only read") << "server" << QStringLiteral("この操作を実行する権限がありません。");
}

void tst_MainWindow::maintenanceRefusedWithoutRights()
{
    QFETCH(QString, place);
    QFETCH(QString, message);
    std::unique_ptr<TestRole> reader;
    std::unique_ptr<TestDatabase> server;
    QTemporaryDir empty;
    makeWindow();
    if (place == u"empty folder") {
        m_dm->sessionSettings.LocalDatabase = empty.path();
        QVERIFY(m_dm->connectDatabase());
    } else if (place == u"server") {
        if (!PostgresAvailable())
            QSKIP("needs MENSALTO_TEST_PG");
        reader = std::make_unique<TestRole>(QStringLiteral("pw"));
        server = std::make_unique<TestDatabase>(DbEngine::PostgreSQL, TestSchema::Current);
        (*server)->exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(reader->name()));
        (*server)->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(reader->name()));
        const PgConnectParams &p = server->pgParams();
        TSessionSettings &s = m_dm->sessionSettings;
        s.SessionType = 1;
        s.RemoteAddress = p.hostOrAddress();
        s.RemotePort = std::uint16_t(p.port);
        s.RemoteUser = reader->name();
        s.RemotePassword = QStringLiteral("pw");
        s.RemoteDatabase = p.database;
        s.RemoteTimeout = 10;
        m_dm->applySessionSettings();
        QVERIFY(m_dm->connectDatabase());
    }
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    for (const char *name : {"Backup", "Renewdb", "DataClear", "FoodsHistory", "Import", "AcTax"}) {
        m_messages->clear();
        m_main->action(QString::fromLatin1(name))->trigger();
        QCOMPARE(m_messages->texts(), QStringList{message});
    }
    // Nothing opened, and the open child was not asked to close.
    QVERIFY(m_dialogsShown.isEmpty());
    QCOMPARE(m_main->openChildCount(), 1);
    // 修復／最適化 serves a database that did not connect (it opens the file itself); an empty
    // folder and a role that may only read are refused as the other tools are.
    m_messages->clear();
    m_main->action(QStringLiteral("dbRepair"))->trigger();
    if (place == u"none") {
        // Only the question before the child windows close.
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("開いているフォームを一旦すべて閉じる必要があります。よろしいですか？")});
        QCOMPARE(m_dialogsShown, QStringList{QStringLiteral("TfmdbRepair")});
        QCOMPARE(m_main->openChildCount(), 0);
    } else {
        QCOMPARE(m_messages->texts(), QStringList{message});
        QVERIFY(m_dialogsShown.isEmpty());
        QCOMPARE(m_main->openChildCount(), 1);
    }
    m_dm->disconnect();
}

void tst_MainWindow::maintenanceReopensAsItsTableSays_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("backup OK") << "Backup" << int(QDialog::Accepted) << true;
    QTest::newRow("backup cancelled") << "Backup" << int(QDialog::Rejected) << false;
    QTest::newRow("data clear cancelled") << "DataClear" << int(QDialog::Rejected) << true;
    QTest::newRow("import OK") << "Import" << int(QDialog::Accepted) << false;
    QTest::newRow("repair OK") << "dbRepair" << int(QDialog::Accepted) << false;
}

void tst_MainWindow::maintenanceReopensAsItsTableSays()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(bool, reopened);
    makeWindow();
    QTemporaryDir dir;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        db->exec(QStringLiteral("CREATE TABLE Cardtbl (ID INTEGER PRIMARY KEY)"));
    }
    m_dm->sessionSettings.LocalDatabase = dir.path();
    QVERIFY(m_dm->connectDatabase());
    m_main->SetActionState(20);
    m_main->setPanelText(0, QStringLiteral("marker"));
    m_dialogResults << result;
    m_main->action(action)->trigger();
    QCOMPARE(m_dialogsShown.size(), 1);
    // The open sequence rewrites panel 0 (and, on this database without company data, warns).
    QCOMPARE(m_main->panelText(0) != QStringLiteral("marker"), reopened);
    QCOMPARE(m_main->actionState(), reopened ? 0 : 20);
    QVERIFY(!m_dm->flags.DatabaseOpening);
}

void tst_MainWindow::busyFlagBlocksActions()
{
    makeWindow();
    m_main->SetActionState(20);
    QTemporaryDir dir;
    m_dm->sessionSettings.LocalDatabase = dir.path();
    {
        BusyGuard busy(m_dm->flags); // another long operation runs
        QVERIFY(busy.acquired());
        for (const char *name : {"UriageCard", "Dai_MsCustomer", "dbRepair", "edbOpen", "AboutCmd"})
            m_main->action(QString::fromLatin1(name))->trigger();
        QVERIFY(!m_main->OpenDatabase());
        QCOMPARE(m_main->openChildCount(), 0);
        QVERIFY(m_dialogsShown.isEmpty());
        QVERIFY(m_messages->texts().isEmpty());
        QCOMPARE(m_main->actionState(), 20);
        QVERIFY(m_dm->flags.DatabaseOpening);
    }
    QVERIFY(!m_dm->flags.DatabaseOpening);

    // A failed open clears the flag again, and so does one that ends in an exception.
    m_dm->sessionSettings.LocalDatabase = dir.filePath(QStringLiteral("missing"));
    QVERIFY(!m_main->OpenDatabase());
    QVERIFY(!m_dm->flags.DatabaseOpening);
    QCOMPARE(m_main->actionState(), 0);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("接続先にデータがありません。")});
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    QCOMPARE(m_main->openChildCount(), 1);
}

void tst_MainWindow::statusBar()
{
    makeWindow();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QCOMPARE(m_main->width(), 960);
    QVERIFY(m_main->minimumWidth() >= 960 && m_main->minimumHeight() >= 600);
    for (int i = 0; i < 6; ++i)
        QVERIFY(m_main->panelText(i).isEmpty());
    QLabel *panel0 = m_main->statusPanel(0);
    // Panel 0 is the status bar's width less 284; the gauge sits at its right end.
    QWidget *panels = panel0->parentWidget();
    QCOMPARE(panel0->width(), panels->width() - 284);
    QCOMPARE(m_main->Gauge1->x(), panel0->width() - 122);
    QCOMPARE(m_main->Gauge1->size(), QSize(120, 16));
    QCOMPARE(m_main->statusPanel(1)->width(), 140);
    m_main->resize(1200, 700);
    QTRY_COMPARE(panel0->width(), panels->width() - 284);
    QCOMPARE(m_main->Gauge1->x(), panel0->width() - 122);

    QVERIFY(!m_main->Gauge1->isVisible());
    ShowMainGauge(50);
    QVERIFY(m_main->Gauge1->isVisible());
    SetMainGaugeProgress(25);
    QCOMPARE(m_main->Gauge1->value(), 25);
    HideMainGauge();
    QVERIFY(!m_main->Gauge1->isVisible());

    SetMainStatusText(QStringLiteral("/data/shop"));
    SetStatusPanelText(5, QStringLiteral("変更"));
    ShowStatusIcon(0);
    QCOMPARE(m_main->panelText(0), QStringLiteral("/data/shop"));
    QCOMPARE(m_main->statusIconIndex(), 0);
    QVERIFY(!m_main->Image1->pixmap().isNull());
    ResetMainStatus();
    for (int i = 0; i < 7; ++i)
        QVERIFY(m_main->panelText(i).isEmpty());
    QCOMPARE(m_main->statusIconIndex(), -1);
    // The store in use, once named, is named again when a window resets the bar.
    ShowStoreStatus(QStringLiteral("サンプルデータ"));
    SetMainStatusText(QStringLiteral("12.5"));
    SetStatusPanelText(1, QStringLiteral("3/10"));
    ResetMainStatus();
    QCOMPARE(m_main->panelText(0), QStringLiteral("サンプルデータ"));
    QVERIFY(m_main->panelText(1).isEmpty());

    // The read-only mark needs an open database.
    m_main->ShowReadOnlyMark();
    QVERIFY(m_main->panelText(5).isEmpty());
    ::ShowReadOnlyMark();
    QVERIFY(m_main->panelText(5).isEmpty());

    // ヘルプ where the program has no help page says so.
    m_messages->clear();
    m_main->action(QStringLiteral("Action4"))->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("ヘルプファイルが見つかりません。")});

    // Ctrl+Alt+click toggles the elapsed times; a plain click does not.
    QTest::mouseClick(panel0, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(m_dm->flags.ShowElapsedTime);
    QTest::mouseClick(panel0, Qt::LeftButton);
    QVERIFY(m_dm->flags.ShowElapsedTime);
    QTest::mouseClick(m_main->statusPanel(5), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!m_dm->flags.ShowElapsedTime);
}

void tst_MainWindow::editActionsWorkOnFocusedEditor()
{
    makeWindow();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QTRY_VERIFY(!m_messages->texts().isEmpty()); // the start-up finds no sample database
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    FakeChild *slip = m_lastChild.value(QStringLiteral("TfmSalesSlip"));
    auto *edit = new QLineEdit(QStringLiteral("仕入先"), slip);
    auto *other = new QLineEdit(slip);
    other->move(0, 40);
    edit->show();
    other->show();
    QApplication::setActiveWindow(m_main.get());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    m_main->action(QStringLiteral("EditSelectAll1"))->trigger();
    QCOMPARE(edit->selectedText(), QStringLiteral("仕入先"));
    m_main->action(QStringLiteral("EditCut1"))->trigger();
    QVERIFY(edit->text().isEmpty());
    m_main->action(QStringLiteral("EditUndo1"))->trigger();
    QCOMPARE(edit->text(), QStringLiteral("仕入先"));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    m_main->action(QStringLiteral("EditPaste1"))->trigger();
    QCOMPARE(other->text(), QStringLiteral("仕入先"));
    QCOMPARE(edit->text(), QStringLiteral("仕入先"));
}

void tst_MainWindow::windowActionsArrangeChildren()
{
    makeWindow();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QTRY_VERIFY(!m_messages->texts().isEmpty()); // the start-up finds no sample database
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    m_main->action(QStringLiteral("Uriage_U1"))->trigger();
    const QRect area = m_main->mdiArea()->viewport()->rect();
    QList<QMdiSubWindow *> subs = m_main->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(subs.size(), 2);

    m_main->action(QStringLiteral("WindowTileVertical1"))->trigger(); // side by side
    QCOMPARE(subs[0]->geometry().top(), 0);
    QCOMPARE(subs[0]->height(), area.height());
    QCOMPARE(subs[0]->width() + subs[1]->width(), area.width());
    QVERIFY(!subs[0]->geometry().intersects(subs[1]->geometry()));

    m_main->action(QStringLiteral("WindowTileHorizontal1"))->trigger(); // one above the other
    QCOMPARE(subs[0]->width(), area.width());
    QCOMPARE(subs[0]->height() + subs[1]->height(), area.height());
    QVERIFY(!subs[0]->geometry().intersects(subs[1]->geometry()));

    m_main->action(QStringLiteral("WindowMinimizeAll1"))->trigger();
    QVERIFY(subs[0]->isMinimized() && subs[1]->isMinimized());
    m_main->action(QStringLiteral("WindowArrange1"))->trigger();
    for (QMdiSubWindow *sub : subs)
        QCOMPARE(sub->geometry().bottom(), area.bottom());
    QVERIFY(!subs[0]->geometry().intersects(subs[1]->geometry()));

    m_main->mdiArea()->setActiveSubWindow(subs[1]);
    m_main->action(QStringLiteral("WindowClose1"))->trigger();
    QCOMPARE(m_main->openChildCount(), 1);
}

void tst_MainWindow::forecastHeldByAnotherUser()
{
    m_registry->addChild(QStringLiteral("TfmPrediction"), [](Services &, QWidget *) -> QWidget * {
        throw DbError(DbErrorKind::AccessDenied, QStringLiteral("locked"));
    });
    makeWindow();
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("Prediction"))->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("他のユーザーが使用中です。")});
    QCOMPARE(m_main->openChildCount(), 0);
}

void tst_MainWindow::aboutShowsBuildVersion()
{
    makeWindow();
    QString product, file;
    m_main->dialogRunner = [&](QDialog &d) {
        product = d.findChild<QLabel *>(QStringLiteral("ProductVersion"))->text();
        file = d.findChild<QLabel *>(QStringLiteral("FileVersion"))->text();
        return int(QDialog::Accepted);
    };
    m_main->action(QStringLiteral("AboutCmd"))->trigger();
    QCOMPARE(product, QStringLiteral("Version " MENSALTO_VERSION));
    QCOMPARE(file, QStringLiteral(MENSALTO_VERSION));
}

void tst_MainWindow::closeSequence_data()
{
    QTest::addColumn<bool>("serverLost");
    QTest::addColumn<int>("sessionType");
    QTest::addColumn<bool>("backupExpected");
    QTest::newRow("local") << false << 0 << true;
    QTest::newRow("remote: no exit backup") << false << 1 << false;
    QTest::newRow("server lost: children still asked, no backup") << true << 0 << false;
}

void tst_MainWindow::closeSequence()
{
    QFETCH(bool, serverLost);
    QFETCH(int, sessionType);
    QFETCH(bool, backupExpected);
    QStringList &order = m_order;
    order.clear();
    bool backupRan = false;
    m_registry->setExitBackup([&backupRan, this](Services &) {
        backupRan = true;
        m_order << QStringLiteral("backup");
    });
    makeWindow();
    m_main->SetActionState(20);
    m_main->action(QStringLiteral("UriageCard"))->trigger();
    m_main->action(QStringLiteral("Uriage_U1"))->trigger();
    for (const char *cls : {"TfmSalesSlip", "TfmSalesTotal"})
        m_lastChild.value(QString::fromLatin1(cls))->closeLog = &m_order;
    m_dm->sessionSettings.SessionType = std::uint8_t(sessionType);
    m_dm->sessionSettings.RemoteDatabase = QStringLiteral("shop");
    m_dm->recentFolders = QStringList{QStringLiteral("/data/a"), QStringLiteral("/data/b")};
    m_dm->flags.ServerLost = serverLost;

    QVERIFY(m_main->close());
    QCOMPARE(backupRan, backupExpected);
    // Children first (the slip, opened first, lies at the back and goes first), then the backup.
    // A lost server closes them too, each by its own close (which asks about unsaved work).
    QStringList expected{QStringLiteral("TfmSalesSlip"), QStringLiteral("TfmSalesTotal")};
    if (backupExpected)
        expected << QStringLiteral("backup");
    QCOMPARE(order, expected);
    // The settings are on disk at once, not only when the window goes.
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("shop"));
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), sessionType);
    QCOMPARE(onDisk.readString(QStringLiteral("Local Database"), QStringLiteral("Directory1")), QStringLiteral("/data/b"));
}

void tst_MainWindow::failingExitBackupKeepsWindowOpen()
{
    m_registry->setExitBackup([](Services &services) {
        services.progress->start(QStringLiteral("バックアップ中"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        throw DbError(DbErrorKind::IoError, QStringLiteral("disk full"), QString(), 28);
    });
    makeWindow();
    auto *progress = new TfmProgBarDlg(m_dm->flags, m_main.get());
    m_services->progress = progress;
    m_main->show();
    QTRY_VERIFY(!m_messages->texts().isEmpty()); // the start-up finds no sample database
    m_messages->clear();
    QFile::remove(GetIniFileName());
    m_dm->sessionSettings.RemoteDatabase = QStringLiteral("shop");
    QVERIFY(!m_main->close());
    QVERIFY(m_main->isVisible());
    QVERIFY(!progress->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    // A full disk is called a full disk.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("ディスクの空き容量が不足しているため、書き込めませんでした。"
                                                             "変更は保存されていません。空き容量を確保してからやり直してください。")});
    // Settings were not written in that attempt.
    QVERIFY(!QFile::exists(GetIniFileName()));
}

// Settings that cannot be written are told, with the file and the reason, and the window still
// closes.
void tst_MainWindow::unwritableSettingsAreTold()
{
    makeWindow();
    m_main->show();
    QTRY_VERIFY(!m_messages->texts().isEmpty()); // the start-up finds no sample database
    m_messages->clear();
    QTemporaryDir dir;
    // A file where the settings file's folder should be: neither folder nor file can be made.
    QFile blocker(dir.filePath(QStringLiteral("Tessarine")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("Tessarine/Mensalto.ini"));
    const QString before = m_dm->ini().fileName();
    m_dm->ini().setFileName(path);
    // The window saves its settings once more when it goes, after this folder is removed: they go
    // back where they were, so that no folder is made again in its place.
    const auto back = qScopeGuard([&] { m_dm->ini().setFileName(before); });
    QVERIFY(m_main->close());
    QCOMPARE(m_messages->texts().size(), 1);
    const QString text = m_messages->texts().constFirst();
    QVERIFY2(text.startsWith(QStringLiteral("ファイル「%1」に書き込めませんでした。\n").arg(path)), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("設定は保存されませんでした。前の設定ファイルはそのまま残っています。")), qPrintable(text));
}

void tst_MainWindow::serverDownAtStartFallsBackForThisRun()
{
    const RefusingPort down;
    {
        IniFile ini(GetIniFileName());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), 1);
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Port"), down.port());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Timeout"), 5);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote User"), QStringLiteral("clerk"));
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase"), QStringLiteral("shop"));
        ini.save();
    }
    makeWindow();
    TfmConnection connection(*m_dm, m_main.get());
    m_main->setConnectionDialog(&connection);
    m_dialogResults << int(QDialog::Rejected);
    // Told, and asked: once more (still down), then 接続先, which is cancelled.
    const QString lost = QStringLiteral("データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。");
    const QString question = QString::fromUtf16(ServerUnreachableAtStartQuestion);
    for (MsgAnswer a : {MsgAnswer::Ok, MsgAnswer::Yes, MsgAnswer::Ok, MsgAnswer::No})
        m_messages->answer(a);
    m_main->StartSession();
    QCOMPARE(m_messages->texts(), (QStringList{lost, question, lost, question}));
    QCOMPARE(m_dialogsShown, QStringList{connection.objectName()});
    // Nothing was opened in its place.
    QVERIFY(!m_dm->connected());
    QCOMPARE(m_main->actionState(), 0);
    QVERIFY(m_main->panelText(0).isEmpty());
    // Local for the rest of this run ...
    QCOMPARE(m_dm->sessionSettings.SessionType, 0);
    QCOMPARE(m_dm->sessionType(), 0);
    // ... but the settings file keeps the server.
    QVERIFY(m_main->close());
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("shop"));
}

void tst_MainWindow::serverSeatAnsweredWithEnterOpensNothing()
{
    // A seat set to a server that cannot be reached, with the sample database beside it: every
    // question of the start is answered with Enter (the message, the question's default いいえ,
    // then 接続先). Nothing opens, and the settings file still names the server.
    const auto removeSample = qScopeGuard([] { QDir(GetSampleDatabaseDir()).removeRecursively(); });
    QVERIFY(EnsureSampleDatabase());
    const RefusingPort down;
    {
        IniFile ini(GetIniFileName());
        ini.writeBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), true);
        TSessionSettings s = ReadSessionSettings(ini);
        s.SessionType = 1;
        s.RemoteAddress = QStringLiteral("127.0.0.1");
        s.RemotePort = std::uint16_t(down.port());
        s.RemoteTimeout = 5;
        s.RemoteDatabase = QStringLiteral("shop");
        WriteSessionSettings(ini, s);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote User"), QStringLiteral("clerk"));
        WriteRecentFolders(ini, {QString::fromUtf16(SampleDatabaseName)});
        QVERIFY(ini.save());
    }
    auto fileText = [] {
        QFile f(GetIniFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = fileText();
    makeWindow();
    TfmConnection connection(*m_dm, m_main.get());
    m_main->setConnectionDialog(&connection);
    // Enter in the dialog as it comes up: its default button.
    QStringList shown;
    std::function<void(TfmConnection &)> pick;
    bool pictureKept = true;
    m_main->dialogRunner = [&](QDialog &d) {
        auto &dialog = static_cast<TfmConnection &>(d);
        shown << QStringLiteral("%1|%2|%3|%4")
                     .arg(dialog.RemoteRadioButton->isChecked() ? u"remote" : u"local", dialog.RemoteRadioButton->text(),
                          dialog.AvailableDatabasesComboBox->currentText())
                     .arg(dialog.btn_Connect->isEnabled());
        dialog.show();
        if (pick)
            pick(dialog);
        else
            pictureKept = KeepPicture(&dialog, QStringLiteral("connection-server-unreachable")) && pictureKept;
        QTest::keyClick(dialog.AvailableDatabasesComboBox, Qt::Key_Return);
        const int result = dialog.result();
        dialog.hide();
        return result;
    };
    const QString lost = QStringLiteral("データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。");
    const QString question = QString::fromUtf16(ServerUnreachableAtStartQuestion);
    m_main->StartSession();
    // 接続先 came up on the server and its database, 接続 its default: the server was tried again
    // and said so.
    QCOMPARE(shown, QStringList{QStringLiteral("remote|リモート（利用できません）|shop|1")});
    QCOMPARE(m_messages->texts(), (QStringList{lost, question, lost}));
    QVERIFY(!m_dm->connected());
    QCOMPARE(m_main->actionState(), 0);
    QVERIFY(m_main->panelText(0).isEmpty());
    QCOMPARE(fileText(), before);
    QVERIFY(pictureKept);
    // 接続先 once more, Enter: the same again, never the sample.
    m_messages->clear();
    m_main->edbOpenExecute();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), shown.first());
    QCOMPARE(m_messages->texts(), QStringList{lost});
    QVERIFY(!m_dm->connected());
    QCOMPARE(fileText(), before);

    // The local side picked by hand: the sample opens, is named so, and is the seat's choice now.
    m_messages->clear();
    pick = [](TfmConnection &dialog) { QTest::mouseClick(dialog.LocalRadioButton, Qt::LeftButton); };
    m_main->edbOpenExecute();
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    QVERIFY(m_dm->connected());
    QCOMPARE(m_main->actionState(), 20);
    QCOMPARE(m_main->panelText(0), QString::fromUtf16(SampleDatabaseName));
    m_main->show();
    QVERIFY(KeepPicture(m_main.get(), QStringLiteral("status-sample")));
    QVERIFY(m_main->close());
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 0);
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase")), QString::fromUtf16(SampleDatabaseName));
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), QStringLiteral("shop"));
}

void tst_MainWindow::programSpeaksJapanese()
{
    // The test runs in the C locale: the program's Japanese does not depend on the machine's.
    QCOMPARE(QLocale::system().language(), QLocale::C);
    Program program;
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    // The right-click menu of every text box.
    QLineEdit edit(QStringLiteral("仕入先"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    QVERIFY2(texts.first().startsWith(QStringLiteral("元に戻す")), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.last().startsWith(QStringLiteral("すべてを選択")), qPrintable(texts.join(u'|')));
}

void tst_MainWindow::programLeavesTheDatabaseAlone_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("main window closed") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
}

// A run of the program on the sample database, ended by closing the main window or by a signal
// that asks the process to end, leaves the database file alone beside its identity: its journal
// folded into it and removed, and no scratch folder made that nothing used.
void tst_MainWindow::programLeavesTheDatabaseAlone()
{
    QFETCH(int, signal);
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restoreTemp = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
    const QString folder = GetSampleDatabaseDir();
    QDir(folder).removeRecursively();
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    {
        Program program;
        program.fmMain->StartSession();
        QVERIFY(program.dm.connected());
        QVERIFY(QDir(folder).entryList(all).contains(QStringLiteral("mensalto.db-wal")));
        if (signal == 0) {
            QVERIFY(program.fmMain->close());
        } else {
            QCOMPARE(::raise(signal), 0);
            while (program.dm.connected())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    QCOMPARE(QDir(folder).entryList(all), (QStringList{"mensalto.db", "mensalto.db-id"}));
    QCOMPARE(QDir(temp.path()).entryList(all), QStringList());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
