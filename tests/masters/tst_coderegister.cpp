// The code registers without their window, on SQLite and PostgreSQL: each member's empty-code
// message, codes that other rows use can be neither deleted nor changed (whichever cell the edit
// began in), the fixed payment methods and their class pages, the write-rights test of every
// change, rows changed by another seat, the question before an edited row is left, and the list
// reports, which go on to further pages where a list is longer than one.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/CodeRegister.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

// Drives CodeRegister without a window and compares what it returns with the messages caught by
// the script and with rows read back through SQL. Each test makes its own TestDatabase for the
// engine of the current row, looks up a CodeMember by window class, fills tables with plain SQL
// where it needs rows, and calls read() before it edits. Edits then go through add() or change()
// and reach the table on post(). The report tests hand PrintCodeList a canvas instead and check
// the text and position of the items drawn on it.
class tst_CodeRegister : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global data: Qt Test runs each test once per engine row, multiplied by
    // the test's own _data rows, and QFETCH_GLOBAL reads the engine.
    void initTestCase_data() { AddEngineRows(); }
    // Runs before every data row, so messages and scripted answers of one row cannot reach the
    // next.
    void init() { m_messages = std::make_unique<ScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }
    void emptyCodeRefused_data();
    void emptyCodeRefused();
    void usedCodeNeitherDeletedNorChanged_data();
    void usedCodeNeitherDeletedNorChanged();
    void payMethodsAreFixed();
    void everyChangeTestsTheWriteRight_data();
    void everyChangeTestsTheWriteRight();
    void duplicateAndChangedByAnotherSeat();
    void leavingAnEditedRow();
    void listReportPages_data();
    void listReportPages();
    void listReportLayout();
    void payMethodList();

private:
    // Set only between init() and cleanup(); the _data functions must not use it.
    std::unique_ptr<ScriptedMessages> m_messages;
};

namespace {

// qFatal ends the whole run, so the dereference is reached only with a member found. A misspelt
// window class therefore stops everything instead of failing one row.
const CodeMember &member(const QString &windowClass)
{
    const CodeMember *m = FindCodeMember(windowClass);
    if (!m)
        qFatal("no member %s", qPrintable(windowClass));
    return *m;
}

qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// Writes past the register, so none of its guards apply. Codes are the prefix and a number padded
// to two digits: prefix A with n = 2 gives A01 and A02. The padding keeps text order equal to
// number order up to 99; n = 0 inserts nothing.
void insertCodes(Db &db, const QString &table, const QString &key, const QString &text, int n, const QString &prefix)
{
    DbTransaction tx(db);
    // Placeholders can stand for values only, so table and column names are put into the SQL text.
    // They must come from the member definitions or literals, as they do here.
    DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(table, key, text));
    for (int i = 1; i <= n; ++i)
        q.bind(0, QStringLiteral("%1%2").arg(prefix).arg(i, 2, 10, QChar(u'0')))
            .bind(1, QStringLiteral("名称%1").arg(i))
            .exec();
    tx.commit();
}

// Returns -1 when no row of the current page has the key. The index is a position, not an
// identity, so look it up again after an edit that may have moved rows.
int rowOf(const CodeRegister &r, const QString &key)
{
    for (int i = 0; i < r.rowCount(); ++i)
        if (r.row(i).key == key)
            return i;
    return -1;
}

} // namespace

void tst_CodeRegister::emptyCodeRefused_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("message"); // empty: the row needs no code and is stored
    // The wording differs between members, and the blank before the full stop is part of the text,
    // because the test compares the whole string.
    QTest::newRow("customer classes") << QStringLiteral("TfmClsCustom") << 0 << QStringLiteral("コードが未入力です 。");
    QTest::newRow("supplier classes") << QStringLiteral("TfmClsSiire") << 0 << QStringLiteral("コードの入力が必要です 。");
    QTest::newRow("food classes 2") << QStringLiteral("TfmClsFood") << 1 << QStringLiteral("コード番号の入力が必要です 。");
    QTest::newRow("storage places") << QStringLiteral("TfmClsFood") << 2 << QStringLiteral("コード番号の入力が必要です 。");
    QTest::newRow("goods divisions") << QStringLiteral("TfmClsCost") << 1 << QStringLiteral("コードが未入力です 。");
    QTest::newRow("employees") << QStringLiteral("TfmClsEmp") << 0 << QStringLiteral("コードが未入力です 。");
    QTest::newRow("sales remarks: the phrase is the key") << QStringLiteral("TfmClsSaleNote") << 0 << QString();
    QTest::newRow("unit words") << QStringLiteral("TfmClsUnit") << 0 << QString();
}

void tst_CodeRegister::emptyCodeRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, window);
    QFETCH(int, page);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    const CodeMember &m = member(window);
    const QString table = m.pages[std::size_t(page)].table;
    CodeRegister r(t.db(), m);
    MT_TRY(r.read());
    r.setPage(page);
    // Later counts are compared with this one, not with zero, so the test also holds for a table
    // that starts with rows.
    const qint64 before = count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table);

    QVERIFY(r.add());
    QCOMPARE(r.state(), EditState::Insert);
    const int row = r.editRow();
    // A new row goes to the end of the page, which is why other tests can name its index from the
    // row count before add().
    QCOMPARE(row, r.rowCount() - 1);
    if (message.isEmpty()) {
        QVERIFY(r.change(row, CodeRegister::KeyColumn, QStringLiteral("本日のおすすめ").left(2)));
        QCOMPARE(r.post(), SaveResult::Saved);
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table), before + 1);
        QCOMPARE(r.state(), EditState::Browse);
        return;
    }
    // Only the name is filled in, so the row counts as edited while its code is still empty.
    QVERIFY(r.change(row, CodeRegister::TextColumn, QStringLiteral("名前だけ")));
    // Refused is the result when one of the register's own guards stops the save; a duplicate code
    // or a row changed elsewhere gives Failed, as duplicateAndChangedByAnotherSeat() shows.
    QCOMPARE(r.post(), SaveResult::Refused);
    QCOMPARE(m_messages->last(), message);
    QCOMPARE(r.state(), EditState::Insert);
    QCOMPARE(r.row(row).text, QStringLiteral("名前だけ"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table), before);

    // With a code it goes in.
    QVERIFY(r.change(row, CodeRegister::KeyColumn, QStringLiteral("Z-1")));
    QCOMPARE(r.post(), SaveResult::Saved);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table), before + 1);
}

void tst_CodeRegister::usedCodeNeitherDeletedNorChanged_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("useTable");
    QTest::addColumn<QString>("useColumn");
    // Builds the row's name from its own arguments, so a failure tells which using column was
    // missed.
    const auto row = [](const char *window, int page, const char *table, const char *column) {
        QTest::addRow("%s %d: %s.%s", window, page, table, column)
            << QString::fromLatin1(window) << page << QString::fromLatin1(table) << QString::fromLatin1(column);
    };
    row("TfmClsCustom", 0, "Customer", "ClsCode");
    row("TfmClsSiire", 0, "Supplier", "ClsCode");
    row("TfmClsFood", 0, "FoodsPri", "ClsLCode");
    row("TfmClsFood", 1, "FoodsPri", "ClsMCode");
    row("TfmClsFood", 2, "FoodsPri", "StorageCode");
    row("TfmClsCost", 0, "CostMast", "BunruiNo");
    row("TfmClsCost", 1, "CostMast", "KubunNo");
    // An employee code can be used from three columns. Each case fills just one of them, so
    // leaving any one out of the use test fails its own row.
    row("TfmClsEmp", 0, "CostMast", "MakerNo");
    row("TfmClsEmp", 0, "Customer", "EmpCode");
    row("TfmClsEmp", 0, "AdjuMast", "EmpCode");
}

void tst_CodeRegister::usedCodeNeitherDeletedNorChanged()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, window);
    QFETCH(int, page);
    QFETCH(QString, useTable);
    QFETCH(QString, useColumn);
    TestDatabase t(engine, TestSchema::Current);
    const CodeMember &m = member(window);
    const CodePage &def = m.pages[std::size_t(page)];
    insertCodes(t.db(), def.table, def.keyField, def.textField, 2, QStringLiteral("A"));
    // Only the using column is given a value; the other columns of that table have to accept their
    // default or null.
    DbQuery use(t.db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(useTable, useColumn));
    use.bind(0, QStringLiteral("A01")).exec();

    CodeRegister r(t.db(), m);
    MT_TRY(r.read());
    r.setPage(page);
    QCOMPARE(r.rowCount(), 2);
    const int used = rowOf(r, QStringLiteral("A01"));
    const int free = rowOf(r, QStringLiteral("A02"));

    // The code of a used row cannot be touched; the unused one can.
    QVERIFY(!r.mayChange(used, CodeRegister::KeyColumn));
    QCOMPARE(m_messages->last(), InUseMessage);
    QVERIFY(r.mayChange(free, CodeRegister::KeyColumn));

    // Its name can; an edit that began on the name cannot change the code either.
    QVERIFY(r.mayChange(used, CodeRegister::TextColumn));
    QVERIFY(r.change(used, CodeRegister::TextColumn, QStringLiteral("新しい名前")));
    // change() accepts the new code because the row is already being edited. That leaves post() as
    // the last guard, and it has to test the use again.
    QVERIFY(r.change(used, CodeRegister::KeyColumn, QStringLiteral("B01")));
    m_messages->clear();
    QCOMPARE(r.post(), SaveResult::Refused);
    QCOMPARE(m_messages->texts(), QStringList{InUseMessage});
    QCOMPARE(r.state(), EditState::Edit);
    // With the stored code back in place the same edit is saved: A01 to B01 was refused, but A01
    // with a new name passes. The use test concerns a changed code, not every save of a used row.
    QVERIFY(r.change(used, CodeRegister::KeyColumn, QStringLiteral("A01")));
    QCOMPARE(r.post(), SaveResult::Saved);
    QCOMPARE(t->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'A01'").arg(def.textField, def.table, def.keyField)).toString(),
             QStringLiteral("新しい名前"));

    // Deleting it is refused after the question; nothing goes.
    m_messages->clear();
    // No answer is scripted, yet remove() gets past the question to the use test, so the script's
    // default answer counts as consent.
    QVERIFY(!r.remove(used));
    QCOMPARE(m_messages->texts(), (QStringList{CodeDeleteQuestion, InUseMessage}));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + def.table), 2);

    // Once nothing uses it, it can be renamed and deleted.
    t->exec(QStringLiteral("DELETE FROM ") + useTable);
    QVERIFY(r.mayChange(used, CodeRegister::KeyColumn));
    QVERIFY(r.change(used, CodeRegister::KeyColumn, QStringLiteral("C01")));
    QCOMPARE(r.post(), SaveResult::Saved);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'C01'").arg(def.table, def.keyField)), 1);
    // The key was changed from A01 to C01 just before, so the row is looked up by its new code.
    QVERIFY(r.remove(rowOf(r, QStringLiteral("C01"))));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ") + def.table), 1);
    QCOMPARE(r.rowCount(), 1);
}

void tst_CodeRegister::payMethodsAreFixed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    CodeRegister r(t.db(), member(QStringLiteral("TfmClsHowto")));
    MT_TRY(r.read());
    QCOMPARE(r.pageCount(), 5);

    // Each class page holds its fifteen codes.
    for (int page = 0; page < 5; ++page) {
        r.setPage(page);
        QCOMPARE(r.rowCount(), 15);
        // The page index gives the hundreds: page 0 holds 101 to 115, page 3 holds 401 to 415.
        // Keys are compared as text.
        QCOMPARE(r.row(0).key, QString::number((page + 1) * 100 + 1));
        QCOMPARE(r.row(14).key, QString::number((page + 1) * 100 + 15));
    }

    // No row is added (silently) or deleted, and no code changes.
    r.setPage(3);
    m_messages->clear();
    QVERIFY(!r.add());
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(r.rowCount(), 15);
    QVERIFY(!r.remove(0));
    QCOMPARE(m_messages->texts(), QStringList{PayMethodFixedMessage});
    QVERIFY(!r.mayChange(0, CodeRegister::KeyColumn));
    // 499 is outside 401 to 415, so the refusal cannot come from a clash with an existing code.
    QVERIFY(!r.change(0, CodeRegister::KeyColumn, QStringLiteral("499")));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM HowToTo")), 75);

    // Only the name.
    QVERIFY(r.change(2, CodeRegister::TextColumn, QStringLiteral("約束手形")));
    QCOMPARE(r.post(), SaveResult::Saved);
    QCOMPARE(t->scalar(QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 403")).toString(), QStringLiteral("約束手形"));
    // Another page keeps its own edit.
    QVERIFY(r.change(0, CodeRegister::TextColumn, QStringLiteral("小切手")));
    r.setPage(0);
    QCOMPARE(r.state(), EditState::Browse);
    r.setPage(3);
    QCOMPARE(r.state(), EditState::Edit);
    QCOMPARE(r.editRow(), 0);
}

void tst_CodeRegister::everyChangeTestsTheWriteRight_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("operation");
    for (const char *w : {"TfmClsCustom", "TfmClsHowto", "TfmClsUnit"})
        for (const char *op : {"add", "save", "delete"})
            QTest::addRow("%s %s", w, op) << QString::fromLatin1(w) << QString::fromLatin1(op);
}

void tst_CodeRegister::everyChangeTestsTheWriteRight()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, window);
    QFETCH(QString, operation);
    TestDatabase t(engine, TestSchema::Current);
    const CodeMember &m = member(window);
    const CodePage &def = m.pages[0];
    // These two tables are expected to hold rows already, since the save and delete cases work on
    // row 0 of every member.
    if (def.table != u"HowToTo" && def.table != u"PricUnit")
        insertCodes(t.db(), def.table, def.keyField, def.textField, 1, QStringLiteral("A"));
    // Taken over the whole database, so a change to any table shows, not just one to the member's
    // own.
    const QStringList before = DumpDatabase(t.db());
    CodeRegister r(t.db(), m);
    MT_TRY(r.read());
    bool noRight = true;
    // The lambda captures noRight by reference, so setting the variable later changes the
    // register's answer without installing the test again.
    r.setWriteRightTest([&] { return noRight; });

    if (operation == u"add") {
        const int rows = r.rowCount();
        QVERIFY(!r.add());
        QCOMPARE(r.rowCount(), rows);
    } else if (operation == u"save") {
        // The edit began while the right was there.
        const CodeRegister::Column column = def.oneColumn() ? CodeRegister::KeyColumn : CodeRegister::TextColumn;
        noRight = false;
        QVERIFY(r.change(0, column, QStringLiteral("変更")));
        noRight = true;
        QCOMPARE(r.post(), SaveResult::Refused);
        QCOMPARE(r.state(), EditState::Edit);
    } else {
        QVERIFY(!r.remove(0));
    }
    // Exactly one message fixes the order of the guards. The right is tested before the delete
    // question, and before the fixed-rows rule, under which add() on the payment methods would be
    // silent.
    QCOMPARE(m_messages->texts(), QStringList{NoWriteRightMessage});
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_CodeRegister::duplicateAndChangedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    insertCodes(t.db(), QStringLiteral("ClsCusto"), QStringLiteral("Code"), QStringLiteral("ClsName"), 2, QStringLiteral("A"));
    const CodeMember &m = member(QStringLiteral("TfmClsCustom"));
    CodeRegister mine(t.db(), m);
    MT_TRY(mine.read());

    // A code that exists already keeps the new row, and the table as it was.
    QVERIFY(mine.add());
    // Two rows exist, so the added one has index 2.
    QVERIFY(mine.change(2, CodeRegister::KeyColumn, QStringLiteral("A01")));
    QCOMPARE(mine.post(), SaveResult::Failed);
    QCOMPARE(mine.state(), EditState::Insert);
    // Only the presence of a message is tested, not its wording.
    QVERIFY(!m_messages->texts().isEmpty());
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM ClsCusto")), 2);
    mine.cancel();
    QCOMPARE(mine.rowCount(), 2);

    // Another seat renames a class: this seat's older view neither overwrites nor deletes it.
    std::unique_ptr<Db> other = t.connect();
    CodeRegister theirs(*other, m);
    MT_TRY(theirs.read());
    QVERIFY(theirs.change(0, CodeRegister::TextColumn, QStringLiteral("他の席")));
    QCOMPARE(theirs.post(), SaveResult::Saved);

    m_messages->clear();
    // The edit itself is accepted, since this view still shows the name it read; the difference
    // comes out only at post().
    QVERIFY(mine.change(0, CodeRegister::TextColumn, QStringLiteral("この席")));
    QCOMPARE(mine.post(), SaveResult::Failed);
    QCOMPARE(mine.state(), EditState::Edit);
    mine.cancel();
    // cancel() dropped the edit but did not bring the view up to date, so the delete is still
    // stopped by the other seat's change.
    QVERIFY(!mine.remove(0, false));
    QCOMPARE(mine.rowCount(), 2);
    QCOMPARE(t->scalar(QStringLiteral("SELECT ClsName FROM ClsCusto WHERE Code = 'A01'")).toString(), QStringLiteral("他の席"));
}

void tst_CodeRegister::leavingAnEditedRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const CodeMember &m = member(QStringLiteral("TfmClsEmp"));
    CodeRegister r(t.db(), m);
    MT_TRY(r.read());

    // A new row left as it was added goes without a question.
    QVERIFY(r.add());
    QVERIFY(r.confirmLeave(false));
    QCOMPARE(r.rowCount(), 0);
    QVERIFY(m_messages->texts().isEmpty());

    // No drops the edit.
    QVERIFY(r.add());
    QVERIFY(r.change(0, CodeRegister::KeyColumn, QStringLiteral("E1")));
    // Answers are scripted before the call that asks, since the question is answered inside
    // confirmLeave().
    m_messages->answer(MsgAnswer::No);
    QVERIFY(r.confirmLeave(false));
    QCOMPARE(m_messages->last(), SavePendingQuestion);
    QCOMPARE(r.rowCount(), 0);

    // Yes saves; a refused save keeps the row.
    QVERIFY(r.add());
    QVERIFY(r.change(0, CodeRegister::TextColumn, QStringLiteral("山田")));
    m_messages->answer(MsgAnswer::Yes);
    // False tells the caller to stay: Yes led to a save, the save was refused for the missing
    // code, and the row is kept.
    QVERIFY(!r.confirmLeave(false));
    QCOMPARE(m_messages->last(), QStringLiteral("コードが未入力です 。"));
    QCOMPARE(r.state(), EditState::Insert);
    QVERIFY(r.change(0, CodeRegister::KeyColumn, QStringLiteral("E1")));
    m_messages->answer(MsgAnswer::Yes);
    QVERIFY(r.confirmLeave(false));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Employee WHERE Code = 'E1'")), 1);

    // A lost server never asks.
    QVERIFY(r.change(0, CodeRegister::TextColumn, QStringLiteral("佐藤")));
    m_messages->clear();
    // True stands for the lost connection. Leaving is allowed at once although the name was
    // changed, as no save could succeed.
    QVERIFY(r.confirmLeave(true));
    QVERIFY(m_messages->texts().isEmpty());
}

void tst_CodeRegister::listReportPages_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<int>>("rows");       // rows of each table of the member, in page order
    QTest::addColumn<QList<int>>("onLastPage"); // rows of each column on the last page
    // A page takes 40 lines per column and the longest column decides the count: 81 rows give 40 +
    // 40 + 1, three pages; 3, 0 and 41 rows give two.
    QTest::addColumn<int>("pages");
    QTest::newRow("40 customer classes: one page") << QStringLiteral("TfmClsCustom") << QList<int>{40} << QList<int>{40} << 1;
    QTest::newRow("45 customer classes: five go on") << QStringLiteral("TfmClsCustom") << QList<int>{45} << QList<int>{5} << 2;
    QTest::newRow("81 supplier classes: three pages") << QStringLiteral("TfmClsSiire") << QList<int>{81} << QList<int>{1} << 3;
    QTest::newRow("food: the storage column alone goes on")
        << QStringLiteral("TfmClsFood") << QList<int>{3, 0, 41} << QList<int>{0, 0, 1} << 2;
    QTest::newRow("3 goods classes and 50 divisions")
        << QStringLiteral("TfmClsCost") << QList<int>{3, 50} << QList<int>{0, 10} << 2;
    QTest::newRow("goods divisions only") << QStringLiteral("TfmClsCost") << QList<int>{0, 1} << QList<int>{0, 1} << 1;
}

void tst_CodeRegister::listReportPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, window);
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, onLastPage);
    QFETCH(int, pages);
    TestDatabase t(engine, TestSchema::Current);
    const CodeMember &m = member(window);
    for (int i = 0; i < rows.size(); ++i) {
        const CodePage &def = m.pages[std::size_t(i)];
        // The column index is part of the prefix (K0, K1, K2), so a printed code shows which table
        // it came from: row 41 of table 2 is K241.
        insertCodes(t.db(), def.table, def.keyField, def.textField, rows[i], QStringLiteral("K%1").arg(i));
    }

    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintCodeList(t.db(), m, canvas, settings, QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, m.reportTitle);
    const int my = settings.MarginTopUnits();
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Every page has its head.
        QVERIFY(FindText(page, m.reportHeading));
        QVERIFY(FindText(page, Fmt(u"%30.30s", QStringLiteral("作成日：2024年6月3日"))));
        for (int i = 0; i < rows.size(); ++i) {
            // The codes of a column, in key order, from line 0 of the page.
            QStringList codes;
            QList<int> ys;
            for (const PageItem &item : page.items) {
                // Codes are drawn padded on the left, so the blanks go before the prefix is
                // compared.
                const QString text = item.text.trimmed();
                if (item.kind == PageItemKind::Text && text.startsWith(QStringLiteral("K%1").arg(i))) {
                    codes << text.left(4);
                    ys << item.from.y() - my;
                }
            }
            // Pages before the last hold up to 40 rows of what remains: with 81 rows, page 0 has
            // min(40, 81) and page 1 has min(40, 41), both 40. The last page comes from the data
            // row.
            const int expected = p + 1 == pages ? onLastPage[i] : std::min(40, rows[i] - 40 * p);
            QCOMPARE(codes.size(), expected);
            for (int n = 0; n < codes.size(); ++n) {
                // Items are taken in the order they were drawn, so this also proves key order and
                // that numbering runs on: page 1 starts with 40 + 0 + 1, K041.
                QCOMPARE(codes[n], QStringLiteral("K%1%2").arg(i).arg(40 * p + n + 1, 2, 10, QChar(u'0')));
                // Lines are 55 units apart and start again at 275 on each page; the fortieth is at
                // 275 + 55 * 39 = 2420.
                QCOMPARE(ys[n], 275 + 55 * n);
            }
        }
    }

    // Nothing to print, nothing drawn.
    for (const CodePage &def : m.pages)
        t->exec(QStringLiteral("DELETE FROM ") + def.table);
    TPrevX empty;
    QVERIFY(!PrintCodeList(t.db(), m, empty, settings));
    QCOMPARE(empty.PageCount(), 0);
}

void tst_CodeRegister::listReportLayout()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery q(t.db(), QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES (?, ?)"));
    q.bind(0, QStringLiteral("A1")).bind(1, QStringLiteral("喫茶店")).exec();
    q.bind(0, QStringLiteral("B-2")).bind(1, QStringLiteral("とても長い名前の得意先分類です")).exec();

    TPrevX canvas;
    PrintSettings settings;
    settings.PenRate = 2;
    QVERIFY(PrintCodeList(t.db(), member(QStringLiteral("TfmClsCustom")), canvas, settings, QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), 1);
    QCOMPARE(canvas.Orientation(), int(DMORIENT_PORTRAIT));
    const TPrevPage &page = canvas.Page(0);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    // Gives every text item at height y as its x and its text, with the margins taken off.
    // Comparing the whole list also proves that nothing else is printed on that line.
    const auto texts = [&](int y) {
        QStringList out;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.y() == y + my)
                out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
        return out;
    };
    QCOMPARE(texts(165), QStringList{QStringLiteral("1270 ") + Fmt(u"%30.30s", QStringLiteral("作成日：2024年6月3日"))});
    QCOMPARE(texts(220), QStringList{QStringLiteral("200 ") + Fmt(u"%-30s", QStringLiteral("得意先分類名"))});
    // The first blank only separates x from the text; the rest is padding, which right-aligns A1
    // and B-2 in the same width.
    QCOMPARE(texts(275), (QStringList{QStringLiteral("20       A1"), QStringLiteral("200 ") + Fmt(u"%-30s", QStringLiteral("喫茶店"))}));
    // A name longer than its width is printed whole.
    QCOMPARE(texts(330), (QStringList{QStringLiteral("20      B-2"), QStringLiteral("200 とても長い名前の得意先分類です")}));
    const QStringList items = DescribePage(page);
    // The two rules enclose the heading line at 220. In the pattern %2 stands twice, so both ends
    // have the same height and the line is level.
    for (int y : {210, 265})
        QVERIFY2(items.contains(QStringLiteral("line %1,%2-%3,%2 w6").arg(mx).arg(y + my).arg(1800 + mx)), qPrintable(QString::number(y)));
    const PageItem *title = FindText(page, QStringLiteral("得意先分類"));
    QVERIFY(title);
    QVERIFY(title->font.Bold);
    QCOMPARE(title->font.Size, 20.0);
}

void tst_CodeRegister::payMethodList()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Gives every method a name made from its own number, such as X403, so that each name can be
    // found on the page without doubt.
    t->exec(QStringLiteral("UPDATE HowToTo SET HowtoName = 'X' || CAST(HowtoNo AS VARCHAR(6))"));
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintCodeList(t.db(), member(QStringLiteral("TfmClsHowto")), canvas, settings, QDate(2024, 6, 3)));
    // All 75 on one landscape page, each code on the line of its number in its class's column.
    QCOMPARE(canvas.PageCount(), 1);
    QCOMPARE(canvas.Orientation(), int(DMORIENT_LANDSCAPE));
    const TPrevPage &page = canvas.Page(0);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    QVERIFY(FindText(page, Fmt(u"%-24s", QStringLiteral("手数料"))));
    const PageItem *date = FindText(page, Fmt(u"%30.30s", QStringLiteral("作成日：2024年6月3日")));
    QVERIFY(date);
    QCOMPARE(date->from, QPoint(2150 + mx, 165 + my));
    // The columns are not evenly spaced: the step from the second to the third is 730, the others
    // are 510.
    const int codeX[5] = {0, 510, 1240, 1750, 2260};
    int found = 0;
    for (int cls = 1; cls <= 5; ++cls) {
        for (int n = 1; n <= 15; ++n) {
            const int no = cls * 100 + n;
            const PageItem *code = FindText(page, Fmt(u"%4s", QString::number(no)));
            const PageItem *name = FindText(page, Fmt(u"%-24s", QStringLiteral("X%1").arg(no)));
            QVERIFY2(code && name, qPrintable(QString::number(no)));
            // Code 403 has cls 4 and n 3, so it belongs at x 1750 and y 275 + 55 * 2 = 385, with
            // its name 100 further right.
            QCOMPARE(code->from, QPoint(codeX[cls - 1] + mx, 275 + 55 * (n - 1) + my));
            QCOMPARE(name->from, QPoint(codeX[cls - 1] + 100 + mx, 275 + 55 * (n - 1) + my));
            ++found;
        }
    }
    QCOMPARE(found, 75);
}

// The test class is declared in a .cpp file, so the moc output must be included here for its
// meta-object code to be built.
QTEST_MAIN(tst_CodeRegister)
#include "tst_coderegister.moc"
