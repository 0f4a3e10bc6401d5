// The slip-window base through the smallest slip window on it, offscreen on both engines: オプション
// opens the options on the window's page and, when accepted, the list of the new display period with
// its status text and then what else the window reads from the options; a change of a header control
// starts the edit of the slip shown, or is taken back when there is none. The frame's options for a
// window whose users know it otherwise: the list moving freely while a slip is edited, the question's
// kind, a slip page that may refuse to show, the position text, Enter on the slip page, the list
// after a save and the tool bar of words.
#include "RecordingStatus.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "masters/ui/SlipWindow.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// What a window asks of the frame where its users know it otherwise.
struct FrameOptions {
    bool settleOnListMove = true;
    MsgKind leaveQuestion = MsgKind::Warning;
    bool refuseSlipPage = false;
    bool ownPosition = false;
    bool enterMoves = true;
    bool ownListAfterSave = false;
    bool words = false;
};

// A slip of the in/out table with nothing but its memo in the header.
class MemoSlipWindow : public TSlipWindow {
public:
    explicit MemoSlipWindow(Services &services, const FrameOptions &options = {}) : TSlipWindow(services), m_options(options)
    {
        m_leaveQuestionKind = options.leaveQuestion;
        eOption = addOptionsAction();
        if (options.words)
            useWordToolBar();
        connect(eOption, &QAction::triggered, this, [this] {
            if (runOptionsDialog(3))
                openByPeriod();
        });
        Memo = new QLineEdit(DetailPage);
        Grid = new StringGrid(DetailPage);
        Grid->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("材料名"), 200)});
        slipPageLayout(Memo)->addWidget(Grid, 1);
        connect(Memo, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (takeHeaderChange())
                memo = text;
        });
        Setup setup = slipSetup(QStringLiteral("試験伝票"),
                                QStringLiteral("SELECT ID, ShipDate, Memo FROM ShipMast WHERE ShipDate >= ? ORDER BY ShipDate, ID"),
                                [](const QDate &first) {
                                    return QVariantList{DbValue::param(first.isValid() ? first : QDate(1900, 1, 1))};
                                },
                                1, QStringLiteral("伝票を削除します。よろしいですか？"));
        setup.columns = {DataColumn(QStringLiteral("ShipDate"), QStringLiteral("日付"), 100, FieldKind::Date),
                         DataColumn(QStringLiteral("Memo"), QStringLiteral("備考"), 200)};
        setup.settleOnListMove = options.settleOnListMove;
        setup.enterMovesFocus = options.enterMoves;
        setupRegister(setup);
        if (!showPeriodList())
            clearSlipPage();
    }

    QAction *eOption;
    QLineEdit *Memo;
    StringGrid *Grid;
    QString memo;
    qint64 id = 0;
    int optionsRead = 0;
    QVariant listKeyAfterSave; // what the window's own list after a save was given

protected:
    bool detailPageShown() override { return !m_options.refuseSlipPage; }
    QString recordPositionText(int row, int count) const override
    {
        return m_options.ownPosition ? QStringLiteral("%1 / %2").arg(row + 1).arg(count)
                                     : TSlipWindow::recordPositionText(row, count);
    }
    void readListAfterSave(const QVariant &key) override
    {
        if (m_options.ownListAfterSave)
            listKeyAfterSave = key;
        else
            TSlipWindow::readListAfterSave(key);
    }
    StringGrid *linesGrid() const override { return Grid; }
    qint64 slipID() const override { return id; }
    void layoutGrids() override {}
    void clearSlipPage() override
    {
        id = 0;
        memo.clear();
        m_hasRecord = false;
        m_state = EditState::Browse;
        showSlipHead();
        DetailPage->setEnabled(false);
    }
    void showSlipHead() override
    {
        const PageFill filling(*this);
        Memo->setText(memo);
    }
    void optionsChanged() override { ++optionsRead; }
    void setSessionReadOnly(bool on) override { m_readOnly = on; }
    void showListRecord(const std::optional<QVariant> &key) override
    {
        QString read;
        if (!readListedSlip(key, [&](Db &db, qint64 slip) {
                DbQuery q(db, QStringLiteral("SELECT Memo FROM ShipMast WHERE ID = ?"));
                q.bind(0, slip);
                if (!q.first())
                    return false;
                read = q.text(0);
                id = slip;
                return true;
            }))
            return;
        memo = read;
        showSlipHead();
        updateState();
    }
    bool startInsert() override { return false; }
    bool saveRecord() override
    {
        return storeSlip(
            [this](Db &db) {
                DbQuery q(db, QStringLiteral("UPDATE ShipMast SET Memo = ? WHERE ID = ?"));
                q.bind(0, memo).bind(1, id).exec();
                return true;
            },
            [] {});
    }

private:
    FrameOptions m_options;
};

void addSlip(Db &db, const QDate &date, const QString &memo)
{
    DbQuery(db, QStringLiteral("INSERT INTO ShipMast (ShipDate, ShipNo, Memo) VALUES (?, 1, ?)")).bind(0, date).bind(1, memo).exec();
}

} // namespace

class tst_SlipWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void optionsOpenTheListOfTheNewPeriod_data();
    void optionsOpenTheListOfTheNewPeriod();
    void headerChangeStartsTheEditOrIsTakenBack_data();
    void headerChangeStartsTheEditOrIsTakenBack();
    void listMoveWhileEditing_data();
    void listMoveWhileEditing();
    void slipPageMayRefuseToShow_data();
    void slipPageMayRefuseToShow();
    void positionAndEnter_data();
    void positionAndEnter();
    void listAfterSave_data();
    void listAfterSave();
    void wordToolBar();

private:
    // The window on the test's database of two slips ("一" and "二"), shown, the list on "二".
    std::unique_ptr<MemoSlipWindow> openOnTwoSlips(TestDatabase &t, const FrameOptions &options);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
};

void tst_SlipWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_SlipWindow::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_SlipWindow::optionsOpenTheListOfTheNewPeriod_data()
{
    QTest::addColumn<bool>("slipThisMonth");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("optionsRead");
    QTest::addColumn<QString>("shown");

    const QString whole = QStringLiteral("全期間 のデータを表示対象としています。");
    const QString thisMonth = QStringLiteral("今月以降 のデータを表示対象としています。");
    QTest::newRow("accepted, another period") << true << int(QDialog::Accepted) << 5 << 1 << thisMonth << 1 << "今月";
    QTest::newRow("accepted, the same period") << true << int(QDialog::Accepted) << 0 << 2 << whole << 1 << "今月";
    QTest::newRow("rejected") << true << int(QDialog::Rejected) << 5 << 2 << whole << 0 << "今月";
    QTest::newRow("accepted, no slip in the period") << false << int(QDialog::Accepted) << 5 << 0 << thisMonth << 1 << "";
}

void tst_SlipWindow::optionsOpenTheListOfTheNewPeriod()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, slipThisMonth);
    QFETCH(int, answer);
    QFETCH(int, period);
    QFETCH(int, listed);
    QFETCH(QString, status);
    QFETCH(int, optionsRead);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    addSlip(t.db(), QDate(2001, 2, 3), QStringLiteral("昔"));
    if (slipThisMonth)
        addSlip(t.db(), QDate::currentDate(), QStringLiteral("今月"));
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    int page = -1;
    WindowRegistry registry;
    registry.addDialog(
        QStringLiteral("TfmEnvOption"), [](Services &, QWidget *parent) { return std::make_unique<QDialog>(parent); },
        [&](QWidget *, int item) { page = item; });
    m_services->registry = &registry;

    MemoSlipWindow w(*m_services);
    w.dialogRunner = [&](QDialog &) {
        m_dm->ini().writeInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), period);
        return answer;
    };
    w.show();
    QVERIFY(w.eOption->isVisible());
    QCOMPARE(w.DBGrid1->recordCount(), slipThisMonth ? 2 : 1);
    QCOMPARE(ChildStatusText(&w), QStringLiteral("全期間 のデータを表示対象としています。"));

    w.eOption->trigger();
    QCOMPARE(page, 3);
    QCOMPARE(w.DBGrid1->recordCount(), listed);
    QCOMPARE(ChildStatusText(&w), status);
    QCOMPARE(w.optionsRead, optionsRead);
    // The list stands on its last slip, which the slip page shows; an empty list empties the page.
    QCOMPARE(w.Memo->text(), shown);
    QCOMPARE(w.DetailPage->isEnabled(), !shown.isEmpty());
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SlipWindow::headerChangeStartsTheEditOrIsTakenBack_data()
{
    QTest::addColumn<bool>("slipListed");
    QTest::addColumn<EditState>("state");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a slip shown") << true << EditState::Edit << "書き換え";
    QTest::newRow("no slip shown") << false << EditState::Browse << "";
}

void tst_SlipWindow::headerChangeStartsTheEditOrIsTakenBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, slipListed);
    QFETCH(EditState, state);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    if (slipListed)
        addSlip(t.db(), QDate(2001, 2, 3), QStringLiteral("元"));
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    MemoSlipWindow w(*m_services);
    w.show();
    w.PageControl1->setCurrentWidget(w.DetailPage);

    w.Memo->setText(QStringLiteral("書き換え"));
    Q_EMIT w.Memo->textEdited(w.Memo->text());
    QCOMPARE(w.editState(), state);
    QCOMPARE(w.memo, shown);
    QCOMPARE(w.Memo->text(), shown);
}

std::unique_ptr<MemoSlipWindow> tst_SlipWindow::openOnTwoSlips(TestDatabase &t, const FrameOptions &options)
{
    addSlip(t.db(), QDate(2001, 2, 3), QStringLiteral("一"));
    addSlip(t.db(), QDate(2001, 2, 4), QStringLiteral("二"));
    PointSessionAt(*m_dm, t);
    if (!m_dm->connectDatabase())
        return nullptr;
    auto w = std::make_unique<MemoSlipWindow>(*m_services, options);
    w->show();
    return w;
}

void tst_SlipWindow::listMoveWhileEditing_data()
{
    QTest::addColumn<bool>("settle");
    QTest::addColumn<MsgKind>("kind");
    QTest::addColumn<EditState>("state");
    QTest::addColumn<QString>("shown");

    // Answered No: the edit is dropped and the slip the list moved to is shown.
    QTest::newRow("settled, warning") << true << MsgKind::Warning << EditState::Browse << "一";
    QTest::newRow("settled, question") << true << MsgKind::Question << EditState::Browse << "一";
    // No question: the edited slip stays shown, still edited.
    QTest::newRow("moving freely") << false << MsgKind::Warning << EditState::Edit << "書き換え";
}

// Another row of the list while a slip is edited: the question first (in the box the window asks
// for), or, for a window whose list moves freely, nothing until the window settles the edit.
void tst_SlipWindow::listMoveWhileEditing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, settle);
    QFETCH(MsgKind, kind);
    QFETCH(EditState, state);
    QFETCH(QString, shown);
    TestDatabase t(engine, TestSchema::Current);
    auto w = openOnTwoSlips(t, {.settleOnListMove = settle, .leaveQuestion = kind});
    QVERIFY(w);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QCOMPARE(w->Memo->text(), QStringLiteral("二"));
    w->Memo->setText(QStringLiteral("書き換え"));
    Q_EMIT w->Memo->textEdited(w->Memo->text());
    QCOMPARE(w->editState(), EditState::Edit);

    m_messages->answer(MsgAnswer::No);
    w->DBGrid1->setCurrentRecord(0);
    QCOMPARE(w->DBGrid1->currentRecord(), 0);
    QCOMPARE(w->editState(), state);
    QCOMPARE(w->Memo->text(), shown);
    if (settle) {
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("編集中のデータを保存しますか？")});
        QCOMPARE(m_messages->messages().front().kind, kind);
    } else {
        QCOMPARE(m_messages->texts(), QStringList());
    }
}

void tst_SlipWindow::slipPageMayRefuseToShow_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("shown") << false;
    QTest::newRow("refused") << true;
}

// A window may refuse its slip page (the slip to show could not be settled or read): the page
// control goes back to the list, and the next leaving of the list page asks nothing.
void tst_SlipWindow::slipPageMayRefuseToShow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, refuse);
    TestDatabase t(engine, TestSchema::Current);
    auto w = openOnTwoSlips(t, {.refuseSlipPage = refuse});
    QVERIFY(w);
    for (int attempt = 0; attempt < 2; ++attempt) {
        w->PageControl1->setCurrentWidget(w->DetailPage);
        QCOMPARE(w->PageControl1->currentWidget(), refuse ? w->ListPage : w->DetailPage);
        w->PageControl1->setCurrentWidget(w->ListPage);
        QCOMPARE(w->PageControl1->currentWidget(), w->ListPage);
    }
    QCOMPARE(m_messages->texts(), QStringList());
}

void tst_SlipWindow::positionAndEnter_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("enterToTheControl");

    // The frame's own position and Enter moves to the next control.
    QTest::newRow("the frame's") << false << "2/2(2)" << 0;
    // The window's position text; Enter left to the control.
    QTest::newRow("the window's") << true << "2 / 2" << 1;
}

// The list's position in the main status bar in the frame's words or the window's, and Enter on the
// slip page taken by the frame (to the next control) or left to the control itself.
void tst_SlipWindow::positionAndEnter()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, own);
    QFETCH(QString, position);
    QFETCH(int, enterToTheControl);
    TestDatabase t(engine, TestSchema::Current);
    RecordingStatus status;
    auto w = openOnTwoSlips(t, {.ownPosition = own, .enterMoves = !own});
    QVERIFY(w);
    QCOMPARE(status.panelText(1), position);
    w->PageControl1->setCurrentWidget(w->DetailPage);
    QSignalSpy returned(w->Memo, &QLineEdit::returnPressed);
    QTest::keyClick(w->Memo, Qt::Key_Return);
    QCOMPARE(returned.count(), enterToTheControl);
}

void tst_SlipWindow::listAfterSave_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("listed");

    QTest::newRow("read again by the frame") << false << "書き換え";
    QTest::newRow("the window's own") << true << "二";
}

// After a save the list is read again on the stored slip, or handed to the window's own reading with
// the stored slip's key.
void tst_SlipWindow::listAfterSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, own);
    QFETCH(QString, listed);
    TestDatabase t(engine, TestSchema::Current);
    auto w = openOnTwoSlips(t, {.ownListAfterSave = own});
    QVERIFY(w);
    const qint64 stored = w->DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    w->PageControl1->setCurrentWidget(w->DetailPage);
    w->Memo->setText(QStringLiteral("書き換え"));
    Q_EMIT w->Memo->textEdited(w->Memo->text());
    w->ePost->trigger();
    QCOMPARE(w->editState(), EditState::Browse);
    QCOMPARE(t->scalar(QStringLiteral("SELECT Memo FROM ShipMast WHERE ID = %1").arg(stored)).toString(),
             QStringLiteral("書き換え"));
    QCOMPARE(w->DBGrid1->currentValue(QStringLiteral("Memo")).toString(), listed);
    QCOMPARE(w->listKeyAfterSave.toLongLong(), own ? stored : 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

// The tool bar of words: the captions alone, the moves as words, each hint its caption, and the
// window's own actions among them as the window placed them.
void tst_SlipWindow::wordToolBar()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the tool bar's captions and hints read no database");
    TestDatabase t(engine, TestSchema::Current);
    WindowRegistry registry;
    registry.addDialog(
        QStringLiteral("TfmEnvOption"), [](Services &, QWidget *parent) { return std::make_unique<QDialog>(parent); },
        [](QWidget *, int) {});
    m_services->registry = &registry;
    auto w = openOnTwoSlips(t, {.words = true});
    QVERIFY(w);
    QStringList captions;
    for (QAction *a : w->ToolBar1->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        captions << a->text();
        QVERIFY2(a->icon().isNull(), qPrintable(a->text()));
        QCOMPARE(a->toolTip(), a->text());
    }
    QCOMPARE(captions, (QStringList{QStringLiteral("新規"), QStringLiteral("保存"), QStringLiteral("ｷｬﾝｾﾙ"),
                                    QStringLiteral("削除"), QStringLiteral("先頭"), QStringLiteral("前へ"),
                                    QStringLiteral("次へ"), QStringLiteral("最後"), QStringLiteral("更新"),
                                    QStringLiteral("オプション"), QStringLiteral("印刷"), QStringLiteral("ヘルプ"),
                                    QStringLiteral("閉じる")}));
    QCOMPARE(w->ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

QTEST_MAIN(tst_SlipWindow)
#include "tst_slipwindow.moc"
