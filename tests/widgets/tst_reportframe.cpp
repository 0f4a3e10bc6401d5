// The frame of the report screens, offscreen with a screen of this test: the period actions, the
// refresh guard, the party filter, the print action and the grid's CSV export.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "widgets/ui/ReportFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QDate Today(2024, 2, 10);

// A totals screen of this test: its query records what it was asked and shows `rows`.
class TestReport : public ReportFrame {
public:
    explicit TestReport(Tdm &dm) : ReportFrame(dm, setup())
    {
        today = [] { return Today; };
        setPeriod(GetPresetPeriod(PresetThisMonth, dm.foundInfo().StartMonth, {}, Today));
        Panel = new ReportGridPanel(this);
        setBody(Panel);
        Panel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("得意先"), 272),
                           GridColumn(QStringLiteral("売上額"), 80).right().masked(QStringLiteral("#,##0"))});
        setParties({{5, QStringLiteral("さくら亭")}, {7, QStringLiteral("みどり食堂")}});
        showReports = [this](const QStringList &names) { offered << names; };
    }
    static ReportFrameSetup setup()
    {
        ReportFrameSetup s;
        s.caption = QStringLiteral("売上集計表");
        s.keys = {QStringLiteral("得意先別"), QStringLiteral("商品別")};
        s.partyLabel = QStringLiteral("得意先");
        s.allPartiesCaption = QStringLiteral("全得意先");
        s.csv = true;
        return s;
    }

    void Query(const DateRange &period) override
    {
        periods << period;
        filters << partyFilter();
        if (during)
            during();
        Panel->sizeRows(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            Panel->Grid->setRowTexts(r + 1, QStringList{QString()} + rows[r]);
    }
    int recordCount() const override { return int(rows.size()); }
    QStringList reportNames() const override { return {QStringLiteral("普通紙Ａ４（売上集計表[得意先別]）")}; }

    ReportGridPanel *Panel;
    QList<QStringList> rows;
    QList<DateRange> periods;
    QList<qint64> filters;
    QList<QStringList> offered;
    std::function<void()> during;
};

} // namespace

class tst_ReportFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void periodActions_data();
    void periodActions();
    void typedPeriodTakes_data();
    void typedPeriodTakes();
    void refreshDuringARefreshDoesNothing();
    void partyFilter();
    void print();
    void csvExport();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<ScriptedMessages> m_messages;
};

void tst_ReportFrame::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_db = std::make_unique<TestDatabase>(DbEngine::SQLite, TestSchema::Current);
    DbQuery(m_db->db(), QStringLiteral("UPDATE FoundInfo SET StartMonth = 4")).exec();
    m_dm = std::make_unique<Tdm>();
    PointSessionAt(*m_dm, *m_db);
    QVERIFY(m_dm->connectDatabase());
    m_dm->reload();
    QCOMPARE(m_dm->foundInfo().StartMonth, 4);
}

void tst_ReportFrame::cleanup()
{
    m_dm.reset();
    m_db.reset();
    m_messages.reset();
}

void tst_ReportFrame::periodActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("今月") << QStringLiteral("eKongetu") << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("先月") << QStringLiteral("Action2") << QDate(2024, 1, 1) << QDate(2024, 1, 31);
    QTest::newRow("今年度") << QStringLiteral("Action3") << QDate(2023, 4, 1) << QDate(2024, 3, 31);
    // 更新 keeps what was typed, a start after the end as well.
    QTest::newRow("更新") << QStringLiteral("eRefresh") << QDate(2024, 5, 3) << QDate(2024, 4, 1);
}

void tst_ReportFrame::periodActions()
{
    QFETCH(QString, action);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestReport w(*m_dm);
    QCOMPARE(w.period(), (DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
    QVERIFY(w.eKongetu->isChecked());
    w.StartDate->setDate(QDate(2024, 5, 3));
    w.EndDate->setDate(QDate(2024, 4, 1));
    auto *a = w.findChild<QAction *>(action);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(w.period(), (DateRange{from, to}));
    QCOMPARE(w.periods, QList<DateRange>{(DateRange{from, to})});
    if (a != w.eRefresh) {
        QVERIFY(a->isChecked());
        const QList<QAction *> actions = w.findChildren<QAction *>();
        QCOMPARE(std::count_if(actions.begin(), actions.end(), [](QAction *x) { return x->isChecked(); }), 1);
    }
}

void tst_ReportFrame::typedPeriodTakes_data()
{
    QTest::addColumn<int>("at"); // the character of "2024/02/01" clicked
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("start");
    // A click into the year, the month or the day, then the new figure typed.
    QTest::newRow("year") << 1 << "2023" << QDate(2023, 2, 1);
    QTest::newRow("month") << 6 << "05" << QDate(2024, 5, 1);
    QTest::newRow("day") << 9 << "15" << QDate(2024, 2, 15);
}

void tst_ReportFrame::typedPeriodTakes()
{
    QFETCH(int, at);
    QFETCH(QString, typed);
    QFETCH(QDate, start);
    TestReport w(*m_dm);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QLineEdit *line = w.StartDate->findChild<QLineEdit *>();
    QVERIFY(line);
    const QString text = line->text();
    const int x = line->fontMetrics().horizontalAdvance(text.left(at)) + line->fontMetrics().horizontalAdvance(text.at(at)) / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    QTest::keyClicks(w.StartDate, typed);
    QTest::keyClick(w.StartDate, Qt::Key_Return);
    QCOMPARE(w.StartDate->date(), start);
    w.eRefresh->trigger();
    QCOMPARE(w.periods.constLast().from, start);
}

// A click during a running refresh (the query lets window events run) does nothing; afterwards the
// busy flag is free and the panels are enabled again, also after a failure.
void tst_ReportFrame::refreshDuringARefreshDoesNothing()
{
    TestReport w(*m_dm);
    int inner = 0;
    w.during = [&] {
        ++inner;
        QVERIFY(m_dm->flags.DatabaseOpening);
        QVERIFY(!w.TopPanel->isEnabled());
        w.Refresh(PresetLastMonth);
        w.eKongetu->trigger();
        w.ComboBox1Select();
    };
    w.Refresh(0);
    QCOMPARE(inner, 1);
    QCOMPARE(w.periods.size(), 1);
    QVERIFY(!m_dm->flags.DatabaseOpening);
    QVERIFY(w.TopPanel->isEnabled() && w.KeyPanel->isEnabled() && w.GridPanel->isEnabled());

    w.during = [] { throw DbError(DbErrorKind::Other, QStringLiteral("no such table: SaleMast")); };
    w.Refresh(0);
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY(!m_dm->flags.DatabaseOpening);
    QVERIFY(w.TopPanel->isEnabled());
    w.during = nullptr;
    w.Refresh(0);
    QCOMPARE(w.periods.size(), 3);
}

// Key 0 never filters; another key filters on the party chosen; "全得意先" clears the choice;
// unticking it with no party chosen takes the first party and shows it.
void tst_ReportFrame::partyFilter()
{
    TestReport w(*m_dm);
    QVERIFY(!w.DBLookupComboBox1->isEnabled());
    w.DBLookupComboBox1->setCurrentIndex(1);
    w.DBLookupComboBox1Click();
    QVERIFY(!w.CheckBox1->isChecked());
    QCOMPARE(w.filters.last(), 0); // by party: no filter

    w.ComboBox1->setCurrentIndex(1);
    w.ComboBox1Select();
    QVERIFY(w.DBLookupComboBox1->isEnabled());
    QCOMPARE(w.filters.last(), 7);

    w.CheckBox1->setChecked(true);
    w.CheckBox1Click();
    QCOMPARE(w.filters.last(), 0);
    QCOMPARE(w.DBLookupComboBox1->currentIndex(), -1);

    w.CheckBox1->setChecked(false);
    w.CheckBox1Click();
    QCOMPARE(w.DBLookupComboBox1->currentText(), QStringLiteral("さくら亭"));
    QCOMPARE(w.filters.last(), 5);

    w.ComboBox1->setCurrentIndex(0);
    w.ComboBox1Select();
    QCOMPARE(w.filters.last(), 0);
    QVERIFY(!w.CheckBox1->isEnabled());

    // A menu entry's key: the list follows it and the screen refreshes.
    const qsizetype runs = w.periods.size();
    ReportFrame::ApplyKeyPreset(&w, 1);
    QCOMPARE(w.keyIndex(), 1);
    QCOMPARE(w.periods.size(), runs + 1);
    QCOMPARE(w.filters.last(), 5);
}

void tst_ReportFrame::print()
{
    TestReport w(*m_dm);
    w.Refresh(0);
    w.ePrint->trigger();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("印刷するデータはありません。")});
    QVERIFY(w.offered.isEmpty());
    w.rows = {{QStringLiteral("さくら亭"), QStringLiteral("4580")}};
    w.Refresh(0);
    w.ePrint->trigger();
    QCOMPARE(w.offered, QList<QStringList>{{QStringLiteral("普通紙Ａ４（売上集計表[得意先別]）")}});
    QCOMPARE(m_messages->texts().size(), 1);
}

// The cells as stored (not as the mask shows them), a quoted name whole through the comma-text
// reader; an empty period gives the titles and one line of empty fields; a target that cannot be
// written is told and leaves no file.
void tst_ReportFrame::csvExport()
{
    QTemporaryDir dir;
    TestReport w(*m_dm);
    w.Refresh(0);
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    w.csvFileName = [&] { return empty; };
    w.eCsv->trigger();
    QFile emptyFile(dir.filePath(QStringLiteral("empty.csv")));
    QVERIFY(emptyFile.open(QIODevice::ReadOnly));
    QCOMPARE(emptyFile.readAll(), EncodeCp932(QStringLiteral("\"得意先\",\"売上額\"\r\n\"\",\"\"\r\n")));

    w.rows = {{QStringLiteral("\"本店\"さくら亭, 別館"), QStringLiteral("1234.5")}, {QStringLiteral("みどり"), QStringLiteral("-80")}};
    w.Refresh(0);
    QCOMPARE(w.Panel->Grid->cellText(1, 2), QStringLiteral("1234.5"));
    const QString path = dir.filePath(QStringLiteral("売上"));
    w.csvFileName = [&] { return path; };
    w.eCsv->trigger();
    QVERIFY(m_messages->texts().isEmpty());
    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = DecodeCp932(file.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(SplitCommaText(lines[0]), (QStringList{QStringLiteral("得意先"), QStringLiteral("売上額")}));
    QCOMPARE(SplitCommaText(lines[1]), w.rows[0]);
    QCOMPARE(SplitCommaText(lines[2]), w.rows[1]);
    QCOMPARE(lines[3], QString());

    w.csvFileName = [] { return QString(); }; // cancelled
    w.eCsv->trigger();
    const QString nowhere = dir.filePath(QStringLiteral("none/売上.csv"));
    w.csvFileName = [&] { return nowhere; };
    w.eCsv->trigger();
    QCOMPARE(m_messages->texts().size(), 1);
    QVERIFY(m_messages->last().startsWith(QStringLiteral("ファイル「")));
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_MAIN(tst_ReportFrame)
#include "tst_reportframe.moc"
