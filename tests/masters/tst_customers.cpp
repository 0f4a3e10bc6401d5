// Customers as the register stores, guards, finds and lists them, on SQLite and PostgreSQL: the
// company's terms reach a new customer's row, refused texts and rows changed by another seat write
// nothing, a customer that slips name cannot be deleted (and an in-use test that cannot answer
// never lets it go), the search matches what was typed literally, and the list report pages its
// rows 40 to a page.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/CompanyInfo.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/Customer.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

// Drives the customer functions (save, load, delete, search and the printed list) against a new
// TestDatabase in each run and reads the result back from the tables or from the drawn page. Rows
// are built in memory from the company terms, then stored; SaveCustomer fills in the ID that later
// loads, deletes and searches are checked with. A save or delete depends on the row as it was last
// read, so the tests load a stored customer again before changing it. The report tests draw on a
// TPrevX and look up its text items by position.
class tst_Customers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void newCustomerStoresTheCompanyTerms();
    void refusedTextWritesNothing_data();
    void refusedTextWritesNothing();
    void changedByAnotherSeat();
    void deleteOnlyWhatNoSlipNames_data();
    void deleteOnlyWhatNoSlipNames();
    void inUseTestFailsClosed();
    void search_data();
    void search();
    void searchOverManyCustomers_data();
    void searchOverManyCustomers();
    void listReportPages_data();
    void listReportPages();
    void listReportColumns();
};

namespace {

// Takes its terms from DefaultFoundInfo and not from the test's database, so a test that changes
// the company row has to build its customer itself.
CustomerRow named(const QString &no, const QString &name)
{
    CustomerRow r = NewCustomer(DefaultFoundInfo());
    r.CustomerNo = no;
    r.CustomerName = name;
    return r;
}

// Takes the row by value: SaveCustomer writes the new ID into this copy, and the caller's row
// stays as it was before the save. Callers that go on to change or delete the customer therefore
// load it by the returned ID.
qint64 store(Db &db, CustomerRow r)
{
    SaveCustomer(db, r);
    return r.ID;
}

qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// A table name cannot be bound as a parameter, so it is joined into the text; it comes from the
// tests' own literals. The other columns keep their defaults, so a table used here must accept a
// row with CustomerID alone.
void insertUse(Db &db, const QString &table, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (CustomerID) VALUES (?)"));
    q.bind(0, customerId).exec();
}

} // namespace

void tst_Customers::newCustomerStoresTheCompanyTerms()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The row is read first and then changed, so the company fields not set below keep their
    // stored values.
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.Purcform_H = 2;
    company.Bundleday_H = 25;
    company.Paymoon_H = 2;
    company.Payday_H = 10;
    company.Howtopay_H = 201;
    company.Taxjob_H = 2;
    company.TaxFrac_H = 1;
    SaveFoundInfo(t.db(), company);

    // Reads the company again instead of using the variable above, so the terms checked below have
    // passed through the database once before they reach the customer.
    CustomerRow r = NewCustomer(ReadFoundInfo(t.db()));
    r.CustomerName = QStringLiteral("レストラン桜");
    // A second of slack, so that a LastDate stored with less precision than this clock does not
    // look older than the save.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    MT_TRY(SaveCustomer(t.db(), r));
    // SaveCustomer reports through the row passed in: the ID and the stored flag are set there.
    QVERIFY(r.ID > 0);
    QVERIFY(r.stored);

    const std::optional<CustomerRow> read = LoadCustomer(t.db(), r.ID);
    QVERIFY(read);
    QCOMPARE(read->CustomerName, QStringLiteral("レストラン桜"));
    QCOMPARE(read->Fix_0, 2);
    QCOMPARE(read->Fix_1, 25);
    QCOMPARE(read->Fix_2, 2);
    QCOMPARE(read->Fix_3, 10);
    // The second set of terms starts as a copy of the first, 25, 2 and 10 as in Fix_1 to Fix_3,
    // but stays switched off: Fix2Uses is false.
    QCOMPARE(read->Fix21, 25);
    QCOMPARE(read->Fix22, 2);
    QCOMPARE(read->Fix23, 10);
    QVERIFY(!read->Fix2Uses);
    QCOMPARE(read->Fix_4, 201);
    QCOMPARE(read->Taxjob, 2);
    QCOMPARE(read->TaxFrac, 1);
    QVERIFY(read->LastDate >= before);
}

void tst_Customers::refusedTextWritesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stored");
    // CustomerName holds 40 bytes of code page 932.
    QTest::newRow("20 full-width characters fit") << QString(20, QChar(u'あ')) << true;
    // 21 characters of two bytes each make 42 bytes, two more than the column holds; the 20 of the
    // row above make exactly 40.
    QTest::newRow("21 full-width characters do not") << QString(21, QChar(u'あ')) << false;
    // Far below 40 bytes, so the refusal can come only from the character and not from the length.
    QTest::newRow("a character code page 932 lacks") << QStringLiteral("カフェ☕") << false;
    QTest::newRow("a NUL character") << QStringLiteral("カフェ") + QChar(0) << false;
}

void tst_Customers::refusedTextWritesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, name);
    QFETCH(bool, stored);
    TestDatabase t(engine, TestSchema::Current);
    CustomerRow r = named(QStringLiteral("C1"), name);
    try {
        SaveCustomer(t.db(), r);
        // Reached when the save went through; for a text that should be refused, this is where the
        // test fails.
        QVERIFY(stored);
    } catch (const DbError &e) {
        QVERIFY2(!stored, qPrintable(e.message()));
        // The message has to name the field by its label, so the user can tell which entry was
        // refused.
        QVERIFY2(DbErrorText(e).contains(QStringLiteral("得意先名")), qPrintable(DbErrorText(e)));
        // A refused row must still count as new: with an ID left in it, a later save could take it
        // for a stored customer.
        QCOMPARE(r.ID, 0);
    }
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Customer")), stored ? 1 : 0);
}

void tst_Customers::changedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = store(t.db(), named(QStringLiteral("C1"), QStringLiteral("喫茶ポプラ")));
    // A second connection to the same database plays the other seat.
    std::unique_ptr<Db> other = t.connect();

    // Both seats read the same state of the row before either writes; the order matters, since a
    // read after the other's save would hold no conflict.
    CustomerRow mine = *LoadCustomer(t.db(), id);
    CustomerRow theirs = *LoadCustomer(*other, id);
    theirs.Tel = QStringLiteral("03-1111-2222");
    MT_TRY(SaveCustomer(*other, theirs));

    // The two seats change different columns, Tel and CustomerName, and the save is still refused:
    // the check is for the row as a whole, not column by column.
    mine.CustomerName = QStringLiteral("喫茶ポプラ本店");
    try {
        SaveCustomer(t.db(), mine);
        QFAIL("a row another seat changed was overwritten");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    try {
        // The same outdated row is used again, so the delete has to make the check for itself.
        DeleteCustomer(t.db(), mine);
        QFAIL("a row another seat changed was deleted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    const CustomerRow now = *LoadCustomer(t.db(), id);
    // The old name together with the other seat's telephone number shows that neither refused call
    // left anything behind.
    QCOMPARE(now.CustomerName, QStringLiteral("喫茶ポプラ"));
    QCOMPARE(now.Tel, QStringLiteral("03-1111-2222"));

    // Read again, the same change goes through.
    CustomerRow fresh = now;
    fresh.CustomerName = QStringLiteral("喫茶ポプラ本店");
    MT_TRY(SaveCustomer(t.db(), fresh));
    // Read through the other connection, so the change must be committed and not merely visible to
    // the seat that wrote it.
    QCOMPARE(LoadCustomer(*other, id)->CustomerName, QStringLiteral("喫茶ポプラ本店"));
}

void tst_Customers::deleteOnlyWhatNoSlipNames_data()
{
    QTest::addColumn<QString>("use"); // the table whose row names the customer; empty for none
    QTest::addColumn<bool>("used");
    QTest::newRow("no use") << QString() << false;
    QTest::newRow("a sales slip") << QStringLiteral("SaleMast") << true;
    QTest::newRow("a payment slip") << QStringLiteral("MInnMast") << true;
    // An invoice row naming the customer does not keep it from being deleted.
    QTest::newRow("an invoice only") << QStringLiteral("SaleClMat") << false;
    // Being the bill-to customer of another does not count as use either.
    QTest::newRow("the bill-to customer of another") << QStringLiteral("Customer") << false;
}

void tst_Customers::deleteOnlyWhatNoSlipNames()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, use);
    QFETCH(bool, used);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = store(t.db(), named(QStringLiteral("C1"), QStringLiteral("喫茶ポプラ")));
    const qint64 other = store(t.db(), named(QStringLiteral("C2"), QStringLiteral("食堂あおば")));
    if (use == u"Customer") {
        // The other customer is loaded again because its ID and saved state exist only in the
        // database; the row passed to store was a copy.
        CustomerRow r = *LoadCustomer(t.db(), other);
        r.ClaimCustID = id;
        SaveCustomer(t.db(), r);
    } else if (!use.isEmpty()) {
        insertUse(t.db(), use, id);
    }
    // A slip of the other customer never counts.
    insertUse(t.db(), QStringLiteral("SaleMast"), other);

    // The in-use test is checked on its own first, then again through the delete, which must come
    // to the same answer.
    QCOMPARE(IsCustomerUsed(t.db(), id), used);
    const CustomerRow r = *LoadCustomer(t.db(), id);
    // A customer in use is an ordinary result, InUse, and not an exception; a DbError is left for
    // failures, as the next test shows.
    QCOMPARE(DeleteCustomer(t.db(), r), used ? DeleteResult::InUse : DeleteResult::Deleted);
    QCOMPARE(bool(LoadCustomer(t.db(), id)), used);
    // In the bill-to case this customer still names the deleted one in ClaimCustID, and must
    // survive all the same.
    QVERIFY(LoadCustomer(t.db(), other));
}

void tst_Customers::inUseTestFailsClosed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = store(t.db(), named(QStringLiteral("C1"), QStringLiteral("喫茶ポプラ")));
    const CustomerRow r = *LoadCustomer(t.db(), id);
    // The payment slips cannot be read: nobody can tell whether one names the customer.
    t->exec(QStringLiteral("DROP TABLE MInnMast"));
    // An answer of false here would let the delete go ahead, so the failed query has to come out
    // as a DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, IsCustomerUsed(t.db(), id));
    QVERIFY_THROWS_EXCEPTION(DbError, DeleteCustomer(t.db(), r));
    // The customer is still there, and the connection still answers after the failed calls.
    QVERIFY(LoadCustomer(t.db(), id));
}

void tst_Customers::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // the code of the customer found; empty for none
    // Part of a code is enough: "B2" finds B20.
    QTest::newRow("code") << QStringLiteral("B2") << QStringLiteral("B20");
    QTest::newRow("telephone 03 though no code holds it") << QStringLiteral("03") << QStringLiteral("C30");
    QTest::newRow("part of a name") << QStringLiteral("ポプラ") << QStringLiteral("A10");
    QTest::newRow("part of an address") << QStringLiteral("中央区") << QStringLiteral("B20");
    // 食堂あおば (B20) and A_1食堂 (F60) both match; B20 comes first by code.
    QTest::newRow("the first in list order of several") << QStringLiteral("食堂") << QStringLiteral("B20");
    QTest::newRow("a quote") << QStringLiteral("O'Hara") << QStringLiteral("D40");
    QTest::newRow("a percent sign is a character") << QStringLiteral("100%") << QStringLiteral("E50");
    // As a wildcard pattern this would match "1X0" in the name of A05.
    QTest::newRow("percent matches no other text") << QStringLiteral("1%0") << QString();
    // With "_" as a wildcard, "A11" of customer A05 would match as well and, coming first in the
    // list, be returned instead of F60.
    QTest::newRow("an underscore is a character") << QStringLiteral("A_1") << QStringLiteral("F60");
    // The address "B31" of A05 is what a wildcard would find here.
    QTest::newRow("underscore matches no other character") << QStringLiteral("B_1") << QString();
    QTest::newRow("the escape character itself") << QStringLiteral("!!") << QStringLiteral("G70");
    QTest::newRow("nothing like it") << QStringLiteral("存在しない") << QString();
    // An empty text is part of every name, yet the search must return nobody rather than the first
    // customer.
    QTest::newRow("empty text") << QString() << QString();
}

void tst_Customers::search()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, text);
    QFETCH(QString, found);
    TestDatabase t(engine, TestSchema::Current);
    QHash<QString, qint64> ids;
    const auto add = [&](const char *no, const char16_t *name, const char16_t *address, const char *tel) {
        CustomerRow r = named(QString::fromLatin1(no), QString::fromUtf16(name));
        r.Address1 = QString::fromUtf16(address);
        r.Tel = QString::fromLatin1(tel);
        ids.insert(r.CustomerNo, store(t.db(), r));
    };
    // Stored out of code order, C30 before B20 and A05 last, so that the first in the list is not
    // simply the first stored.
    add("A10", u"喫茶ポプラ", u"札幌市北区", "011-222-3333");
    add("C30", u"レストラン桜", u"東京都港区", "03-5555-6666");
    add("B20", u"食堂あおば", u"大阪市中央区", "06-1234-5678");
    add("D40", u"Pub O'Hara", u"神戸市", "078-111-2222");
    add("E50", u"100%ジュース", u"京都市", "075-111-2222");
    add("F60", u"A_1食堂", u"奈良市", "0742-11-2222");
    add("G70", u"バー!!", u"横浜市", "045-111-2222");
    // Matches every text above when "%" or "_" were wildcards, and comes first in the list.
    add("A05", u"A11 1X0", u"B31", "099-111-2222");

    qint64 id = -1;
    MT_TRY(id = SearchCustomer(t.db(), text));
    // SearchCustomer returns 0 when nobody matches. The start value of -1 matches neither that nor
    // a stored ID.
    QCOMPARE(id, found.isEmpty() ? 0 : ids.value(found));
}

void tst_Customers::searchOverManyCustomers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // the code of the customer found; empty: none
    // Customer i (1..240, stored in that order) has code K(240 - i): the list runs from the last
    // stored to the first.
    QTest::newRow("every fourth: the last stored") << QStringLiteral("喫茶") << QStringLiteral("K000");
    // Multiples of seven that are also multiples of four are named 喫茶, so the last 食堂 is customer
    // 238, and 240 - 238 gives K002.
    QTest::newRow("every seventh, the last not stored last") << QStringLiteral("食堂") << QStringLiteral("K002");
    QTest::newRow("one customer among the first stored") << QStringLiteral("町005") << QStringLiteral("K235");
    QTest::newRow("one customer in the middle") << QStringLiteral("町120") << QStringLiteral("K120");
    // Customers 115 and 230 have a number starting with 0120, and customer 120 has 03-1111-0120,
    // which holds it too. Their codes are K125, K010 and K120, so K010 comes first.
    QTest::newRow("by telephone, three customers far apart") << QStringLiteral("0120") << QStringLiteral("K010");
    QTest::newRow("nothing like it") << QStringLiteral("該当なし") << QString();
}

// The first customer in list order among many, their matches spread over the whole table (on
// SQLite read in pieces on several connections), wherever in the table it is stored.
void tst_Customers::searchOverManyCustomers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, text);
    QFETCH(QString, found);
    TestDatabase t(engine, TestSchema::Current);
    QHash<QString, qint64> ids;
    MT_TRY({
        for (int i = 1; i <= 240; ++i) {
            // The test for four comes before the test for seven: customer 28 is a 喫茶, not a 食堂.
            // The expected codes depend on this order.
            const QString kind = i % 4 == 0 ? QStringLiteral("喫茶") : i % 7 == 0 ? QStringLiteral("食堂") : QStringLiteral("店");
            // Padded to three digits, so that the codes sort as text in the same order as their
            // numbers: K002 before K010.
            CustomerRow r = named(QStringLiteral("K%1").arg(240 - i, 3, 10, QLatin1Char('0')), kind + QString::number(i));
            // The padding also keeps an address search exact: 町005 belongs to customer 5 and to
            // nobody else.
            r.Address1 = QStringLiteral("町%1").arg(i, 3, 10, QLatin1Char('0'));
            r.Tel = i % 115 == 0 ? QStringLiteral("0120-00-%1").arg(i) : QStringLiteral("03-1111-%1").arg(i, 4, 10, QLatin1Char('0'));
            ids.insert(r.CustomerNo, store(t.db(), r));
        }
    });
    qint64 id = -1;
    MT_TRY(id = SearchCustomer(t.db(), text));
    QCOMPARE(id, found.isEmpty() ? 0 : ids.value(found));
}

void tst_Customers::listReportPages_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    QTest::newRow("40 customers: one page") << 40 << 1 << 40;
    // One row more than a page holds, so the page break falls between C040 and C041.
    QTest::newRow("41 customers: the second page holds one") << 41 << 2 << 1;
}

void tst_Customers::listReportPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, customers);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);
    TestDatabase t(engine, TestSchema::Current);
    {
        // One transaction around the batch, so the customers become permanent together at the
        // commit.
        DbTransaction tx(t.db());
        for (int i = 1; i <= customers; ++i)
            store(t.db(), named(QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("得意先%1").arg(i)));
        tx.commit();
    }
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintCustomerList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("得意先一覧表"));
    const int m = settings.MarginLeftUnits();
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Both numbers take three places, so the first of two pages reads "Page:  1/  2".
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, pages)));
        QStringList codes;
        // Picks out the code column: text at its left edge that starts with C. The column's
        // heading stands at the same x but starts otherwise. The codes are printed padded, hence
        // the trimming.
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.x() == 10 + m && item.text.startsWith(u'C'))
                codes << item.text.trimmed();
        QCOMPARE(codes.size(), p + 1 == pages ? rowsOnLastPage : 40);
        // The row number runs on from page to page, so a customer skipped, repeated or out of
        // order at the break shows up as a wrong code.
        for (const QString &code : codes)
            QCOMPARE(code, QStringLiteral("C%1").arg(++row, 3, 10, QChar(u'0')));
    }
    QCOMPARE(row, customers);

    // Without customers nothing is drawn.
    t->exec(QStringLiteral("DELETE FROM Customer"));
    // A canvas of its own, because the first one already holds pages and could not show that
    // nothing was drawn.
    TPrevX empty;
    QVERIFY(!PrintCustomerList(t.db(), empty, settings, ReadFoundInfo(t.db())));
    QCOMPARE(empty.PageCount(), 0);
}

void tst_Customers::listReportColumns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.StoreNo = QStringLiteral("S01");
    company.StoreName = QStringLiteral("本店");
    SaveFoundInfo(t.db(), company);

    // The deal kind goes into Fix_0 and the closing day into Fix_1; the last two columns of the
    // report are worked out from these.
    const auto add = [&](const char *no, const QString &name, int deal, int closing, const QString &a1, const QString &a2,
                         const char *tel) {
        CustomerRow r = named(QString::fromLatin1(no), name);
        r.Fix_0 = deal;
        r.Fix_1 = closing;
        r.Address1 = a1;
        r.Address2 = a2;
        r.Tel = QString::fromLatin1(tel);
        store(t.db(), r);
    };
    // The five customers cover the deal kinds 0, 1, 2 and 5, the last having no word of its own,
    // and kind 2 appears with both closing days, 31 and 20.
    add("A1", QStringLiteral("喫茶ポプラ"), 0, 31, QStringLiteral("札幌市北区"), QStringLiteral("ポプラビル"), "011-222-3333");
    add("A2", QStringLiteral("レストラン桜"), 1, 20, QStringLiteral("東京都港区"), QString(), "03-5555-6666");
    add("A3", QStringLiteral("食堂あおば　名前が長くて切れるところ"), 2, 31, QStringLiteral("大阪市"), QString(), "06-1234-5678");
    add("A4", QStringLiteral("酒場"), 2, 20, QString(), QString(), "");
    add("A5", QStringLiteral("仕出し"), 5, 20, QString(), QString(), "");

    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintCustomerList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), 1);
    const TPrevPage &page = canvas.Page(0);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    // What stands where: x and y before the margins, and the text.
    const auto texts = [&](int y) {
        QStringList out;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.y() == y + my)
                out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
        return out;
    };
    QCOMPARE(texts(177), (QStringList{QStringLiteral("0 S01  本店"),
                                      QStringLiteral("1270 ") + Fmt(u"%30.30s", QStringLiteral("作成日：2024年6月3日"))}));
    // The headings stand 16 units below the top of the title band at 220. Each row is 59 high, so
    // the first customer follows at 295.
    QCOMPARE(texts(236), (QStringList{QStringLiteral("10 ｺｰﾄﾞ"), QStringLiteral("160 得意先名"), QStringLiteral("480 住所    "),
                                      QStringLiteral("1410 電話番号  "), QStringLiteral("1650 取引    "),
                                      QStringLiteral("1730 締日    ")}));
    const QString rowCash = QStringLiteral("喫茶ポプラ");
    // The two address lines are joined by a full-width space. For a cash customer the closing
    // column is four blanks, although a closing day of 31 is stored.
    QCOMPARE(texts(295), (QStringList{QStringLiteral("10 A1      "), QStringLiteral("160 ") + Fmt(u"%-18.18s", rowCash),
                                      QStringLiteral("480 ") + Fmt(u"%-56.56s", QStringLiteral("札幌市北区　ポプラビル")),
                                      QStringLiteral("1410 011-222-3333  "), QStringLiteral("1650 現金"),
                                      QStringLiteral("1730     ")}));
    // The joining space stays even when the second address line is empty. Deal kind 1 prints 都度
    // and ignores the stored closing day of 20.
    QCOMPARE(texts(295 + 59), (QStringList{QStringLiteral("10 A2      "), QStringLiteral("160 ") + Fmt(u"%-18.18s", QStringLiteral("レストラン桜")),
                                           QStringLiteral("480 ") + Fmt(u"%-56.56s", QStringLiteral("東京都港区　")),
                                           QStringLiteral("1410 03-5555-6666  "), QStringLiteral("1650 掛  "),
                                           QStringLiteral("1730 都度")}));
    // The name is cut at 18 bytes; a closing day of 31 is the month end.
    QCOMPARE(texts(295 + 2 * 59).mid(1, 1), QStringList{QStringLiteral("160 食堂あおば　名前が")});
    // mid(4) skips the code, name, address and telephone, leaving the deal and closing texts.
    QCOMPARE(texts(295 + 2 * 59).mid(4), (QStringList{QStringLiteral("1650 掛  "), QStringLiteral("1730 月末")}));
    // Any other closing day of deal kind 2 would not be the month end; here 20 is printed as the
    // day itself.
    QCOMPARE(texts(295 + 3 * 59).mid(4), (QStringList{QStringLiteral("1650 掛  "), QStringLiteral("1730 20日")}));
    // A deal kind without a word prints neither word.
    QCOMPARE(texts(295 + 4 * 59).mid(4), (QStringList{QStringLiteral("1650     "), QStringLiteral("1730     ")}));

    // The frame: the title band, the rules of the five columns, the bottom at 2639.
    const QStringList items = DescribePage(page);
    // The band runs from 220 to 279, the height of one row, and the margins are added because
    // DescribePage gives positions on the page.
    QVERIFY(items.contains(QStringLiteral("fill %1,%2-%3,%4 #ffffff").arg(mx).arg(220 + my).arg(1800 + mx).arg(279 + my)));
    // Each rule stands 10 units left of the text of the column it opens: 150 for the name at 160,
    // up to 1720 for the closing day at 1730. The x is the failure message, so a missing rule can
    // be told apart from the others.
    for (int x : {150, 470, 1400, 1640, 1720})
        QVERIFY2(items.contains(QStringLiteral("line %1,%2-%1,%3 w3").arg(x + mx).arg(220 + my).arg(2639 + my)), qPrintable(QString::number(x)));
}

QTEST_MAIN(tst_Customers)
#include "tst_customers.moc"
