// The slip-window base through the smallest slip window on it, offscreen on both engines: オプション
// opens the options on the window's page and, when accepted, the list of the new display period with
// its status text and then what else the window reads from the options; a change of a header control
// starts the edit of the slip shown, or is taken back when there is none.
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
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A slip of the in/out table with nothing but its memo in the header.
class MemoSlipWindow : public TSlipWindow {
public:
    explicit MemoSlipWindow(Services &services) : TSlipWindow(services)
    {
        eOption = addOptionsAction();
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

protected:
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
    bool saveRecord() override { return false; }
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

private:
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

QTEST_MAIN(tst_SlipWindow)
#include "tst_slipwindow.moc"
