// The cost-sheet window's print, offscreen on SQLite and PostgreSQL: both layouts previewed through
// the print dialog with the component sheet on its own page, a search that leaves the component out
// of the list printing the sheet alone, and the window staying on its sheet.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "costing/CostSearch.h"
#include "costing/CostSheetStore.h"
#include "costing/ui/GenkaWindow.h"
#include "costing/ui/Registrations.h"
#include "data/DataModule.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Saves a new sheet and returns the number found in the record after the save, as nothing here
// assigns one. A failed save is only logged, because QVERIFY expands to a plain return and cannot
// stand in a function with a result.
int addSheet(Db &db, const QString &name, std::vector<CostLine> lines = {})
{
    CostSheetRecord r;
    r.sheet.CostName = name;
    r.sheet.BunruiNo = QStringLiteral("01");
    r.sheet.TourokuDate = QDate(2024, 5, 1);
    r.sheet.Taxation = QStringLiteral("課税");
    r.sheet.Price = Currency::fromYen(1100);
    r.sheet.TaxFlg = true;
    // The lines must be looked at before the next statement moves them into the record.
    r.sheet.FreeInt = lines.empty() ? 1 : 3;
    r.lines = std::move(lines);
    const SheetSaveResult result = SaveCostSheet(db, r, true);
    if (result.status != SheetSaveResult::Status::Saved)
        qWarning() << result.message;
    return r.sheet.CostNo;
}

// The texts of a page, each with its place.
QStringList pageTexts(const TPrevPage &page)
{
    QStringList out;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text)
            out << item.text;
    return out;
}

} // namespace

// Drives the real window, print dialog and preview against a test database. init builds the
// surroundings anew for each data row, connect points them at the row's database, open puts the
// window into the MDI area, and preview clicks through the dialogs and brings back the pages.
class tst_CostSheetPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global: Qt Test repeats the whole set of tests for each of them, and the
    // test body reads its engine with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void previewBothLayouts_data();
    void previewBothLayouts();

private:
    // Hides QObject::connect inside this class, so a signal connection made here would need the
    // qualified name.
    void connect(TestDatabase &t);
    TfmGenka *open();
    // Presses "印刷" and, in the dialog, "プレビュー" on report `index`; gives the pages shown.
    std::vector<TPrevPage> preview(TfmGenka *w, TfmPrintDlg &dlg, TfmPrevBox &box, int index);

    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<WindowRegistry> m_registry;
    std::unique_ptr<QMdiArea> m_area;
};

void tst_CostSheetPreview::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
    m_registry = std::make_unique<WindowRegistry>();
    RegisterCostingWindows(*m_registry);
    m_services->registry = m_registry.get();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1200, 800);
    m_area->show();
}

// Takes things down from the outside in: the area with its windows goes first, while the services
// and the data module they use still exist. The services go before the registry and the data
// module, since they were given both from outside.
void tst_CostSheetPreview::cleanup()
{
    m_area.reset();
    m_services.reset();
    m_registry.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_CostSheetPreview::connect(TestDatabase &t)
{
    // The session has to point at the test database before the data module connects.
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
}

TfmGenka *tst_CostSheetPreview::open()
{
    auto *w = qobject_cast<TfmGenka *>(m_registry->createChild(QStringLiteral("TfmGenka"), *m_services, nullptr));
    if (!w)
        return nullptr;
    QMdiSubWindow *sub = m_area->addSubWindow(w);
    // Closing the subwindow then also deletes the window in it, which the end of the test relies
    // on.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    m_area->setActiveSubWindow(sub);
    return w;
}

// Both timers are armed ahead of the call that blocks. Triggering ePrint opens the dialog, whose
// event loop runs the outer step: it picks the report and arms the inner step. The click then
// opens the preview, where the inner step copies the pages and closes it. Only then does the click
// return and reject close the dialog. The references to local variables hold because trigger
// returns after all this.
std::vector<TPrevPage> tst_CostSheetPreview::preview(TfmGenka *w, TfmPrintDlg &dlg, TfmPrevBox &box, int index)
{
    std::vector<TPrevPage> pages;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.ComboBox2->setCurrentIndex(index);
        QTimer::singleShot(0, &box, [&] {
            // If no preview came up, the list stays empty and the caller's comparison fails.
            if (box.isVisible())
                pages = box.PrevX1.Pages();
            box.ACloseBtn->trigger();
        });
        dlg.BitBtn2->click();
        dlg.reject();
    });
    w->ePrint->trigger();
    return pages;
}

void tst_CostSheetPreview::previewBothLayouts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("identification"); // the sheet's number as the layout heads it
    QTest::newRow("newer") << 0 << "ID. %1";
    QTest::newRow("older") << 1 << "調書No. %1";
}

void tst_CostSheetPreview::previewBothLayouts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, index);
    QFETCH(QString, identification);
    TestDatabase t(engine, TestSchema::Current);
    CostLine component;
    component.ItemNo = 1;
    component.clsid = 2;
    component.NumberStr = QStringLiteral("1");
    component.Yield = 100;
    // The component is saved first because the dish's line needs its number. With clsid 2, FoodsID
    // holds the number of another cost sheet.
    component.FoodsID = addSheet(t.db(), QStringLiteral("デミグラスソース"));
    const int dish = addSheet(t.db(), QStringLiteral("ハンバーグ"), {component});
    connect(t);
    // Asks for the component sheets to be printed along with the dish.
    m_dm->ini().writeBool(QStringLiteral("Cost"), QStringLiteral("ContPrint"), true);
    TfmPrevBox box;
    TfmPrintDlg dlg(m_dm->ini(), box);
    m_services->printDlg = &dlg;
    TfmGenka *w = open();
    QVERIFY(w);
    QVERIFY(dlg.Reports().isAttached(QStringLiteral("普通紙Ａ４（材料原価調書）[新]")));
    QVERIFY(dlg.Reports().isAttached(QStringLiteral("普通紙Ａ４（材料原価調書）[旧]")));
    QVERIFY(w->LocateSheet(dish));

    // Collects the heading numbers in page order. The part of the pattern before the percent sign,
    // such as "ID. ", serves as the prefix, and trimming removes the blanks that fill up the
    // number.
    const auto heads = [&](const std::vector<TPrevPage> &pages) {
        QStringList found;
        for (const TPrevPage &page : pages)
            for (const QString &text : pageTexts(page))
                if (text.startsWith(identification.section(u'%', 0, 0)))
                    found << text.trimmed();
        return found;
    };
    const std::vector<TPrevPage> pages = preview(w, dlg, box, index);
    QCOMPARE(heads(pages), (QStringList{identification.arg(dish), identification.arg(component.FoodsID)}));
    QCOMPARE(box.PrevX1.Title, QStringLiteral("材料原価調書"));
    QCOMPARE(w->CurrentCostNo(), dish);
    QVERIFY(m_messages->texts().isEmpty());

    // A search that leaves the sauce out of the list prints the dish alone.
    CostSearchFilter filter;
    filter.name = QStringLiteral("ハンバーグ");
    QVERIFY(w->RunSearch(filter));
    QCOMPARE(w->CurrentCostNo(), dish);
    // ContPrint is still on, so the shorter result comes from the search alone.
    QCOMPARE(heads(preview(w, dlg, box, index)), QStringList{identification.arg(dish)});
    m_area->closeAllSubWindows();
    // Deletion on close is only queued, and no event loop runs here to carry it out. It has to
    // happen while dlg, a local of this test, still exists, and the next check needs the window
    // gone to see its reports detached.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dlg.Reports().isAttached(QStringLiteral("普通紙Ａ４（材料原価調書）[新]")));
}

QTEST_MAIN(tst_CostSheetPreview)
#include "tst_costsheetpreview.moc"
