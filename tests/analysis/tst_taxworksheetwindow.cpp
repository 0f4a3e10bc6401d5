// "課税資料" as a user meets it, offscreen on SQLite and PostgreSQL: the fiscal year chosen at
// opening, the pair of tabs the period start takes, the grids filled from the stored figures, each
// report through the print dialog's registry, and the print action's refusals.
#include "SessionFixture.h"
#include "TaxBook.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "analysis/ui/Registrations.h"
#include "analysis/ui/TaxWorksheetWindow.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Opens the tax worksheet window on a freshly filled test database and checks what the grids, the
// reports and the print action make of the stored figures. Each test writes its book with TaxBook
// and then calls open(), which connects the data module and puts the window into the MDI area; the
// book has to come first, since the grids are compared straight after opening. Qt Test runs every
// test once per engine row, with init() and cleanup() around each run. Report names land in
// m_offered and messages in m_messages, where the tests read them back.
class tst_TaxWorksheetWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void revisedYear();
    void preChangeYear();
    void badPeriods();

private:
    // Gives null when the connection fails, so callers check the result before using it. The MDI
    // area owns the window, which is deleted with m_area in cleanup().
    Tfmtaxes2 *open(TestDatabase &t, const QDate &today);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<TfmPrevBox> m_preview;
    std::unique_ptr<TfmPrintDlg> m_printDlg;
    // Report names gathered from the print actions of one test; a refused print adds nothing.
    QStringList m_offered;
};

namespace {

// Flattens the pages into one list. contains() on it compares whole text items, blanks included,
// and does not tell which page an item was on.
QStringList texts(const TPrevX &canvas)
{
    QStringList all;
    for (int p = 0; p < canvas.PageCount(); ++p)
        all += PageTexts(canvas.Page(p));
    return all;
}

// Both column bounds are included: 5 to 10 yields six texts.
QStringList cells(const StringGrid *g, int row, int from, int to)
{
    QStringList out;
    for (int c = from; c <= to; ++c)
        out << g->cellText(row, c);
    return out;
}

} // namespace

// The order follows the dependencies: Services takes the data module, and the print dialog takes
// the module's ini and the preview, so each must exist before the next is built.
void tst_TaxWorksheetWindow::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_preview = std::make_unique<TfmPrevBox>();
    m_printDlg = std::make_unique<TfmPrintDlg>(m_dm->ini(), *m_preview);
    // The window is handed Services and not the dialog, so this plain pointer is its link to the
    // registry that the tests run reports from. m_printDlg keeps the ownership.
    m_services->printDlg = m_printDlg.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1100, 700);
    m_area->show();
    // One test object serves all runs, so names from an earlier run would otherwise still be in
    // the list.
    m_offered.clear();
}

// The area goes first because the window inside it was built on the services and on the database
// behind m_dm.
void tst_TaxWorksheetWindow::cleanup()
{
    m_area.reset();
    m_printDlg.reset();
    m_preview.reset();
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

Tfmtaxes2 *tst_TaxWorksheetWindow::open(TestDatabase &t, const QDate &today)
{
    // The session has to point at the test database before connectDatabase(), or the connection
    // would not go to t.
    PointSessionAt(*m_dm, t);
    if (!m_dm->connectDatabase())
        return nullptr;
    m_dm->reload();
    auto *w = new Tfmtaxes2(*m_services, *m_dm->db(), nullptr, today);
    m_area->addSubWindow(w)->show();
    // Records the names the print action hands over, so a test can compare them after the trigger.
    w->showReports = [this](const QStringList &names) { m_offered += names; };
    return w;
}

// The fiscal year 2024 from the tax-change date on: the tabs by rate, worksheet C, the reports.
void tst_TaxWorksheetWindow::revisedYear()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, QDate(2019, 10, 1));
    revisedBook(b);
    // 10 February 2025 still belongs to the fiscal year that began in April 2024, so opening picks
    // 2024年度 and not 2025年度.
    Tfmtaxes2 *w = open(t, QDate(2025, 2, 10));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("課税資料"));
    QCOMPARE(w->Nendo->count(), 6);
    QCOMPARE(w->Nendo->currentText(), QStringLiteral("2024年度"));
    QCOMPARE(w->PeriodText(), QStringLiteral("2024/04/01～2025/03/31"));
    // The period starts on 2024/04/01, after the 2019/10/01 given to the company, so the tabs at 3
    // and 4 take the place of those at 1 and 2.
    QVERIFY(!w->PageControl1->isTabVisible(1));
    QVERIFY(!w->PageControl1->isTabVisible(2));
    QVERIFY(w->PageControl1->isTabVisible(3));
    QVERIFY(w->PageControl1->isTabVisible(4));

    // The total row first, then the lines; the tax-exclusive total sums the converted lines.
    QCOMPARE(cells(w->StrGridEx4, 2, 5, 10), (QStringList{"4400", "3240", "6600", "2160", "200", "400"}));
    QCOMPARE(cells(w->StrGridEx4, 3, 1, 10), (QStringList{"2024/10/31", "売上", "現金", "現金客", "3300", "1080", "0",
                                                          "0", "200", "0"}));
    // The total is in row 2 and the lines start at row 3, so 3 + 5 stands for five lines.
    QCOMPARE(w->StrGridEx4->rowCount(), 3 + 5);
    // The inclusive totals without their tax: 4400 / 1.10 = 4000, 3240 / 1.08 = 3000, 6600 / 1.10
    // = 6000 and 2160 / 1.08 = 2000. The last two columns, 200 and 400, are the same in both
    // grids.
    QCOMPARE(cells(w->StrGridEx5, 2, 5, 10), (QStringList{"4000", "3000", "6000", "2000", "200", "400"}));
    QCOMPARE(cells(w->StrGridEx5, 7, 1, 8), (QStringList{"2024/12/31", "売上", "売掛", "白樺食堂", "0", "1000", "0", "0"}));
    QCOMPARE(w->StrGridEx4->cellText(1, 5), QStringLiteral("標準課税10％"));
    QCOMPARE(w->StrGridEx1->rowCount(), 23);
    // 7000 is 4000 + 3000 from the tax-exclusive sales totals. It is already a whole number of
    // thousands, so the rounding down named in the label changes nothing here.
    QCOMPARE(cells(w->StrGridEx1, 5, 1, 2), (QStringList{"課税標準額（税抜）千円未満切捨て", "7000"}));
    QCOMPARE(cells(w->StrGridEx1, 20, 1, 2), (QStringList{"納税額（消費税+地方消費税）", "100"}));

    // The print action offers the report of the tab shown.
    w->ePrint->trigger();
    w->PageControl1->setCurrentIndex(4);
    w->ePrint->trigger();
    QCOMPARE(m_offered, (QStringList{"[A4横]　簡易課税", "[A4横]　本則課税（税抜）消費税改正"}));
    QVERIFY(m_messages->texts().isEmpty());

    TPrevX canvas;
    // Runs the report by name straight from the registry. The name has to match character for
    // character, including the wide blank after the bracket.
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("[A4横]　本則課税（税抜）消費税改正"), canvas, m_printDlg->Settings()));
    KeepReport(canvas, QStringLiteral("tax-revised-exclusive"));
    QCOMPARE(canvas.PageCount(), 1);
    const QStringList printed = texts(canvas);
    QVERIFY(printed.contains(QStringLiteral("本則課税（税抜）")));
    QVERIFY(printed.contains(QStringLiteral("0012  割烹みなと")));
    QVERIFY(printed.contains(QStringLiteral("2024年度（2024/04/01～2025/03/31）")));
    QVERIFY(printed.contains(QStringLiteral("6,000")));
    // The customer name is printed with 30 blanks after it; as the list compares whole items, the
    // bare name would not match.
    QVERIFY(printed.contains(QStringLiteral("白樺食堂") + QString(30, u' ')));
    QVERIFY(printed.contains(QStringLiteral("軽減課税8％")));

    TPrevX simplified;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("[A4横]　簡易課税"), simplified, m_printDlg->Settings()));
    KeepReport(simplified, QStringLiteral("tax-simplified"));
    const QStringList sheet = texts(simplified);
    QVERIFY(sheet.contains(QStringLiteral("仕入控除税額（みなし仕入率 60％）")));
    QVERIFY(sheet.contains(QStringLiteral("7,000")));
    TPrevX inclusive;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("[A4横]　本則課税（税込）消費税改正"), inclusive, m_printDlg->Settings()));
    KeepReport(inclusive, QStringLiteral("tax-revised-inclusive"));
    // 6,600 is the tax-inclusive counterpart of the 6,000 looked for on the tax-exclusive report.
    QVERIFY(texts(inclusive).contains(QStringLiteral("6,600")));
    // The lists of the other pair have nothing to print.
    TPrevX none;
    QVERIFY(!m_printDlg->Reports().run(QStringLiteral("[A4横]　本則課税（税込）"), none, m_printDlg->Settings()));
}

// The fiscal year 2019 starts before the tax-change date: one taxable column, worksheet B, and each
// line converted at its own date (toward zero).
void tst_TaxWorksheetWindow::preChangeYear()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, QDate(2019, 10, 1), 1, 4);
    const qint64 c = b.customer(QStringLiteral("現金客"));
    // The two sales lie on either side of 2019/10/01, so one year holds both rates. 10800 / 1.08
    // gives 10000, and 10999 / 1.10 gives 9999.09, cut to 9999. Subtracting the 999 passed with
    // the second sale would give 10000, so the figure tells the two ways of converting apart.
    b.sale({c, QDate(2019, 9, 15), {}, {}, 0, 0, 10800, 0, 0, 800, 0});
    b.sale({c, QDate(2019, 10, 20), {}, {}, 0, 0, 10999, 0, 0, 999, 0});
    Tfmtaxes2 *w = open(t, QDate(2020, 2, 10));
    QVERIFY(w);
    QCOMPARE(w->Nendo->currentText(), QStringLiteral("2019年度"));
    QVERIFY(w->PageControl1->isTabVisible(1));
    QVERIFY(w->PageControl1->isTabVisible(2));
    QVERIFY(!w->PageControl1->isTabVisible(3));
    QVERIFY(!w->PageControl1->isTabVisible(4));
    QCOMPARE(w->StrGridEx1->rowCount(), 9);
    QCOMPARE(w->StrGridEx1->cellText(6, 1), QStringLiteral("消費税[国税]（6.3％）"));

    // 21799 is 10800 + 10999. In this pair of grids the total sits in row 1 and the lines start at
    // row 2, one row higher than in the other pair.
    QCOMPARE(cells(w->StrGridEx2, 1, 5, 8), (QStringList{"21799", "0", "0", "0"}));
    // The sale was made on the 15th, but the line carries the closing date at the month's end.
    QCOMPARE(cells(w->StrGridEx2, 2, 1, 8), (QStringList{"2019/09/30", "売上", "現金", "現金客", "10800", "0", "0", "0"}));
    QCOMPARE(cells(w->StrGridEx3, 2, 5, 6), (QStringList{"10000", ""}));
    QCOMPARE(cells(w->StrGridEx3, 3, 1, 6), (QStringList{"2019/10/31", "売上", "現金", "現金客", "9999", ""}));
    // The sum of the converted lines, 10000 + 9999. Converting the total 21799 at a single rate
    // would give 20184 or 19817 instead.
    QCOMPARE(cells(w->StrGridEx3, 1, 5, 6), (QStringList{"19999", "0"}));

    w->PageControl1->setCurrentIndex(2);
    w->ePrint->trigger();
    QCOMPARE(m_offered, QStringList{"[A4横]　本則課税（税抜）"});
    TPrevX canvas;
    QVERIFY(m_printDlg->Reports().run(QStringLiteral("[A4横]　本則課税（税抜）"), canvas, m_printDlg->Settings()));
    KeepReport(canvas, QStringLiteral("tax-standard-exclusive"));
    const QStringList printed = texts(canvas);
    // The leading blanks that right-align the amounts and indent the date are part of the printed
    // items, so they must be in the expected texts too.
    QVERIFY(printed.contains(QStringLiteral("         19,999")));
    QVERIFY(printed.contains(QStringLiteral("          9,999")));
    QVERIFY(printed.contains(QStringLiteral("   2019/10/31")));
    QVERIFY(!m_printDlg->Reports().run(QStringLiteral("[A4横]　本則課税（税込）消費税改正"), canvas, m_printDlg->Settings()));
}

// Periods the screen does not refresh or print, and an empty year.
void tst_TaxWorksheetWindow::badPeriods()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, QDate(2019, 10, 1));
    revisedBook(b);
    Tfmtaxes2 *w = open(t, QDate(2025, 2, 10));
    QVERIFY(w);
    // The baseline for the clicks below that must leave the rows as they are.
    const size_t rows = w->rows().size();
    QCOMPARE(rows, size_t(6));

    // Equal dates: "表示更新" refreshes nothing (the year's rows stay).
    w->DateTimePicker1->setDate(QDate(2024, 10, 1));
    w->DateTimePicker2->setDate(QDate(2024, 10, 1));
    w->Button1->click();
    QCOMPARE(w->rows().size(), rows);
    // A start after the end: no refresh, and printing is refused.
    w->DateTimePicker2->setDate(QDate(2024, 9, 1));
    w->Button1->click();
    QCOMPARE(w->rows().size(), rows);
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts(), QStringList{"期間が不正です。"});
    // A start whose year the list does not hold empties the year: no refresh, no print.
    w->DateTimePicker1->setDate(QDate(2015, 4, 1));
    w->DateTimePicker2->setDate(QDate(2016, 3, 31));
    // The year list follows the start picker at once, without a click, while the rows wait for
    // Button1.
    QCOMPARE(w->Nendo->currentText(), QString());
    w->Button1->click();
    QCOMPARE(w->rows().size(), rows);
    // These dates run forward, so the refusal rests on the missing year; the message is the same
    // as for reversed dates.
    w->ePrint->trigger();
    QCOMPARE(m_messages->texts().size(), 2);
    QCOMPARE(m_messages->texts().last(), QStringLiteral("期間が不正です。"));

    // A valid short period in the list's year refreshes on "表示更新".
    w->DateTimePicker1->setDate(QDate(2024, 11, 1));
    w->DateTimePicker2->setDate(QDate(2024, 11, 30));
    QCOMPARE(w->Nendo->currentText(), QStringLiteral("2024年度"));
    w->Button1->click();
    // Three rows instead of six show that this click did read the shorter period.
    QCOMPARE(w->rows().size(), size_t(3));
    QCOMPARE(w->PeriodText(), QStringLiteral("2024/11/01～2024/11/30"));

    // A year without closing dates: every tab empty, nothing to print.
    w->Nendo->setCurrentIndex(w->Nendo->findText(QStringLiteral("2021年度")));
    // Setting the index from code does not send Qt's activated signal, so the selection handler is
    // called directly.
    w->NendoSelect();
    QVERIFY(w->rows().empty());
    // An empty grid keeps one blank row: 2 rows here and 4 in StrGridEx4, whose total cell is
    // blank as well and not 0.
    QCOMPARE(w->StrGridEx1->rowCount(), 2);
    QCOMPARE(w->StrGridEx1->cellText(1, 1), QString());
    QCOMPARE(w->StrGridEx4->rowCount(), 4);
    QCOMPARE(w->StrGridEx4->cellText(2, 5), QString());
    w->PageControl1->setCurrentIndex(0);
    w->ePrint->trigger();
    w->PageControl1->setCurrentIndex(3);
    w->ePrint->trigger();
    // mid(2) steps over the two period refusals above; the remaining messages come from tabs 0 and
    // 3.
    QCOMPARE(m_messages->texts().mid(2), (QStringList{"印刷するデータはありません。", "印刷するデータはありません。"}));
    // Holds for the whole test: none of the four refused prints got as far as offering a report.
    QVERIFY(m_offered.isEmpty());

    // The registered window class opens through the registry.
    WindowRegistry registry;
    RegisterAnalysisWindows(registry);
    QVERIFY(registry.isChild(QStringLiteral("Tfmtaxes2")));
}

// The window is made of widgets, so the test needs the full application object that QTEST_MAIN
// creates.
QTEST_MAIN(tst_TaxWorksheetWindow)
#include "tst_taxworksheetwindow.moc"
