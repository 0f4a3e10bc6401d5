/*
 * Tests the table of report names and the registry that runs a report by its name. The table maps
 * a name to an owner class, a routine and a variant; a window attaches a function for an owner and
 * routine, and run looks up the name and calls that function with the canvas and settings. An
 * attachment ends when its window is detached or destroyed. Small lambdas stand in for the report
 * routines and record what reaches them.
 */
#include "print/PrevX.h"
#include "print/ReportRegistry.h"

#include <QSet>
#include <QTest>

#include <memory>

// A window class of the name table, as the customer register would be.
class TfmCustomer : public QObject {
    Q_OBJECT
};

class tst_ReportRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameTable_data();
    void nameTable();
    void namesAreDistinct();
    void dispatch_data();
    void dispatch();
    void ownerClassFromTheWindow();
    void afterPrinted();
};

void tst_ReportRegistry::nameTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("variant");
    QTest::newRow("first") << "普通紙Ａ４（得意先一覧表）" << "TfmCustomer" << "PrintCustomerList" << -1;
    // Variant 0 is a real variant; -1 marks an entry that has none.
    QTest::newRow("variant 0") << "普通紙Ａ４（材料原価調書）[旧]" << "TfmGenka" << "PrintCostSheet" << 0;
    QTest::newRow("delivery copy") << "白紙Ａ４[２面]（納品書・納品書[控]）" << "TfmSalesSlip" << "PrintDeliveryNote" << 1;
    QTest::newRow("order sheet") << "普通紙Ａ４（発注書）" << "TfmSiireSlip" << "PrintOrderSheet" << -1;
    QTest::newRow("trend from 1") << "普通紙Ａ４（売上推移表[得意先別]）" << "TfmSalesSuii" << "PrintTrend" << 1;
    // The blank after the bracket is the full-width one and belongs to the name. The lookup
    // compares names exactly, as the row with an ASCII blank shows below.
    QTest::newRow("full-width blank") << "[A4横]　時間帯別売上集計表（組単価）" << "TfmGuestPrice2" << "PrintTab" << 7;
    QTest::newRow("last") << "[A4横]　本則課税（税抜）消費税改正" << "Tfmtaxes2" << "PrintStandardRevised" << 2;
    QTest::newRow("import report") << "普通紙Ａ４（レポート）" << "TfmImport" << "PrintReport" << -1;
    QTest::newRow("ascii blank is another name") << "[A4横] 簡易課税" << "" << "" << -1;
    QTest::newRow("unknown") << "普通紙Ａ４（存在しない帳票）" << "" << "" << -1;
}

void tst_ReportRegistry::nameTable()
{
    QFETCH(QString, name);
    QFETCH(QString, owner);
    QFETCH(QString, routine);
    QFETCH(int, variant);
    const ReportNameEntry *e = FindReportName(name);
    // An empty owner in the row means that the name must not be found; the entry is null then and
    // must not be read.
    if (owner.isEmpty()) {
        QVERIFY(!e);
        return;
    }
    QVERIFY(e);
    QCOMPARE(e->owner, owner);
    QCOMPARE(e->routine, routine);
    QCOMPARE(e->variant, variant);
}

void tst_ReportRegistry::namesAreDistinct()
{
    // A name that appeared twice would reach one routine only.
    QSet<QString> names;
    QSet<QString> routineVariants;
    for (const ReportNameEntry &e : ReportNameTable()) {
        QVERIFY2(!names.contains(e.name), qPrintable(e.name));
        names.insert(e.name);
        // Builds a key such as TfmSalesSlip.PrintDeliveryNote/1. Two entries with the same key
        // would hand the routine the same variant for two names, and it could not tell them apart
        // by that number.
        const QString rv = e.owner + QLatin1Char('.') + e.routine + QLatin1Char('/') + QString::number(e.variant);
        QVERIFY2(!routineVariants.contains(rv), qPrintable(rv));
        routineVariants.insert(rv);
    }
    // Guards against names lost or added by accident; a deliberate change of the table has to
    // change this number too.
    QCOMPARE(int(ReportNameTable().size()), 94);
}

void tst_ReportRegistry::dispatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<bool>("closeOwner");
    QTest::addColumn<bool>("routineResult");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("variantSeen"); // -2: the routine did not run
    const QString totals = QStringLiteral("普通紙Ａ４（売上集計表[曜日別]）");
    QTest::newRow("attached name") << totals << true << false << true << true << 6;
    // The routine runs and sees variant 6, but its false becomes the result of run.
    QTest::newRow("routine finds nothing") << totals << true << false << false << false << 6;
    QTest::newRow("name of another routine") << "普通紙Ａ４（売上順位表[曜日別]）" << true << false << true << false << -2;
    QTest::newRow("unknown name") << "普通紙Ａ４（存在しない帳票）" << true << false << true << false << -2;
    QTest::newRow("window not created") << totals << false << false << true << false << -2;
    QTest::newRow("window closed") << totals << true << true << true << false << -2;
}

void tst_ReportRegistry::dispatch()
{
    QFETCH(QString, name);
    QFETCH(bool, attach);
    QFETCH(bool, closeOwner);
    QFETCH(bool, routineResult);
    QFETCH(bool, result);
    QFETCH(int, variantSeen);

    ReportRegistry registry;
    TPrevX canvas;
    PrintSettings settings;
    settings.MarginLeft = 20;
    auto window = std::make_unique<QObject>();
    // -2 means not called; -1 would not do, as it is a valid variant.
    int seen = -2;
    int marginSeen = 0;
    const TPrevX *canvasSeen = nullptr;
    if (attach) {
        QVERIFY(registry.attach(window.get(), QStringLiteral("TfmSalesTotal"), QStringLiteral("PrintTotals"),
                                [&](const ReportJob &job) {
                                    seen = job.variant();
                                    marginSeen = job.settings.MarginLeft;
                                    canvasSeen = &job.canvas;
                                    return routineResult;
                                }));
    }
    // Only destroys the window and does not call detach, so the registry has to notice by itself
    // that the owner is gone.
    if (closeOwner)
        window.reset();
    // A routine that finds no data still counts as attached, so this follows whether it can be
    // called, not what run returns.
    QCOMPARE(registry.isAttached(name), variantSeen != -2);
    QCOMPARE(registry.run(name, canvas, settings), result);
    QCOMPARE(seen, variantSeen);
    if (seen != -2) {
        QCOMPARE(marginSeen, 20);
        // Comparing addresses shows that the routine draws on the caller's canvas and not on a
        // copy.
        QCOMPARE(canvasSeen, &canvas);
    }
}

void tst_ReportRegistry::ownerClassFromTheWindow()
{
    ReportRegistry registry;
    TPrevX canvas;
    // This window has a class of its own, because the attach call below passes no class name and
    // the owner must be found from the window. The other tests use a plain QObject and give the
    // name as text.
    auto window = std::make_unique<TfmCustomer>();
    int calls = 0;
    auto routine = [&](const ReportJob &) { return ++calls > 0; };
    QVERIFY(registry.attach(window.get(), QStringLiteral("PrintCustomerList"), routine));
    // A routine the window class does not have is refused.
    QVERIFY(!registry.attach(window.get(), QStringLiteral("PrintSupplierList"), routine));
    // Owner and routine must belong together in the table; both names exist there, or look as if
    // they could, but not as this pair.
    QVERIFY(!registry.attach(window.get(), QStringLiteral("TfmSupplier"), QStringLiteral("PrintCustomerList"), routine));
    QVERIFY(registry.run(QStringLiteral("普通紙Ａ４（得意先一覧表）"), canvas, PrintSettings()));
    // The refused attachments left nothing behind: the supplier list does not run, and the count
    // stays at 1.
    QVERIFY(!registry.run(QStringLiteral("普通紙Ａ４（仕入先一覧表）"), canvas, PrintSettings()));
    QCOMPARE(calls, 1);
    window.reset();
    QVERIFY(!registry.run(QStringLiteral("普通紙Ａ４（得意先一覧表）"), canvas, PrintSettings()));
    QCOMPARE(calls, 1);
}

void tst_ReportRegistry::afterPrinted()
{
    ReportRegistry registry;
    QObject slipWindow;
    int switched = 0;
    QVERIFY(registry.attach(&slipWindow, QStringLiteral("TfmSiireSlip"), QStringLiteral("PrintOrderSheet"),
                            [](const ReportJob &) { return true; }, [&] { ++switched; }));
    // The second routine of the same window has no function to call after printing. Attaching it
    // must not replace the first one.
    QVERIFY(registry.attach(&slipWindow, QStringLiteral("TfmSiireSlip"), QStringLiteral("PrintSlipList"),
                            [](const ReportJob &) { return true; }));
    // Announcing a print of the slip list must neither fail for want of a function nor call the
    // order sheet's.
    registry.notifyPrinted(QStringLiteral("普通紙Ａ４（仕入伝票一覧表）"));
    QCOMPARE(switched, 0);
    registry.notifyPrinted(QStringLiteral("普通紙Ａ４（発注書）"));
    QCOMPARE(switched, 1);
    // Detaching drops the function while the window still lives, so the count stays at 1 below.
    registry.detach(&slipWindow);
    registry.notifyPrinted(QStringLiteral("普通紙Ａ４（発注書）"));
    QCOMPARE(switched, 1);
}

QTEST_MAIN(tst_ReportRegistry)
#include "tst_reportregistry.moc"
