// The register copy dialog offscreen: the list and its ticks, when 実行 is enabled, a run with its
// messages, the question before replacing the registers of a target with slips, and refusals that
// write nothing.
#include "CopyFixture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "maintenance/ui/DataCopyDialog.h"
#include "maintenance/ui/Registrations.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace copyfixture;

// Drives TfmDataCopy against throwaway databases and compares its widgets, the recorded messages
// and the table contents before and after. init builds a fresh message recorder, data module,
// progress window and service bundle for each test, and cleanup takes them down in reverse. A test
// fills its databases, calls attach to connect the data module to the source, and only then
// constructs the dialog, which shows the current connection as soon as it exists. Runs start
// either with a click on ExeButton, which respects its enabled state, or with a direct call of
// ExeButtonClick, which bypasses it. Refusals are proved by dumps or directory listings that stay
// equal.
class tst_DataCopyDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    // Qt Test calls init and cleanup around every test function, and for a data-driven one around
    // every row, so no message or connection carries over from one row to the next.
    void init();
    void cleanup();
    void registeredForItsAction();
    void withoutSessionNothingRuns();
    // Supplies the "engine" column that the test fetches, so the same body runs once per row added
    // here.
    void opensWithEveryRegisterTicked_data() { AddEngineRows(); }
    void opensWithEveryRegisterTicked();
    void runButtonFollowsTheFolder_data();
    void runButtonFollowsTheFolder();
    void runButtonFollowsTheServerDatabase();
    void copiesTheTickedRegisters_data() { AddEngineRows(); }
    void copiesTheTickedRegisters();
    void nothingTickedWritesNothing();
    void asksBeforeReplacingRegistersOfSlips();
    void refusedTargetsWriteNothing();
    void aFailedCopyIsReported();

private:
    bool attach(TestDatabase &t);
    // Declared in the order init creates them. Members are destroyed in reverse, so the services
    // go before the progress window and data module they refer to, even if cleanup did not run.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TfmProgBarDlg> m_progress;
    std::unique_ptr<Services> m_services;
};

// The order matters: the progress window is built from the flags of the data module, and the
// services take the data module itself, so m_dm must exist before both.
void tst_DataCopyDialog::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_progress = std::make_unique<TfmProgBarDlg>(m_dm->flags);
    m_services = std::make_unique<Services>(*m_dm);
    // The services get a plain pointer while m_progress keeps ownership, so the window has to
    // outlive them.
    m_services->progress = m_progress.get();
}

void tst_DataCopyDialog::cleanup()
{
    // The browser installed by runButtonFollowsTheFolder captures locals of that test by
    // reference. It is removed here so that no later test can call it after those locals are gone.
    SetFolderBrowserForTests({});
    m_services.reset();
    m_progress.reset();
    m_dm.reset();
    m_messages.reset();
}

// Connects m_dm to the given database in the order settings, activation, connection. An exception
// from the activation becomes false, so callers can wrap the call in QVERIFY and fail there. Must
// come before the dialog is constructed in tests that need a connection.
bool tst_DataCopyDialog::attach(TestDatabase &t)
{
    PointSessionAt(*m_dm, t);
    m_dm->applySessionSettings();
    try {
        m_dm->activateSession();
    } catch (const std::exception &) {
        return false;
    }
    return m_dm->connectDatabase();
}

void tst_DataCopyDialog::registeredForItsAction()
{
    WindowRegistry registry;
    RegisterMaintenanceWindows(registry);
    QVERIFY(registry.has(QStringLiteral("TfmDataCopy")));
    QVERIFY(!registry.isChild(QStringLiteral("TfmDataCopy")));
    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmDataCopy"), *m_services, nullptr);
    // The cast gives null for any other dialog class, so this proves which type the registry built
    // and not just that it built something.
    QVERIFY(qobject_cast<TfmDataCopy *>(dialog.get()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("台帳データの一括複写"));
}

// attach is left out on purpose: the dialog must open without a connection, say so in Edit2 and
// keep the run button off even for a folder that exists.
void tst_DataCopyDialog::withoutSessionNothingRuns()
{
    QTemporaryDir other;
    TfmDataCopy dialog(*m_services);
    QCOMPARE(dialog.Edit2->text(), QStringLiteral("未接続"));
    QVERIFY(!dialog.ExeButton->isEnabled());
    // On a combo box that is not editable, setCurrentText can only select an existing entry.
    // Making it editable lets the test put in a free path.
    dialog.AvailableDatabasesComboBox->setEditable(true);
    dialog.AvailableDatabasesComboBox->setCurrentText(other.path());
    // Calls the change handler directly, so the enabled state is worked out for the new text
    // whatever the signals did.
    dialog.AvailableDatabasesComboBoxChange();
    QVERIFY(!dialog.ExeButton->isEnabled());
}

void tst_DataCopyDialog::opensWithEveryRegisterTicked()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    QVERIFY(attach(t));
    TfmDataCopy dialog(*m_services);
    const StringGrid &grid = *dialog.CopyTableGrid;
    // One title row plus 18 registers. Row 0 holds the titles, and in the rows below column 0 is
    // the tick, column 1 the Japanese name and column 2 the table name.
    QCOMPARE(grid.rowCount(), 19);
    QCOMPARE(grid.cellText(0, 1), QStringLiteral("テーブル名"));
    QCOMPARE(grid.cellText(0, 2), QStringLiteral("Table"));
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("基本情報"));
    QCOMPARE(grid.cellText(5, 2), QStringLiteral("CostMast"));
    QCOMPARE(grid.cellText(18, 1), QStringLiteral("郵便番号"));
    QCOMPARE(dialog.CheckedTables().size(), 18);
    QCOMPARE(dialog.Button2->text(), QStringLiteral("全解除"));
    // Button2 is a toggle whose caption names what the next click does: with all 18 ticked it
    // offers 全解除, and after that click 全選択.
    dialog.Button2->click();
    QCOMPARE(dialog.Button2->text(), QStringLiteral("全選択"));
    QCOMPARE(dialog.CheckedTables(), QStringList());
    dialog.Button2->click();
    QCOMPARE(dialog.CheckedTables().size(), 18);
    // A check cell that holds no Boolean text counts as unticked.
    dialog.CopyTableGrid->setCellText(2, 0, QStringLiteral("x"));
    QVERIFY(!dialog.CheckedTables().contains(QStringLiteral("Customer")));

    if (engine == DbEngine::SQLite) {
        QCOMPARE(dialog.Label1->text(), QStringLiteral("出力先ＤＢ（ローカル）"));
        QCOMPARE(dialog.Label2->text(), QStringLiteral("現在の接続先（ローカル）"));
        QCOMPARE(dialog.Edit2->text(), QDir::toNativeSeparators(t.folder()));
        QVERIFY(dialog.AvailableDatabasesComboBox->isEditable());
        QVERIFY(dialog.SpeedButton1->isEnabled());
    } else {
        QCOMPARE(dialog.Label1->text(), QStringLiteral("出力先ＤＢ（リモート）"));
        QCOMPARE(dialog.Edit2->text(), QStringLiteral("\\\\Remote\\") + t.pgParams().database);
        QVERIFY(!dialog.AvailableDatabasesComboBox->isEditable());
        QVERIFY(!dialog.SpeedButton1->isEnabled());
    }
}

void tst_DataCopyDialog::runButtonFollowsTheFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("another folder") << "other" << true;
    QTest::newRow("a folder that does not exist") << "missing" << false;
    QTest::newRow("the current folder") << "current" << false;
    // This row and the link row name the current folder with a different string than t.folder(). A
    // plain comparison of texts would take them for another folder and enable the button.
    QTest::newRow("the current folder with a separator") << "current/" << false;
    QTest::newRow("the current folder through a link") << "link" << false;
    QTest::newRow("a file") << "file" << false;
}

void tst_DataCopyDialog::runButtonFollowsTheFolder()
{
    QFETCH(QString, how);
    QFETCH(bool, enabled);
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    QVERIFY(attach(t));
    QTemporaryDir other;
    const QString link = other.filePath(QStringLiteral("link"));
    // The link lies inside the other folder but leads to the folder of the connected database.
    QVERIFY(QFile::link(t.folder(), link));
    const QString file = other.filePath(QStringLiteral("file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QHash<QString, QString> paths{{"other", other.path()},
                                        {"missing", other.filePath(QStringLiteral("missing"))},
                                        {"current", t.folder()},
                                        {"current/", t.folder() + u'/'},
                                        {"link", link},
                                        {"file", file}};
    const QString path = paths.value(how);

    // Typed,
    TfmDataCopy dialog(*m_services);
    QVERIFY(!dialog.ExeButton->isEnabled());
    // The combo box is editable for SQLite, so this stands for typing the path.
    dialog.AvailableDatabasesComboBox->setCurrentText(path);
    QCOMPARE(dialog.ExeButton->isEnabled(), enabled);
    // or browsed (from an enabled state, so that the browse decides).
    dialog.AvailableDatabasesComboBox->setCurrentText(other.path());
    QVERIFY(dialog.ExeButton->isEnabled());
    QString title;
    // Stands in for the folder chooser: it records the caption it is given and returns the path of
    // this row at once, so the click below does not wait for a user.
    SetFolderBrowserForTests([&](const QString &caption, const QString &) {
        title = caption;
        return path;
    });
    dialog.SpeedButton1->click();
    QCOMPARE(title, QStringLiteral("メンサルト　台帳データの一括複写"));
    QCOMPARE(dialog.AvailableDatabasesComboBox->currentText(), path);
    QCOMPARE(dialog.ExeButton->isEnabled(), enabled);

    // The folder of the current database is never written, even when 実行 is called regardless.
    if (!enabled && how != u"missing" && how != u"file") {
        const QStringList dump = DumpDatabase(t.db());
        // click() does nothing on a disabled button, so the handler is called directly to show
        // that it makes its own check of the target.
        dialog.ExeButtonClick();
        QVERIFY2(m_messages->last().contains(QStringLiteral("現在接続している")), qPrintable(m_messages->last()));
        QCOMPARE(DumpDatabase(t.db()), dump);
        QVERIFY(dialog.result() != QDialog::Accepted);
    }
}

void tst_DataCopyDialog::runButtonFollowsTheServerDatabase()
{
    if (!PostgresAvailable())
        QSKIP("no PostgreSQL server");
    TestDatabase t(DbEngine::PostgreSQL, TestSchema::Current);
    TestDatabase other(DbEngine::PostgreSQL, TestSchema::Current);
    QVERIFY(attach(t));
    TfmDataCopy dialog(*m_services);
    QComboBox &box = *dialog.AvailableDatabasesComboBox;
    QVERIFY(box.findText(t.pgParams().database) >= 0);
    QVERIFY(box.findText(other.pgParams().database) >= 0);
    // The other database is chosen first, so that the button is on and the change back to the
    // current one is what turns it off.
    box.setCurrentIndex(box.findText(other.pgParams().database));
    QVERIFY(dialog.ExeButton->isEnabled());
    box.setCurrentIndex(box.findText(t.pgParams().database));
    QVERIFY(!dialog.ExeButton->isEnabled());
    const QStringList dump = DumpDatabase(t.db());
    dialog.ExeButtonClick();
    QVERIFY2(m_messages->last().contains(QStringLiteral("現在接続している")), qPrintable(m_messages->last()));
    QCOMPARE(DumpDatabase(t.db()), dump);
}

// Only customers ticked: the copy's customers with their balances 0, a progress counter per
// register, the message of success and the dialog closed with OK.
void tst_DataCopyDialog::copiesTheTickedRegisters()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FillRegisters(t.db(), 1);
    TestDatabase target(engine, TestSchema::Current);
    // Read before the run, as the expected state of a register that is not ticked.
    const QStringList suppliers = Rows(target.db(), QStringLiteral("Supplier"));
    QVERIFY(attach(t));
    TfmDataCopy dialog(*m_services);
    const QString name = engine == DbEngine::SQLite ? target.folder() : target.pgParams().database;
    // The target is typed for SQLite but picked from the list for PostgreSQL, where the box is not
    // editable.
    if (engine == DbEngine::SQLite)
        dialog.AvailableDatabasesComboBox->setCurrentText(name);
    else
        dialog.AvailableDatabasesComboBox->setCurrentIndex(dialog.AvailableDatabasesComboBox->findText(name));
    QVERIFY(dialog.ExeButton->isEnabled());
    // All 18 registers start ticked, so one click clears them and row 2, Customer, is then the
    // only one set.
    dialog.Button2->click();
    dialog.CopyTableGrid->setChecked(2, 0, true);
    QCOMPARE(dialog.CheckedTables(), QStringList{"Customer"});

    dialog.ExeButton->click();
    QCOMPARE(m_messages->texts(), QStringList{"台帳データの複写が完了しました。"});
    QCOMPARE(m_messages->messages().back().kind, MsgKind::Information);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The counter runs over all 18 registers of the list, not over the one that was ticked.
    QCOMPARE(m_progress->Label3->text(), QStringLiteral("18/18"));
    QVERIFY(!m_progress->isVisible());
    // The result is read back through a connection of its own, opened after the run, so it shows
    // what was really stored in the target.
    std::unique_ptr<Db> copy = target.connect();
    QCOMPARE(Rows(*copy, QStringLiteral("Customer")), Rows(t.db(), QStringLiteral("Customer"), Cleared(QStringLiteral("Customer"))));
    QCOMPARE(Rows(*copy, QStringLiteral("Supplier")), suppliers);
}

void tst_DataCopyDialog::nothingTickedWritesNothing()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    QVERIFY(attach(t));
    QTemporaryDir empty;
    TfmDataCopy dialog(*m_services);
    dialog.AvailableDatabasesComboBox->setCurrentText(QString());
    dialog.ExeButtonClick();
    QCOMPARE(m_messages->texts(), QStringList{"複写先のデータベースを指定して下さい。"});
    QVERIFY(dialog.result() != QDialog::Accepted);

    // Drops the message of the first half, so the comparison below sees only the second run.
    m_messages->clear();
    dialog.AvailableDatabasesComboBox->setCurrentText(empty.path());
    dialog.Button2->click();
    dialog.ExeButton->click();
    QCOMPARE(m_messages->texts(), QStringList{"台帳データの複写が完了しました。"});
    // Hidden entries are listed too, so even a hidden file left behind would fail the test. A run
    // with nothing ticked reports success but must not create a database in the folder.
    QCOMPARE(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A target with 12 sales slips: the question names it and the count, No is its default; No writes
// nothing and keeps the dialog open, Yes copies.
void tst_DataCopyDialog::asksBeforeReplacingRegistersOfSlips()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    FillRegisters(t.db(), 1);
    TestDatabase target(DbEngine::SQLite, TestSchema::Current);
    // Twelve slips with ID and SalesNo from 1 to 12, which gives the 12件 expected in the question.
    for (int i = 1; i <= 12; ++i)
        DbQuery(target.db(), QStringLiteral("INSERT INTO SaleMast (ID, SalesNo) VALUES (?, ?)")).bind(0, i).bind(1, i).exec();
    const QStringList before = DumpDatabase(target.db());
    QVERIFY(attach(t));
    TfmDataCopy dialog(*m_services);
    dialog.AvailableDatabasesComboBox->setCurrentText(target.folder());

    // The answer has to be set before the click, because the question is asked while the click is
    // still being handled.
    m_messages->answer(MsgAnswer::No);
    dialog.ExeButton->click();
    QCOMPARE(m_messages->messages().size(), size_t(1));
    // Refers into the recorder's list, so it may be read only until the clear() further down.
    const RecordedMessage &question = m_messages->messages().front();
    QCOMPARE(question.kind, MsgKind::Warning);
    QCOMPARE(question.buttons, MsgButtons::YesNoDefaultNo);
    QVERIFY2(question.text.contains(QStringLiteral("12件")), qPrintable(question.text));
    QVERIFY2(question.text.contains(QDir::toNativeSeparators(target.folder())), qPrintable(question.text));
    QCOMPARE(DumpDatabase(target.db()), before);
    QVERIFY(dialog.result() != QDialog::Accepted);

    m_messages->clear();
    m_messages->answer(MsgAnswer::Yes);
    dialog.ExeButton->click();
    QCOMPARE(m_messages->texts().last(), QStringLiteral("台帳データの複写が完了しました。"));
    QCOMPARE(Rows(target.db(), QStringLiteral("Customer")), Rows(t.db(), QStringLiteral("Customer"), Cleared(QStringLiteral("Customer"))));
    // The registers are replaced but the slips of the target stay: still 12 after the copy.
    QCOMPARE(target->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 12);
}

// A target that is neither a folder nor a database of ours: a message naming 出力先ＤＢ, nothing
// written, the dialog stays open.
void tst_DataCopyDialog::refusedTargetsWriteNothing()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    QVERIFY(attach(t));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString &target : {file, dir.filePath(QStringLiteral("missing"))}) {
        m_messages->clear();
        TfmDataCopy dialog(*m_services);
        dialog.AvailableDatabasesComboBox->setCurrentText(target);
        // Called directly because the button is disabled for both of these targets.
        dialog.ExeButtonClick();
        QCOMPARE(m_messages->messages().size(), size_t(1));
        QVERIFY2(m_messages->last().contains(QStringLiteral("出力先ＤＢ")), qPrintable(m_messages->last()));
        QVERIFY(dialog.result() != QDialog::Accepted);
    }
    // Only the file made above may remain; a "missing" entry would mean that the run had created
    // the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
}

// The engine refuses a row on the way: its error, then the failure message; the dialog closes and
// the target keeps what it held.
void tst_DataCopyDialog::aFailedCopyIsReported()
{
    TestDatabase t(DbEngine::SQLite, TestSchema::Current);
    FillRegisters(t.db(), 1);
    TestDatabase target(DbEngine::SQLite, TestSchema::Current);
    // A different fill number than the source gets, so that copied rows can be told from the
    // target's own.
    FillRegisters(target.db(), 2);
    // Aborts any insert into Employee. It is created before the dump is taken, so the dump
    // describes the target just as the run finds it.
    target->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Employee BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = DumpDatabase(target.db());
    QVERIFY(attach(t));
    TfmDataCopy dialog(*m_services);
    dialog.AvailableDatabasesComboBox->setCurrentText(target.folder());
    dialog.ExeButton->click();
    QCOMPARE(m_messages->messages().size(), size_t(2));
    QVERIFY(!m_messages->texts().first().isEmpty());
    QCOMPARE(m_messages->last(), QStringLiteral("台帳データの複写に失敗しました。"));
    // Accepted only says that the run has ended: the failed copy closes the dialog with the same
    // result as a successful one, and only the messages tell them apart.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The whole database is compared, not just Employee, so registers written before the refusal
    // must also be back as they were.
    QCOMPARE(DumpDatabase(target.db()), before);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_DataCopyDialog)
#include "tst_datacopydialog.moc"
