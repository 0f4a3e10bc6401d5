// Suppliers as the register stores, guards and lists them, on SQLite and PostgreSQL: the company's
// purchasing terms reach a new supplier's row and an empty opening balance is stored as 0; a
// supplier that a food, a purchase slip, a payment slip or a payment statement names cannot be
// deleted, and an in-use test that cannot answer never lets it go; the list shows the terms in
// short; the list report prints blocks of six lines, eight to a page, under the store's heading.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "common/TextFormat.h"
#include "data/CompanyInfo.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/Supplier.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

// Each test opens its own TestDatabase on the engine fetched with QFETCH_GLOBAL, so Qt Test runs
// it once for each row that initTestCase_data adds. Suppliers go in through SaveSupplier, mostly
// by way of named and store, and are checked through LoadSupplier, plain SQL, the list query or
// the drawn page. The tests share only those helpers and no state, so none depends on another
// having run. The report tests compare drawn items at exact coordinates, to which the margins of
// PrintSettings are added.
class tst_Suppliers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void newSupplierStoresThePurchasingDefaults();
    void deleteOnlyWhatNothingNames_data();
    void deleteOnlyWhatNothingNames();
    void inUseTestFailsClosed();
    void listShowsTheTermsInShort();
    void listReportPages_data();
    void listReportPages();
    void listReportBlock();
};

namespace {

// Starts from NewSupplier, so whatever a test does not set itself carries the terms of the default
// company row, not those of the test database.
SupplierRow named(const QString &no, const QString &name)
{
    SupplierRow r = NewSupplier(DefaultFoundInfo());
    r.SupplierNo = no;
    r.SupplierName = name;
    return r;
}

// Takes the row by value: SaveSupplier writes the new ID into this copy, and the caller's row
// stays without one. A test that needs the ID must use the return value.
qint64 store(Db &db, SupplierRow r)
{
    SaveSupplier(db, r);
    return r.ID;
}

// The table name is joined into the text because SQL cannot bind an identifier; only the ID is a
// parameter. The insert names SupplierID alone, so the other columns of the table must do without
// a value.
void insertUse(Db &db, const QString &table, qint64 supplierId)
{
    DbQuery q(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (SupplierID) VALUES (?)"));
    q.bind(0, supplierId).exec();
}

} // namespace

void tst_Suppliers::newSupplierStoresThePurchasingDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.Purcform_S = 2;
    // The closing day 25 and the payment day 10 differ on purpose, so a swap between Fix_1 and
    // Fix_3 fails the comparisons below.
    company.Bundleday_S = 25;
    company.Paymoon_S = 2;
    company.Payday_S = 10;
    company.Howtopay_S = 201;
    company.Taxjob_S = 2;
    company.TaxFrac_S = 1;
    SaveFoundInfo(t.db(), company);

    // The company row is read again instead of passing on the variable, so a term lost while
    // saving or loading it shows up here too.
    SupplierRow r = NewSupplier(ReadFoundInfo(t.db()));
    r.SupplierName = QStringLiteral("青果の丸十");
    MT_TRY(SaveSupplier(t.db(), r));
    QVERIFY(r.ID > 0);
    const std::optional<SupplierRow> read = LoadSupplier(t.db(), r.ID);
    QVERIFY(read);
    QCOMPARE(read->Fix_0, 2);
    QCOMPARE(read->Fix_1, 25);
    QCOMPARE(read->Fix_2, 2);
    QCOMPARE(read->Fix_3, 10);
    // Condition 2 starts as a copy of condition 1: closing day 25, month 2, payment day 10.
    QCOMPARE(read->Fix21, 25);
    QCOMPARE(read->Fix22, 2);
    QCOMPARE(read->Fix23, 10);
    QCOMPARE(read->Fix_4, 201);
    QCOMPARE(read->Taxjob, 2);
    QCOMPARE(read->TaxFrac, 1);
    // The opening balance left empty is a stored 0, not a missing value.
    DbQuery q(t.db(), QStringLiteral("SELECT FirstClaim FROM Supplier WHERE ID = ?"));
    q.bind(0, r.ID);
    QVERIFY(q.first());
    // Asked of the column itself, past LoadSupplier, and ahead of the amount, so that a NULL read
    // as zero cannot pass for a stored 0.
    QVERIFY(!q.isNull(0));
    QCOMPARE(q.money(0), Currency());
}

void tst_Suppliers::deleteOnlyWhatNothingNames_data()
{
    QTest::addColumn<QString>("use"); // the table whose row names the supplier; empty for none
    // Serves twice: as the expected answer of IsSupplierUsed and as whether the supplier is still
    // there after the delete.
    QTest::addColumn<bool>("used");
    QTest::newRow("no use") << QString() << false;
    QTest::newRow("a food bought from it") << QStringLiteral("FoodsPri") << true;
    QTest::newRow("a purchase slip") << QStringLiteral("SireMast") << true;
    QTest::newRow("a payment slip") << QStringLiteral("MOutMast") << true;
    QTest::newRow("a payment statement") << QStringLiteral("BuysClMat") << true;
}

// Two suppliers are stored, and the second is named in all four tables in every run. A test that
// only asked whether a table has rows would therefore fail on "no use", where the answer for the
// first supplier must be false.
void tst_Suppliers::deleteOnlyWhatNothingNames()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, use);
    QFETCH(bool, used);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = store(t.db(), named(QStringLiteral("S1"), QStringLiteral("青果の丸十")));
    const qint64 other = store(t.db(), named(QStringLiteral("S2"), QStringLiteral("魚河岸")));
    if (!use.isEmpty())
        insertUse(t.db(), use, id);
    // What names the other supplier never counts.
    for (const char *table : {"FoodsPri", "SireMast", "MOutMast", "BuysClMat"})
        insertUse(t.db(), QString::fromLatin1(table), other);

    QCOMPARE(IsSupplierUsed(t.db(), id), used);
    const SupplierRow r = *LoadSupplier(t.db(), id);
    QCOMPARE(DeleteSupplier(t.db(), r), used ? DeleteResult::InUse : DeleteResult::Deleted);
    // The row survives exactly when it is used. For "no use" the delete reports Deleted and the
    // load comes back empty; for SireMast it reports InUse and the row still loads.
    QCOMPARE(bool(LoadSupplier(t.db(), id)), used);
    QVERIFY(LoadSupplier(t.db(), other));
}

void tst_Suppliers::inUseTestFailsClosed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = store(t.db(), named(QStringLiteral("S1"), QStringLiteral("青果の丸十")));
    const SupplierRow r = *LoadSupplier(t.db(), id);
    // The payment statements cannot be read: nobody can tell whether one names the supplier.
    t->exec(QStringLiteral("DROP TABLE BuysClMat"));
    // No table names S1, so with all of them readable the answer would be false and the delete
    // would go through. With one gone the answer must be an exception, because false would mean
    // "free to delete".
    QVERIFY_THROWS_EXCEPTION(DbError, IsSupplierUsed(t.db(), id));
    QVERIFY_THROWS_EXCEPTION(DbError, DeleteSupplier(t.db(), r));
    // The exception alone is not enough: the row must also still be there afterwards.
    QVERIFY(LoadSupplier(t.db(), id));
}

void tst_Suppliers::listShowsTheTermsInShort()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The names are set here so that they can be told from the class words. 201 is expected as 振込,
    // not as its full name, and the name given to 301 contains 振込 as well, so a class word taken
    // from the name instead of the number would show up in row A3.
    t->exec(QStringLiteral("UPDATE HowToTo SET HowtoName = '銀行振込' WHERE HowtoNo = 201"));
    t->exec(QStringLiteral("UPDATE HowToTo SET HowtoName = '振込手数料' WHERE HowtoNo = 301"));
    // The arguments after the number go to Fix_0 to Fix_4 in that order: deal kind, closing day,
    // payment month, payment day, method. Condition 2 keeps what NewSupplier gave it.
    const auto add = [&](const char *no, int deal, int closing, int month, int day, int method) {
        SupplierRow r = named(QString::fromLatin1(no), QStringLiteral("仕入先") + QString::fromLatin1(no));
        r.Fix_0 = deal;
        r.Fix_1 = closing;
        r.Fix_2 = month;
        r.Fix_3 = day;
        r.Fix_4 = method;
        store(t.db(), r);
    };
    // Cash leaves both term columns blank although 31, 1 and 31 are stored.
    add("A1", 0, 31, 1, 31, 201);
    // Per slip, the closing day 20 gives way to 都度, while the payment date is still shown; method
    // 0 has no class word.
    add("A2", 1, 20, 1, 10, 0);
    // Day 31 reads as 月末 for the closing day, but stays 31日 for the payment day.
    add("A3", 2, 31, 1, 31, 301);
    // Month 7 does not mean seven months: the 10 then counts days after closing, hence 締後10日.
    add("A4", 2, 20, 7, 10, 201);
    add("A5", 2, 15, 0, 25, 999);

    DbQuery q(t.db(), SupplierListSql());
    q.exec();
    QStringList rows;
    // Joining with a bar keeps empty columns visible: A1 has three bars in a row where its two
    // term columns are blank.
    while (q.next())
        rows << QStringList{q.text(QStringLiteral("SupplierNo")), q.text(QStringLiteral("fFix_0")), q.text(QStringLiteral("fFix_1")),
                            q.text(QStringLiteral("fFix_2")), q.text(QStringLiteral("Bunrui"))}
                    .join(u'|');
    QCOMPARE(rows, (QStringList{
                       QStringLiteral("A1|現金|||振込"),
                       QStringLiteral("A2|掛|都度|翌月10日|"),
                       // A fee is no payment method of the list: no class word.
                       QStringLiteral("A3|掛|月末|翌月31日|"),
                       QStringLiteral("A4|掛|20日|締後10日|振込"),
                       QStringLiteral("A5|掛|15日|当月25日|"),
                   }));
}

void tst_Suppliers::listReportPages_data()
{
    QTest::addColumn<int>("suppliers");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("blocksOnLastPage");
    QTest::newRow("8 suppliers: one page") << 8 << 1 << 8;
    QTest::newRow("9 suppliers: the second page holds one") << 9 << 2 << 1;
}

void tst_Suppliers::listReportPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, suppliers);
    QFETCH(int, pages);
    QFETCH(int, blocksOnLastPage);
    TestDatabase t(engine, TestSchema::Current);
    {
        DbTransaction tx(t.db());
        // The numbers are padded to two digits, so that text order stays number order if a row
        // with ten or more suppliers is added: S09 before S10.
        for (int i = 1; i <= suppliers; ++i)
            store(t.db(), named(QStringLiteral("S%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("仕入先%1").arg(i)));
        tx.commit();
    }
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintSupplierList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("仕入先一覧表"));
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    int block = 0;
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Pages count from 0 here and from 1 in print. Both numbers are padded to three places,
        // and the total stands on the first page already.
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, pages)));
        // Every page has its heading rules and the seven block separators.
        const QStringList items = DescribePage(page);
        // The last rule closes the eighth block: 271 + 8 * 276 = 2479. The height of 276 is six
        // lines of 46 units.
        for (int y : {179, 271, 2479})
            QVERIFY2(items.contains(QStringLiteral("line %1,%2-%3,%2 w15").arg(mx).arg(y + my).arg(1700 + mx)), qPrintable(QString::number(y)));
        // The separators run from 547 to 2203 and are drawn on a partly filled page too, so the
        // page with a single block has all of them.
        for (int k = 1; k < 8; ++k)
            QVERIFY(items.contains(QStringLiteral("line %1,%2-%3,%2 w9").arg(mx).arg(271 + 276 * k + my).arg(1700 + mx)));
        // The names stand on the first line of each block, in code order.
        QStringList names;
        // Column 150 also holds the company, the person and the address, so the height decides.
        // The first name stands at 276 and the next at 552, both with remainder 0, while the
        // company line at 322 leaves 46 and is skipped.
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.x() == 150 + mx && (item.from.y() - my - 276) % 276 == 0)
                names << item.text.trimmed();
        QCOMPARE(names.size(), p + 1 == pages ? blocksOnLastPage : 8);
        // The counter runs on across pages, so the only name on page two of nine suppliers must be
        // 仕入先9.
        for (const QString &name : names)
            QCOMPARE(name, QStringLiteral("仕入先%1").arg(++block));
    }
    QCOMPARE(block, suppliers);

    // Without suppliers nothing is drawn.
    t->exec(QStringLiteral("DELETE FROM Supplier"));
    // A fresh canvas, because the first one still holds its pages and could not show a count of 0.
    TPrevX empty;
    QVERIFY(!PrintSupplierList(t.db(), empty, settings, ReadFoundInfo(t.db())));
    QCOMPARE(empty.PageCount(), 0);
}

void tst_Suppliers::listReportBlock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.StoreNo = QStringLiteral("S01");
    company.StoreName = QStringLiteral("本店");
    SaveFoundInfo(t.db(), company);
    t->exec(QStringLiteral("UPDATE HowToTo SET HowtoName = '銀行振込' WHERE HowtoNo = 201"));

    SupplierRow r = named(QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    r.Companny = QStringLiteral("株式会社丸十青果");
    r.Person = QStringLiteral("山田");
    r.Title = QStringLiteral("様");
    r.ZipCode = QStringLiteral("150-0001");
    r.Address1 = QStringLiteral("東京都渋谷区神宮前1-2");
    r.Address2 = QStringLiteral("青果ビル3F");
    r.Tel = QStringLiteral("03-1111-2222");
    r.Fax = QStringLiteral("03-1111-3333");
    r.eMail = QStringLiteral("order@maruju.example");
    r.Fix_0 = 2;
    r.Fix_1 = 31;
    r.Fix_2 = 1;
    r.Fix_3 = 10;
    r.Fix_4 = 201;
    r.Taxjob = 1;
    r.TaxFrac = 1;
    const qint64 id = store(t.db(), r);

    TPrevX canvas;
    PrintSettings settings;
    // The date is fixed because the heading prints it.
    QVERIFY(PrintSupplierList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 6, 3)));
    const TPrevPage &page = canvas.Page(0);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    // Returns the texts of one printed line in the order drawn, each behind its distance from the
    // left margin. Comparing the whole list thus also catches a moved, missing or extra item, and
    // trailing blanks count.
    const auto texts = [&](int y) {
        QStringList out;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.y() == y + my)
                out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
        return out;
    };
    constexpr int U = 46;
    // The heading names the store.
    QCOMPARE(texts(3 * U), (QStringList{QStringLiteral("0 ") + Fmt(u"<%5.5s> %-30.30s", u"S01", u"本店"),
                                        QStringLiteral("1180 ") + Fmt(u"%30.30s", u"作成日：2024年6月3日")}));
    // Written out without Fmt, so that a mistake in Fmt cannot hide on both sides. S01 is
    // right-aligned in five places; 本店 takes four of thirty columns, since a full-width character
    // counts as two, which leaves 26 blanks.
    QCOMPARE(texts(3 * U).first(), QStringLiteral("0 <  S01> 本店") + QString(26, u' '));
    QVERIFY(FindText(page, QStringLiteral("仕入先No")));
    QCOMPARE(texts(6 * U), (QStringList{QStringLiteral("150 ") + Fmt(u"%-30s", u"青果の丸十"),
                                        QStringLiteral("900 電話:03-1111-2222    FAX:03-1111-3333  ")}));
    // The number at the left is the row's ID, right-aligned in six places, not the SupplierNo S1.
    QCOMPARE(texts(7 * U), (QStringList{QStringLiteral("10 ") + Fmt(u"%6s", QString::number(id)),
                                        QStringLiteral("150 ") + Fmt(u"%-40s", u"株式会社丸十青果")}));
    QCOMPARE(texts(8 * U), (QStringList{QStringLiteral("150 ") + Fmt(u"%-14s", u"山田"), QStringLiteral("470 様  "),
                                        QStringLiteral("900 ") + Fmt(u"Eﾒｰﾙ:%-32s", u"order@maruju.example")}));
    QCOMPARE(texts(9 * U), (QStringList{QStringLiteral("150 〒150-0001"),
                                        QStringLiteral("900 支払形態：掛(締め支払) 末締 1ヶ月後 10日払")}));
    QCOMPARE(texts(10 * U), (QStringList{QStringLiteral("150 ") + Fmt(u"%-40s", u"東京都渋谷区神宮前1-2"),
                                         QStringLiteral("900 消 費 税：税抜(伝票計) 切り捨て")}));
    // The class word in brackets follows from number 201, while the name behind it is the one set
    // in HowToTo above.
    QCOMPARE(texts(11 * U), (QStringList{QStringLiteral("150 ") + Fmt(u"%-40s", u"青果ビル3F"),
                                         QStringLiteral("900 支払方法：<振込> 銀行振込")}));
    // The rows are printed in Mincho, the heading in Gothic, without a filled band.
    QCOMPARE(FindText(page, QStringLiteral("支払方法：<振込> 銀行振込"))->font.Name, QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(FindText(page, QStringLiteral("仕入先一覧表"))->font.Name, QStringLiteral("ＭＳ ゴシック"));
    for (const PageItem &item : page.items)
        QVERIFY(item.kind != PageItemKind::Fill);
}

// The Q_OBJECT class stands in a .cpp file, so the moc output must be included after it; without
// that the meta-object would be missing at link time.
QTEST_MAIN(tst_Suppliers)
#include "tst_suppliers.moc"
