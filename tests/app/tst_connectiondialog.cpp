// The connection dialog: the recent-folder list, the connect-button rule, the local and remote
// sides, and what the main window's connection action does with the answer.
#include "PrivateHome.h"
#include "RefusingPort.h"
#include "TestDatabase.h"

#include "app/ui/MainWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/ui/ConnectionDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Drives TfmConnection on a throw-away home, once as a bare dialog and once through the main
// window's edbOpenExecute(). A test that needs settings writes them to the settings file first;
// makeWindow() then builds the windows and reads that file, so settings written later would go
// unseen. Dialog tests call PrepareDialog() and read the widgets, while action tests put a lambda
// in dialogRunner that plays the user and hands back the dialog's result. Outcomes are read from
// the widgets, from the session settings in the data module, from the scripted messages and from a
// fresh IniFile.
class tst_ConnectionDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunShowsSample_data();
    void firstRunShowsSample();
    void connectButton_data();
    void connectButton();
    void browseForFolder();
    void okStoresChoiceAndRecentFolders_data();
    void okStoresChoiceAndRecentFolders();
    void remoteNotAllowed();
    void serverDownStaysOnTheServer();
    void cancelAfterRemoteRestoresLocal();
    void postgresChosenInDialogOpens();

private:
    void makeWindow();
    // This is the name the folder box shows for the sample database, not a path; the folder behind
    // it comes from GetSampleDatabaseDir().
    QString sample() const { return QString::fromUtf16(SampleDatabaseName); }

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    // Nothing is registered here: the one dialog these tests open reaches the main window through
    // setConnectionDialog().
    WindowRegistry m_registry;
    std::unique_ptr<TfmMain> m_main;
    std::unique_ptr<TfmConnection> m_dialog;
    // A new empty folder for each test. cleanup() leaves it alone; init() replaces it, and the old
    // QTemporaryDir deletes its folder as it goes.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ConnectionDialog::initTestCase()
{
    // Must come before the first init(): init() and cleanup() delete the settings file and the
    // sample folder at whatever paths AppPaths gives.
    UsePrivateTestHome();
}

void tst_ConnectionDialog::init()
{
    // The first-run cases count on there being neither a settings file nor a sample folder. If the
    // file is already gone, remove() just returns false.
    QFile::remove(GetIniFileName());
    QDir(GetSampleDatabaseDir()).removeRecursively();
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void tst_ConnectionDialog::cleanup()
{
    // Taken down in the reverse order of building. The dialog goes first because the main window
    // was passed as its parent, and a Qt parent deletes the children it still has, which would
    // delete the dialog twice. The services and windows hold references to the data module, so it
    // outlives them. In a test that skipped before makeWindow() these pointers are null and
    // reset() does nothing.
    m_dialog.reset();
    m_main.reset();
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
    QDir(GetSampleDatabaseDir()).removeRecursively();
}

// Builds the windows in order of dependence, then loads the settings. Call it after the settings
// file and any sample folder are in place.
void tst_ConnectionDialog::makeWindow()
{
    m_services = std::make_unique<Services>(*m_dm);
    m_main = std::make_unique<TfmMain>(*m_services, m_registry);
    m_dialog = std::make_unique<TfmConnection>(*m_dm, m_main.get());
    m_main->setConnectionDialog(m_dialog.get());
    // readSettings() fills sessionSettings and recentFolders from the file; applySessionSettings()
    // then brings the live session in line with them, so the order matters.
    m_dm->readSettings();
    m_dm->applySessionSettings();
}

void tst_ConnectionDialog::firstRunShowsSample_data()
{
    QTest::addColumn<bool>("sampleExists");
    QTest::newRow("sample folder missing") << false;
    QTest::newRow("sample folder there") << true;
}

void tst_ConnectionDialog::firstRunShowsSample()
{
    QFETCH(bool, sampleExists);
    // An empty folder is enough, since the connect button asks whether the folder exists and not
    // whether a database is in it.
    if (sampleExists)
        QVERIFY(QDir().mkpath(GetSampleDatabaseDir()));
    makeWindow();
    m_dialog->PrepareDialog();
    // The list is empty although a text shows: the sample name stands in the edit field and is no
    // list item.
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->count(), 0);
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->currentText(), sample());
    QCOMPARE(m_dialog->Label1->text(), QStringLiteral("接続先（ローカルデータベース）"));
    // The dialog is not shown in this test, so isVisible() would be false for each widget.
    // isVisibleTo() tells whether the button would appear along with the dialog.
    QVERIFY(m_dialog->SelectButton->isVisibleTo(m_dialog.get()));
    QCOMPARE(m_dialog->btn_Connect->isEnabled(), sampleExists);
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_ConnectionDialog::connectButton_data()
{
    QTest::addColumn<QString>("text"); // "@dir" stands for an existing folder
    QTest::addColumn<bool>("sampleExists");
    QTest::addColumn<bool>("enabled");
    // A marker is needed because Qt Test calls the data function before init(), when this row's
    // m_dir has not been made yet.
    QTest::newRow("existing folder") << "@dir" << false << true;
    // The sample folder exists here, which shows that it does not make up for a wrong path.
    QTest::newRow("folder that does not exist") << "/no/such/folder" << true << false;
    QTest::newRow("empty, no sample") << "" << false << false;
    // Empty text stands for the sample, so the sample folder alone decides, as in the row above.
    QTest::newRow("empty, sample there") << "" << true << true;
    QTest::newRow("sample name, sample there") << sample() << true << true;
    QTest::newRow("sample name, no sample") << sample() << false << false;
}

void tst_ConnectionDialog::connectButton()
{
    QFETCH(QString, text);
    QFETCH(bool, sampleExists);
    QFETCH(bool, enabled);
    if (sampleExists)
        QVERIFY(QDir().mkpath(GetSampleDatabaseDir()));
    makeWindow();
    m_dialog->PrepareDialog();
    // PrepareDialog() has already put the sample name in the box, so the empty rows are a real
    // change of text and the button has to be worked out again. In the two sample-name rows the
    // text stays the same and the state left by PrepareDialog() must already be right.
    m_dialog->AvailableDatabasesComboBox->setEditText(text == u"@dir" ? m_dir->path() : text);
    QCOMPARE(m_dialog->btn_Connect->isEnabled(), enabled);
}

void tst_ConnectionDialog::browseForFolder()
{
    makeWindow();
    m_dialog->PrepareDialog();
    QStringList asked;
    QString answer;
    // Stands in for the folder chooser. Both locals are captured by reference, so the test can
    // change the answer between clicks without setting the hook again; an empty answer means
    // Cancel. Each call adds two entries, the title at 0 and the start folder at 1.
    m_dialog->browseFolder = [&](const QString &title, const QString &start) {
        asked << title << start;
        return answer;
    };
    // Cancel changes nothing; the sample name is no start folder.
    QTest::mouseClick(m_dialog->SelectButton, Qt::LeftButton);
    QCOMPARE(asked, (QStringList{QStringLiteral("データベースのフォルダを指定します。"), QString()}));
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->currentText(), sample());
    QVERIFY(!m_dialog->btn_Connect->isEnabled());

    answer = m_dir->path();
    asked.clear();
    QTest::mouseClick(m_dialog->SelectButton, Qt::LeftButton);
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->currentText(), m_dir->path());
    QVERIFY(m_dialog->btn_Connect->isEnabled());
    // The next browse starts in the folder shown.
    asked.clear();
    // An empty answer again, so this click only records where browsing starts and leaves the box
    // as it was.
    answer.clear();
    QTest::mouseClick(m_dialog->SelectButton, Qt::LeftButton);
    // value(1) gives an empty string if the hook was not called, so the comparison fails instead
    // of running past the end of the list.
    QCOMPARE(asked.value(1), m_dir->path());
}

void tst_ConnectionDialog::okStoresChoiceAndRecentFolders_data()
{
    QTest::addColumn<int>("pick");          // index of the folder to type, -1 for an empty text
    QTest::addColumn<QList<int>>("order");  // the recent list afterwards, by folder index (-1 sample)
    // The list before is folders 0, 1, 2 and the sample. Picking 2 takes it from third place to
    // the front, and the others keep their order behind it.
    QTest::newRow("third moves to the top") << 2 << QList<int>{2, 0, 1, -1};
    // Folder 4 is not in the list yet, so nothing is moved and the list grows from four entries to
    // five.
    QTest::newRow("a new folder on top") << 4 << QList<int>{4, 0, 1, 2, -1};
    // The sample was last. It moves to the front and must not stay at the end as well, so the list
    // still has four entries.
    QTest::newRow("empty text is the sample, once") << -1 << QList<int>{-1, 0, 1, 2};
}

void tst_ConnectionDialog::okStoresChoiceAndRecentFolders()
{
    QFETCH(int, pick);
    QFETCH(QList<int>, order);
    QStringList folders;
    // All five folders are made, though the settings name just the first three; folder 4 is the
    // new one of the second row.
    for (int i = 0; i < 5; ++i) {
        folders << m_dir->filePath(QStringLiteral("shop%1").arg(i));
        QDir().mkpath(folders.last());
    }
    // Turns an index of the data table into the name that is stored: 2 gives the path of shop2,
    // and -1 gives the sample name.
    auto name = [&](int i) { return i < 0 ? sample() : folders[i]; };
    // The settings file holds four recent folders, with a gap.
    {
        IniFile ini(GetIniFileName());
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase"), folders[0]);
        ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory0"), folders[0]);
        ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory1"), folders[1]);
        // The number in the key is a position in the file, not the folder index: Directory2 is
        // left out, and Directory3 holds folder 2.
        ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory3"), folders[2]);
        ini.writeString(QStringLiteral("Local Database"), QStringLiteral("Directory4"), sample());
        ini.save();
    }
    makeWindow();
    // The gap is closed on reading: keys 0, 1, 3 and 4 give four entries with no blank one between
    // them.
    QCOMPARE(m_dm->recentFolders.size(), 4);
    // Plays the user in place of a modal loop; its return value is what the action takes as the
    // dialog's result. A QCOMPARE cannot stand in here, as it returns without a value, so a wrong
    // start text answers Rejected and the comparisons after the call fail instead.
    m_main->dialogRunner = [&](QDialog &d) {
        auto &dialog = static_cast<TfmConnection &>(d);
        // The list shows the recent folders with the current one selected.
        if (dialog.AvailableDatabasesComboBox->currentText() != folders[0])
            return int(QDialog::Rejected);
        dialog.AvailableDatabasesComboBox->setEditText(pick < 0 ? QString() : folders[pick]);
        dialog.accept();
        return dialog.result();
    };
    m_main->edbOpenExecute();
    QCOMPARE(m_dm->sessionSettings.SessionType, 0);
    // For the empty text, name(-1) is the sample name: the name is stored, not the empty string.
    QCOMPARE(m_dm->sessionSettings.LocalDatabase, name(pick));
    QStringList expected;
    for (int i : order)
        expected << name(i);
    QCOMPARE(m_dm->recentFolders, expected);
    // The open sequence ran on the chosen folder (empty: no data of ours, or no sample at all).
    QCOMPARE(m_main->actionState(), 0);
    QVERIFY(!m_messages->texts().isEmpty());
    // The choice is on disk at once, without stale keys behind it.
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase")), name(pick));
    QCOMPARE(ReadRecentFolders(onDisk), expected);
    // Counts the keys themselves, because a list read back correctly could still have an old key
    // after it. With four folders expected, one leftover would make five.
    QCOMPARE(onDisk.keys(QStringLiteral("Local Database")).size(), expected.size());
}

void tst_ConnectionDialog::remoteNotAllowed()
{
    {
        IniFile ini(GetIniFileName());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), 1);
        ini.save();
    }
    makeWindow();
    QVERIFY(!m_dm->remoteSessionAllowed);
    // Reading the settings does not correct the forbidden session type; it is still 1 here, and
    // PrepareDialog() is what puts it back to 0.
    QCOMPARE(m_dm->sessionSettings.SessionType, 1);
    m_dialog->PrepareDialog();
    QVERIFY(!m_dialog->SessionPanel->isVisibleTo(m_dialog.get()));
    QCOMPARE(m_dm->sessionSettings.SessionType, 0);
    QVERIFY(m_dialog->LocalRadioButton->isChecked());
    // Asks the live session too, since the setting could be corrected while the session stayed
    // remote.
    QCOMPARE(m_dm->sessionType(), 0);
}

void tst_ConnectionDialog::serverDownStaysOnTheServer()
{
    // Needed at the end of the test, where going back to the local side expects an enabled connect
    // button for the sample.
    QVERIFY(QDir().mkpath(GetSampleDatabaseDir()));
    // Kept in scope for the whole test, because its port goes into the settings and is contacted
    // when the remote button is clicked.
    const RefusingPort down;
    {
        IniFile ini(GetIniFileName());
        // This key is what makes remoteSessionAllowed true and the session panel appear. No
        // SessionType is written, so the dialog still starts on the local side.
        ini.writeBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), true);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote Address"), QStringLiteral("127.0.0.1"));
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Port"), down.port());
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote User"), QStringLiteral("clerk"));
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase"), QStringLiteral("shop"));
        ini.save();
    }
    makeWindow();
    QVERIFY(m_dm->remoteSessionAllowed);
    m_dialog->PrepareDialog();
    QVERIFY(m_dialog->SessionPanel->isVisibleTo(m_dialog.get()));
    QVERIFY(m_dialog->LocalRadioButton->isChecked());
    QTest::mouseClick(m_dialog->RemoteRadioButton, Qt::LeftButton);
    // Why is said where the user is; the remote side is marked unusable and stays chosen, with the
    // database of the settings: nothing local is put in its place.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral(
                                      "データベースサーバに接続できません。サーバが停止しているか、タイムアウトしセッションが確立していません。")});
    QCOMPARE(m_dialog->RemoteRadioButton->text(), QStringLiteral("リモート（利用できません）"));
    QVERIFY(m_dialog->RemoteRadioButton->isChecked());
    QCOMPARE(m_dm->sessionSettings.SessionType, 1);
    QCOMPARE(m_dialog->Label1->text(), QStringLiteral("接続先（リモート）"));
    // The remote side offers a fixed list. With no server to ask, it holds one item, the
    // RemoteDatabase of the settings.
    QVERIFY(!m_dialog->AvailableDatabasesComboBox->isEditable());
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->count(), 1);
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->currentText(), QStringLiteral("shop"));
    QVERIFY(!m_dialog->SelectButton->isVisibleTo(m_dialog.get()));
    QVERIFY(m_dialog->btn_Connect->isEnabled());
    // A first contact that fails does not count as a lost connection.
    QVERIFY(!m_dm->serverLost());
    // The local side is there when picked by hand.
    QTest::mouseClick(m_dialog->LocalRadioButton, Qt::LeftButton);
    QVERIFY(m_dialog->LocalRadioButton->isChecked());
    QCOMPARE(m_dm->sessionSettings.SessionType, 0);
    QCOMPARE(m_dialog->Label1->text(), QStringLiteral("接続先（ローカルデータベース）"));
    QVERIFY(m_dialog->AvailableDatabasesComboBox->isEditable());
    QCOMPARE(m_dialog->AvailableDatabasesComboBox->currentText(), sample());
    QVERIFY(m_dialog->btn_Connect->isEnabled());
    // Still the one message from the failed contact; going back to the local side adds none.
    QCOMPARE(m_messages->texts().size(), 1);
}

void tst_ConnectionDialog::cancelAfterRemoteRestoresLocal()
{
    QVERIFY(QDir().mkpath(GetSampleDatabaseDir()));
    const RefusingPort down;
    {
        IniFile ini(GetIniFileName());
        ini.writeBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), true);
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Port"), down.port());
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase"), m_dir->path());
        ini.save();
    }
    makeWindow();
    m_main->dialogRunner = [&](QDialog &d) {
        auto &dialog = static_cast<TfmConnection &>(d);
        // The radio button switches the live session at once; Cancel leaves it to the action.
        m_dm->sessionSettings.SessionType = 1;
        // setChecked() sends no clicked signal, so the lines around it change the session type and
        // apply it by hand, leaving the live session remote at the moment of Cancel.
        dialog.RemoteRadioButton->setChecked(true);
        m_dm->applySessionSettings();
        dialog.reject();
        return dialog.result();
    };
    m_main->edbOpenExecute();
    // The dialog put nothing back, so the action must have restored the settings it had before.
    QCOMPARE(m_dm->sessionSettings.SessionType, 0);
    QCOMPARE(m_dm->sessionSettings.LocalDatabase, m_dir->path());
    // The open sequence ran again on the local folder (empty: not our data).
    QCOMPARE(m_main->panelText(0), QDir::toNativeSeparators(m_dir->path()));
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("当システムのデータが存在しません。\r\n[保守]―[新規作成]でデータベースを作成してください。")});
    // Nothing is written on Cancel.
    const IniFile onDisk(GetIniFileName());
    // The setup wrote no Local Database key, so one found here could only come from a save.
    QVERIFY(!onDisk.valueExists(QStringLiteral("Local Database"), QStringLiteral("Directory0")));
}

void tst_ConnectionDialog::postgresChosenInDialogOpens()
{
    if (!PostgresAvailable())
        QSKIP("needs MENSALTO_TEST_PG");
    TestDatabase t(DbEngine::PostgreSQL, TestSchema::Current);
    // A reference into t, also used by the lambdas below, so t has to stay alive until the action
    // has run.
    const PgConnectParams &p = t.pgParams();
    {
        IniFile ini(GetIniFileName());
        ini.writeBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), true);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote Address"), p.hostOrAddress());
        ini.writeInteger(QStringLiteral("Session Info"), QStringLiteral("Remote Port"), p.port);
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("Remote User"), p.user);
        ini.save();
    }
    makeWindow();
    // The seat names no database yet: the login box asks for it before the first contact.
    QStringList asked;
    // Answers the login box with the test server's data. It returns askDatabase, so a request that
    // does not ask for a database is treated as cancelled and the test fails.
    m_dm->loginPrompt = [&](LoginRequest &r) {
        asked << r.user;
        r.password = p.password;
        r.database = p.database;
        return r.askDatabase;
    };
    QStringList seen;
    m_main->dialogRunner = [&](QDialog &d) {
        auto &dialog = static_cast<TfmConnection &>(d);
        QTest::mouseClick(dialog.RemoteRadioButton, Qt::LeftButton);
        // Noted before the checks below, so that the texts can still be compared when the lambda
        // gives up with Rejected.
        seen << dialog.RemoteRadioButton->text() << dialog.Label1->text();
        if (dialog.AvailableDatabasesComboBox->isEditable() || dialog.SelectButton->isVisibleTo(&dialog)
            || !dialog.btn_Connect->isEnabled())
            return int(QDialog::Rejected);
        // The server's list of databases holds the one to open.
        const int at = dialog.AvailableDatabasesComboBox->findText(p.database);
        if (at < 0)
            return int(QDialog::Rejected);
        dialog.AvailableDatabasesComboBox->setCurrentIndex(at);
        dialog.accept();
        return dialog.result();
    };
    m_main->edbOpenExecute();
    QCOMPARE(seen, (QStringList{QStringLiteral("リモート（クライアント/サーバ）"), QStringLiteral("接続先（リモート）")}));
    // One entry means one login: the open sequence after OK does not ask again.
    QCOMPARE(asked, QStringList{p.user});
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(m_main->actionState(), 20);
    QCOMPARE(m_main->panelText(0), QStringLiteral("サーバ %1:%2 のデータベース %3").arg(p.hostOrAddress()).arg(p.port).arg(p.database));
    QCOMPARE(m_dm->sessionSettings.SessionType, 1);
    QCOMPARE(m_dm->sessionSettings.RemoteDatabase, p.database);
    const IniFile onDisk(GetIniFileName());
    QCOMPARE(onDisk.readInteger(QStringLiteral("Session Info"), QStringLiteral("SessionType"), -1), 1);
    QCOMPARE(onDisk.readString(QStringLiteral("Session Info"), QStringLiteral("RemoteDatabase")), p.database);
    // PostgreSQL refuses to drop a database that still has sessions. t goes out of scope at the
    // end of this function, before cleanup() resets the data module, so waiting for cleanup()
    // would be too late.
    m_dm->disconnect(); // before the test database is dropped
}

// The moc output is included below because the class with Q_OBJECT is declared in this .cpp and
// not in a header.
QTEST_MAIN(tst_ConnectionDialog)
#include "tst_connectiondialog.moc"
