// Closes asked while work lets window events run, in a whole program run offscreen on SQLite and
// PostgreSQL: the main window closed by its ×, by ファイル › 終了 and by the toolbar's 終, and a report
// window closed by its frame, at each moment the window thread handles events during a report's
// read in turn (a hook at each such moment, never a timer). The close is held: the read stops as its
// キャンセル stops it, nothing is freed under it, and the close is done once it has returned.
#include "ChildActions.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "analysis/ui/TaxWorksheetWindow.h"
#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/CsvWriter.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/WorkInProgress.h"
#include "data/ActionProbe.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "maintenance/ui/DataClearDialog.h"
#include "maintenance/ui/ImportWindow.h"
#include "maintenance/ui/RestoreWindow.h"
#include "masters/EditSession.h"
#include "masters/ui/RegisterWindow.h"
#include "reports/ui/TotalsWindows.h"
#include "sales/SalesSlipEntry.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/ReportFrame.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <optional>

namespace {

const QDate October1(2024, 10, 1);
const QDate October31(2024, 10, 31);

enum class CloseBy { MainX, ExitMenu, ExitToolButton, ReportFrame };

// 30 slips, one a day of October 2024, doubled `doublings` times (twelve: 122,880 slips) of one
// line of 100 yen each.
void fillStore(Db &db, int doublings = 12)
{
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店')")).exec();
    DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostName) VALUES ('定食')")).exec();
    for (int day = 0; day < 30; ++day)
        DbQuery(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, SimeDate, CustomerID, Total, SumPrice3) "
                                   "VALUES (?, ?, ?, 1, ?, ?)"))
            .bind(0, day + 1)
            .bind(1, October1.addDays(day))
            .bind(2, October1.addDays(day))
            .bind(3, *Currency::parse(QStringLiteral("100")))
            .bind(4, *Currency::parse(QStringLiteral("100")))
            .exec();
    for (int i = 0; i < doublings; ++i)
        db.exec(QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, SimeDate, CustomerID, Total, SumPrice3) "
                               "SELECT SalesNo + (SELECT MAX(SalesNo) FROM SaleMast), SalesDate, SimeDate, CustomerID, Total, "
                               "SumPrice3 FROM SaleMast"));
    db.exec(QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) "
                           "SELECT ID, 1, 1, 1, Total, Total FROM SaleMast"));
    tx.commit();
}

QStringList filesBeside(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Processes events until `done` holds (an upper bound that only ends a hang).
bool settle(const std::function<bool()> &done)
{
    const QDeadlineTimer bound(60000);
    while (!done() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// The program on the test's database, its main window shown as a user sees it (the start-up's
// own opening, which reads the settings file, is held off: the database is open already).
bool startProgram(Program &program, TestDatabase &t)
{
    PointSessionAt(program.dm, t);
    program.dm.applySessionSettings();
    if (!program.fmMain->OpenDatabase())
        return false;
    std::optional<BusyGuard> opened(std::in_place, program.dm.flags);
    program.fmMain->resize(1280, 800);
    program.fmMain->show();
    bool started = false; // after the start-up's own call, queued before it
    QTimer::singleShot(0, [&] { started = true; });
    const bool ok = settle([&] { return started; });
    opened.reset();
    return ok && program.dm.connected();
}

// One report window of the program, as its menu opens it, and what its read shows.
struct ReportUnderTest {
    QPointer<QMdiSubWindow> frame;
    std::function<void()> refresh; // the read, with its period set
    std::function<QString()> shown;
    std::function<bool()> stopSaid; // the window says its read was stopped and shows no figure
};

ReportUnderTest openReport(Program &program, const QString &which)
{
    ReportUnderTest r;
    if (which == u"sales totals") {
        program.fmMain->execute(QStringLiteral("Uriage_U1"));
        auto *report = qobject_cast<TotalsWindow *>(program.fmMain->childWindow(QStringLiteral("TfmSalesTotal")));
        if (!report)
            return r;
        r.frame = ChildFrameOf(report);
        r.refresh = [report] {
            report->setPeriod({October1, October31});
            report->eRefresh->trigger();
        };
        r.shown = [report] { return report->ResultGrid->cellText(1, 2); };
        r.stopSaid = [report] {
            return report->readStopped() && ChildStatusText(report) == QString::fromUtf16(ReportFrame::ReportStoppedText)
                   && report->MOStringGrid2->cellText(0, 1).isEmpty() && report->MOStringGrid2->cellText(0, 6).isEmpty();
        };
    } else {
        program.fmMain->execute(QStringLiteral("etaxes2"));
        auto *sheet = qobject_cast<Tfmtaxes2 *>(program.fmMain->childWindow(QStringLiteral("Tfmtaxes2")));
        if (!sheet)
            return r;
        r.frame = ChildFrameOf(sheet);
        r.refresh = [sheet] {
            sheet->DateTimePicker1->setDate(October1);
            sheet->DateTimePicker2->setDate(October31);
            sheet->Button1->click();
        };
        r.shown = [sheet] {
            QStringList all;
            for (const TaxSheetRow &row : sheet->rows())
                all << row.Card + row.SalePrice.toString();
            return all.join(u',');
        };
        r.stopSaid = [sheet] { return ChildStatusText(sheet) == QString::fromUtf16(ReportFrame::ReportStoppedText); };
    }
    return r;
}

// Runs the report's read with `act` coming as a window event at the read's first moment of window
// events; false when the read let none run.
bool readActingAtFirstMoment(ReportUnderTest &report, std::function<void()> act)
{
    bool acted = false;
    int moments = 0;
    WorkInProgress::setEventsHook([&] {
        if (++moments == 1)
            QMetaObject::invokeMethod(
                qApp, [&] {
                    acted = true;
                    act();
                },
                Qt::QueuedConnection);
    });
    report.refresh();
    WorkInProgress::setEventsHook({});
    return acted;
}

void closeBy(Program &program, ReportUnderTest &report, CloseBy how)
{
    switch (how) {
    case CloseBy::MainX: program.fmMain->windowHandle()->close(); break;
    case CloseBy::ExitMenu: program.fmMain->action(QStringLiteral("ExitCmd"))->trigger(); break;
    case CloseBy::ExitToolButton:
        qobject_cast<QToolButton *>(program.fmMain->toolBar()->widgetForAction(program.fmMain->action(QStringLiteral("ExitCmd"))))
            ->click();
        break;
    case CloseBy::ReportFrame:
        if (report.frame)
            report.frame->close();
        break;
    }
}

} // namespace

class tst_CloseWhileWorking : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { UsePrivateTestHome(); }
    void init() { QFile::remove(GetIniFileName()); }
    void cleanup() { WorkInProgress::setEventsHook({}); }
    void closeDuringARead_data();
    void closeDuringARead();
    void saveDuringARead_data();
    void saveDuringARead();
    void closeDuringAJob_data();
    void closeDuringAJob();
    void closeAnotherWindowDuringARead_data();
    void closeAnotherWindowDuringARead();
    void deleteDuringARead_data();
    void deleteDuringARead();
};

void tst_CloseWhileWorking::closeDuringARead_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("closing");
    const std::pair<CloseBy, const char *> closes[] = {{CloseBy::MainX, "main window ×"},
                                                        {CloseBy::ExitMenu, "ファイル › 終了"},
                                                        {CloseBy::ExitToolButton, "toolbar 終"},
                                                        {CloseBy::ReportFrame, "report frame"}};
    for (const DbEngine engine : TestEngines())
        for (const char *report : {"sales totals", "tax worksheet"})
            for (const auto &[how, closeName] : closes)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(EngineName(engine), QLatin1String(report),
                                                                          QString::fromUtf8(closeName))))
                    << engine << QString::fromLatin1(report) << int(how);
}

void tst_CloseWhileWorking::closeDuringARead()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, report);
    QFETCH(int, closing);
    const auto how = CloseBy(closing);
    TestDatabase t(engine, TestSchema::Current);
    fillStore(t.db());
    t.closeConnection();

    QString whole;   // the read's result, undisturbed
    int reached = 0; // the moments a close came at
    int cancelled = 0;
    for (int at = 0;; ++at) {
        QFile::remove(GetIniFileName());
        Program program;
        ScriptedMessages messages;
        QVERIFY(startProgram(program, t));
        ReportUnderTest r = openReport(program, report);
        QVERIFY(r.frame);

        // At the at-th moment the window thread handles events during the read, the close comes
        // as a window event (at = 0: the read undisturbed).
        int moments = 0;
        bool asked = false;
        WorkInProgress::setEventsHook([&] {
            if (++moments != at)
                return;
            asked = true;
            QMetaObject::invokeMethod(
                qApp, [&] { closeBy(program, r, how); }, Qt::QueuedConnection);
        });
        r.refresh();
        WorkInProgress::setEventsHook({});
        const QString shown = r.shown();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        if (at == 0) {
            whole = shown;
            QVERIFY(!whole.isEmpty());
            if (moments == 0 && engine == DbEngine::PostgreSQL)
                QSKIP("the server's reads let no window events run");
            QVERIFY(moments > 0); // the read let events run: there are moments to close at
        }
        if (!asked) {
            if (at > 0)
                break; // the read was over before that many moments
            QVERIFY(program.fmMain->close());
            continue;
        }
        ++reached;
        // Nothing was closed under the read: the windows and the connection are all still there.
        QVERIFY(r.frame);
        QVERIFY(r.frame->isVisible());
        QVERIFY(program.fmMain->isVisible());
        QVERIFY(!program.fmMain->closed());
        QVERIFY(program.dm.connected());
        QVERIFY(WorkInProgress::closeHeld());
        // The read stopped as its キャンセル stops it (nothing of it shown, and said so), or had all
        // but ended.
        if (shown.isEmpty()) {
            ++cancelled;
            QVERIFY(r.stopSaid());
        } else {
            QCOMPARE(shown, whole);
            QVERIFY(!r.stopSaid());
        }
        QVERIFY(!program.dm.flags.ProgressAborted);

        // The close is done once the read has returned.
        if (how == CloseBy::ReportFrame) {
            QVERIFY(settle([&] { return r.frame.isNull(); }));
            QVERIFY(program.dm.connected());
            QVERIFY(program.fmMain->close());
        } else {
            QVERIFY(settle([&] { return program.fmMain->closed(); }));
        }
        QVERIFY(!WorkInProgress::closeHeld());
        QVERIFY(!program.dm.connected());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        if (engine == DbEngine::SQLite)
            QCOMPARE(filesBeside(t.folder()), (QStringList{"mensalto.db", "mensalto.db-id"}));
    }
    QVERIFY(reached > 0);
    QVERIFY(cancelled > 0);
}

void tst_CloseWhileWorking::saveDuringARead_data()
{
    AddEngineRows();
}

// An edited 売上伝票 while 売上集計表 reads: 登録 pressed then says why nothing was saved, and the
// slip stays as edited; its window's close is held until the read is over, then asks, and はい saves.
void tst_CloseWhileWorking::saveDuringARead()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillStore(t.db(), 10);
    DbQuery goods(t.db(), QStringLiteral("INSERT INTO CostMast (CostName, Price, Genka, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                         "VALUES ('ランチ', ?, ?, ?, '課税', 101, ?, '皿')"));
    goods.bind(0, *Currency::parse(QStringLiteral("900"))).bind(1, *Currency::parse(QStringLiteral("300"))).bind(2, false).bind(3, true);
    goods.exec();
    const qint64 slips = t->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong();
    t.closeConnection();

    Program program;
    ScriptedMessages messages;
    QVERIFY(startProgram(program, t));
    program.fmMain->execute(QStringLiteral("UriageCard"));
    auto *slip = qobject_cast<TfmSalesSlip *>(program.fmMain->childWindow(QStringLiteral("TfmSalesSlip")));
    QVERIFY(slip);
    slip->eAdd->trigger();
    for (const auto &[column, text] : {std::pair{SalesCol::GoodsNo, "101"}, std::pair{SalesCol::Quantity, "2"}}) {
        QVERIFY(slip->SalesGrid->editCell(1, column));
        qobject_cast<QLineEdit *>(slip->SalesGrid->openEditor())->setText(QString::fromLatin1(text));
        QVERIFY(slip->SalesGrid->commitEditor());
    }
    QCOMPARE(slip->editState(), EditState::Insert);
    ReportUnderTest r = openReport(program, QStringLiteral("sales totals"));
    QVERIFY(r.frame);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    const auto stored = [&] {
        std::unique_ptr<Db> db = t.connect();
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong();
    };

    // 登録 at the read's first moment of window events.
    const auto atFirstMoment = [](std::function<void()> act) {
        auto moments = std::make_shared<int>(0);
        WorkInProgress::setEventsHook([moments, act] {
            if (++*moments == 1)
                QMetaObject::invokeMethod(qApp, act, Qt::QueuedConnection);
        });
    };
    bool pressed = false;
    atFirstMoment([slip, &pressed] {
        pressed = true;
        slip->ePost->trigger();
    });
    r.refresh();
    WorkInProgress::setEventsHook({});
    if (!pressed && engine == DbEngine::PostgreSQL)
        QSKIP("the server's reads let no window events run");
    QVERIFY(pressed);
    QCOMPARE(messages.texts(), QStringList{QString::fromUtf16(DbTransaction::SavedNothingWhileRead)});
    QCOMPARE(slip->editState(), EditState::Insert);
    QCOMPARE(stored(), slips);

    // The window's close: held while the read runs, then the question, and はい saves.
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    QPointer<QMdiSubWindow> slipFrame = ChildFrameOf(slip);
    atFirstMoment([slipFrame] { slipFrame->close(); });
    r.refresh();
    WorkInProgress::setEventsHook({});
    QVERIFY(slipFrame);
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(settle([&] { return slipFrame.isNull(); }));
    QCOMPARE(messages.texts(), QStringList{SavePendingQuestion});
    QCOMPARE(stored(), slips + 1);
    QVERIFY(program.fmMain->close());
}

void tst_CloseWhileWorking::closeDuringAJob_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("close"); // the job's dialog's ×, Escape in it, or the main window's ×
    QTest::addColumn<int>("at");        // the moment of window events the close comes at
    for (const DbEngine engine : TestEngines())
        for (const char *job : {"data clear", "restore", "import"})
            for (const char *close : {"dialog ×", "Escape", "main window ×"})
                for (const int at : {1, 2, 5})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3, moment %4")
                                                 .arg(EngineName(engine), QLatin1String(job), QString::fromUtf8(close))
                                                 .arg(at)))
                        << engine << QString::fromLatin1(job) << QString::fromUtf8(close) << at;
}

// データ整理 of October's slips, a リストア of a backup holding them (after they were deleted), or an
// import of 600 customers, with a close at a moment of the job's window events: the job runs whole
// and says so; its dialog closes after it, or the main window does once the dialog has returned.
// Escape, which would reject the dialog under its job, does nothing.
void tst_CloseWhileWorking::closeDuringAJob()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, job);
    QFETCH(QString, close);
    QFETCH(int, at);
    const bool mainWindow = close == u"main window ×";
    const bool escape = close == u"Escape";
    const bool clear = job == u"data clear";
    const bool restore = job == u"restore";
    TestDatabase t(engine, TestSchema::Current);
    fillStore(t.db(), 6);
    t->exec(QStringLiteral("UPDATE SaleMast SET Fix_0 = 0"));
    t.closeConnection();
    const QString csv = QDir(t.folder()).filePath(QStringLiteral("customers.csv"));
    if (!clear) {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 600; ++i)
            f.write(CsvLine({QString::number(1000 + i), QStringLiteral("得意先%1").arg(i)}));
    }

    Program program;
    ScriptedMessages messages;
    QVERIFY(startProgram(program, t));
    if (restore) {
        // A backup of the slips, then the slips gone.
        QTimer::singleShot(0, this, [] {
            if (auto *backup = qobject_cast<BackupDialogBase *>(QApplication::activeModalWidget()))
                backup->ExeButton->click();
        });
        program.fmMain->execute(QStringLiteral("Backup"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("バックアップに成功しました。")});
        program.dm.db()->exec(QStringLiteral("DELETE FROM SaleDetl"));
        program.dm.db()->exec(QStringLiteral("DELETE FROM SaleMast"));
    }

    bool reached = false;
    bool openAfterJob = false;
    bool heldAfterJob = false;
    QStringList said;
    QPointer<QDialog> dialog;
    QTimer::singleShot(0, this, [&] {
        dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *clearDialog = qobject_cast<TfmDataClear *>(dialog);
        auto *importDialog = qobject_cast<TfmImport *>(dialog);
        auto *restoreDialog = qobject_cast<TfmRestore *>(dialog);
        if (!clearDialog && !importDialog && !restoreDialog)
            return;
        if (clearDialog) {
            clearDialog->DelDateTimePicker->setDate(October31);
            clearDialog->Button1->click();
        } else if (importDialog) {
            const int target = importDialog->ComboBox2->findText(QStringLiteral("得意先台帳"));
            importDialog->ComboBox2->setCurrentIndex(target);
            Q_EMIT importDialog->ComboBox2->activated(target);
            importDialog->CheckBox1->setChecked(false);
            importDialog->openFileDialog = [&] { return csv; };
            importDialog->SelectFileName->click();
        }
        messages.clear();
        messages.answer(MsgAnswer::Ok);
        int moments = 0;
        WorkInProgress::setEventsHook([&] {
            if (++moments != at)
                return;
            reached = true;
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (mainWindow)
                        program.fmMain->windowHandle()->close();
                    else if (escape)
                        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_Escape);
                    else
                        dialog->windowHandle()->close();
                },
                Qt::QueuedConnection);
        });
        if (clearDialog)
            clearDialog->Button2->click();
        else if (importDialog)
            importDialog->Btn_Import->click();
        else
            restoreDialog->ExeButton->click();
        WorkInProgress::setEventsHook({});
        said = messages.texts();
        openAfterJob = dialog && dialog->isVisible() && !program.fmMain->closed() && program.dm.connected();
        heldAfterJob = WorkInProgress::closeHeld();
        if (mainWindow || escape || !reached) // the dialog is left as the user leaves it
            QMetaObject::invokeMethod(
                dialog,
                [&] {
                    if (auto *d = qobject_cast<TfmDataClear *>(dialog))
                        d->Button4->click();
                    else if (auto *i = qobject_cast<TfmImport *>(dialog))
                        i->eExit->trigger();
                    else if (auto *r = qobject_cast<TfmRestore *>(dialog); r && r->isVisible())
                        r->Button3->click();
                },
                Qt::QueuedConnection);
    });
    program.fmMain->execute(clear ? QStringLiteral("DataClear") : restore ? QStringLiteral("Restore") : QStringLiteral("Import"));
    if (!reached)
        QSKIP("the job was over before that moment");
    // The restore's dialog goes by itself once the job is done (it is accepted); the others stay
    // open under the job.
    QVERIFY(openAfterJob || restore);
    QCOMPARE(heldAfterJob, !escape); // Escape was not held: it did nothing
    // Whole, and said.
    std::unique_ptr<Db> check = t.connect();
    if (clear) {
        QCOMPARE(said, (QStringList{QStringLiteral("指定日までの伝票を削除します。二度と復活することはできません。よろしいですか？"),
                                    QStringLiteral("指定日までの伝票整理(削除)が完了しました。")}));
        QCOMPARE(check->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 0);
    } else if (restore) {
        QCOMPARE(said, QStringList{QStringLiteral("リストアに成功しました。")});
        QCOMPARE(check->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(), 30 << 6);
    } else {
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.constFirst().startsWith(QStringLiteral("得意先台帳のインポートが完了しました。")), qPrintable(said.constFirst()));
        QCOMPARE(check->scalar(QStringLiteral("SELECT COUNT(*) FROM Customer WHERE CustomerName LIKE '得意先%'")).toLongLong(), 600);
    }
    check.reset();
    // Then the close.
    QVERIFY(dialog.isNull() || !dialog->isVisible());
    if (mainWindow) {
        QVERIFY(settle([&] { return program.fmMain->closed(); }));
        QVERIFY(!program.dm.connected());
    } else {
        QVERIFY(!program.fmMain->closed());
        QVERIFY(program.fmMain->close());
    }
    QVERIFY(!WorkInProgress::closeHeld());
}

void tst_CloseWhileWorking::closeAnotherWindowDuringARead_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("action"); // the menu entry that opens the other window
    for (const DbEngine engine : TestEngines())
        for (const QString &action : ChildWindowActions()) {
            const QString window = FindMainAction(action)->window;
            if (window != u"TfmSalesTotal")
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 %3").arg(EngineName(engine), action, window))) << engine << action;
        }
}

// 売上集計表 refreshing while the frame of another window of each kind is closed (its ×, at the
// read's first moment of window events): the other window's close waits for the read, which runs
// whole; the report shows its figures, says nothing, and stays.
void tst_CloseWhileWorking::closeAnotherWindowDuringARead()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    fillStore(t.db(), 10);
    t.closeConnection();

    Program program;
    ScriptedMessages messages;
    program.fmMain->dialogRunner = [](QDialog &) { return int(QDialog::Rejected); };
    QVERIFY(startProgram(program, t));
    ReportUnderTest r = openReport(program, QStringLiteral("sales totals"));
    QVERIFY(r.frame);
    r.refresh();
    const QString whole = r.shown();
    QVERIFY(!whole.isEmpty());
    program.fmMain->execute(action);
    QPointer<QWidget> other = program.fmMain->childWindow(def->window);
    QVERIFY2(other, qPrintable(messages.texts().join(u'|')));
    QPointer<QMdiSubWindow> otherFrame = ChildFrameOf(other);
    QVERIFY(otherFrame);
    messages.clear();

    const bool asked = readActingAtFirstMoment(r, [otherFrame] {
        if (otherFrame)
            otherFrame->close();
    });
    if (!asked && engine == DbEngine::PostgreSQL)
        QSKIP("the server's reads let no window events run");
    QVERIFY(asked);
    // The report's figures, whole, and nothing said.
    QCOMPARE(r.shown(), whole);
    QVERIFY(!r.stopSaid());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    // The other window's close is done once the read is over; the report stays.
    QVERIFY(settle([&] { return otherFrame.isNull() || otherFrame->isHidden(); }));
    QVERIFY(r.frame && r.frame->isVisible());
    QVERIFY(!WorkInProgress::closeHeld());
    QVERIFY(program.fmMain->close());
}

void tst_CloseWhileWorking::deleteDuringARead_data()
{
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<QString>("action");
    for (const DbEngine engine : TestEngines())
        for (const char *action : {"UriageCard", "SiireCard"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(EngineName(engine), QLatin1String(action)))) << engine
                                                                                                              << QString::fromLatin1(action);
}

// 削除 in a slip window while 売上集計表 reads: refused with the reason said, the slip as it was.
void tst_CloseWhileWorking::deleteDuringARead()
{
    QFETCH(DbEngine, engine);
    QFETCH(QString, action);
    const MainActionDef *def = FindMainAction(action);
    QVERIFY(def);
    TestDatabase t(engine, TestSchema::Current);
    fillStore(t.db(), 10);
    t.closeConnection();

    Program program;
    ScriptedMessages messages;
    QVERIFY(startProgram(program, t));
    program.fmMain->execute(action);
    auto *slip = qobject_cast<TRegisterWindow *>(program.fmMain->childWindow(def->window));
    QVERIFY(slip);
    slip->eAdd->trigger();
    QCOMPARE(slip->editState(), EditState::Insert);
    QVERIFY(slip->eDelete->isEnabled());
    ReportUnderTest r = openReport(program, QStringLiteral("sales totals"));
    QVERIFY(r.frame);
    messages.clear();

    const bool pressed = readActingAtFirstMoment(r, [slip] { slip->eDelete->trigger(); });
    if (!pressed && engine == DbEngine::PostgreSQL)
        QSKIP("the server's reads let no window events run");
    QVERIFY(pressed);
    QCOMPARE(messages.texts(), QStringList{QString::fromUtf16(DoneNothingWhileRead)});
    QCOMPARE(slip->editState(), EditState::Insert);
    QVERIFY(!r.shown().isEmpty());

    // After the read, 削除 goes on to its own question.
    messages.clear();
    messages.answer(MsgAnswer::No);
    slip->eDelete->trigger();
    QVERIFY(!messages.texts().isEmpty());
    QVERIFY(!messages.texts().contains(QString::fromUtf16(DoneNothingWhileRead)));
    messages.answer(MsgAnswer::No);
    QVERIFY(program.fmMain->close());
}

QTEST_MAIN(tst_CloseWhileWorking)
#include "tst_closewhileworking.moc"
