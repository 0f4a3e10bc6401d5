// The line grid of a cost sheet as data: which cells the user may type into (kind x column x
// remark setting), where Enter goes for each movement setting, and a grid row read back as a line.
#include "costing/CostGridRules.h"

#include <QTest>

// Checks the rules of the cost-sheet grid as plain function calls, without a grid widget. Qt Test
// runs each slot once for every row of the _data slot with the same name, and the QFETCH names and
// types must match the columns added there. The slots share no state, so each builds its own input
// and can run alone. Columns and settings are written as bare numbers in the tables, so
// renumbering the grid columns means changing these tables too.
class tst_CostGridRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editable_data();
    void editable();
    void enterMoves_data();
    void enterMoves();
    void rowRoundTrip_data();
    void rowRoundTrip();
};

// Columns 4 and 6 depend on hasKind in these rows, while column 9 also needs bikou 0. The
// read-only columns are tried with a kind present and bikou 0, the combination that opens column
// 9, so the refusal comes from the column itself.
void tst_CostGridRules::editable_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("hasKind");
    QTest::addColumn<int>("bikou");
    QTest::addColumn<bool>("editable");
    QTest::newRow("quantity on a line") << 4 << true << 0 << true;
    QTest::newRow("quantity on an empty row") << 4 << false << 0 << false;
    QTest::newRow("unit cost on a line") << 6 << true << 1 << true;
    QTest::newRow("unit cost on an empty row") << 6 << false << 1 << false;
    QTest::newRow("own remark on a line") << 9 << true << 0 << true;
    QTest::newRow("own remark on an empty row") << 9 << false << 0 << false;
    QTest::newRow("food contents shown") << 9 << true << 1 << false;
    QTest::newRow("supplier shown") << 9 << true << 2 << false;
    QTest::newRow("memo shown") << 9 << true << 3 << false;
    QTest::newRow("kind") << 1 << true << 0 << false;
    QTest::newRow("code") << 2 << true << 0 << false;
    QTest::newRow("name (picker only)") << 3 << true << 0 << false;
    QTest::newRow("unit") << 5 << true << 0 << false;
    QTest::newRow("yield") << 7 << true << 0 << false;
    QTest::newRow("amount") << 8 << true << 0 << false;
    QTest::newRow("hidden note") << 10 << true << 0 << false;
}

void tst_CostGridRules::editable()
{
    QFETCH(int, col);
    QFETCH(bool, hasKind);
    QFETCH(int, bikou);
    QFETCH(bool, editable);
    QCOMPARE(CostCellEditable(col, hasKind, bikou), editable);
}

void tst_CostGridRules::enterMoves_data()
{
    QTest::addColumn<int>("movement");
    QTest::addColumn<int>("bikou");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow"); // -1: stays
    QTest::addColumn<int>("toCol");
    QTest::newRow("0 never moves") << 0 << 0 << 3 << 4 << -1 << -1;
    QTest::newRow("1: kind to name") << 1 << 0 << 3 << 1 << 3 << 3;
    QTest::newRow("1: name to quantity") << 1 << 0 << 3 << 3 << 3 << 4;
    QTest::newRow("1: quantity to next name") << 1 << 0 << 3 << 4 << 4 << 3;
    QTest::newRow("1: remark to next name") << 1 << 0 << 3 << 9 << 4 << 3;
    // From row 3 the same move lands on row 4, column 3; here there is no row 100 to land on. The
    // 99 is fixed while enterMoves() takes its row count from MaxLineRow, so a change to that
    // constant must be carried over here.
    QTest::newRow("1: not past the last row") << 1 << 0 << 99 << 4 << -1 << -1;
    QTest::newRow("2, shown remark: quantity to cost") << 2 << 1 << 3 << 4 << 3 << 6;
    QTest::newRow("2, shown remark: unit to cost") << 2 << 1 << 3 << 5 << 3 << 6;
    QTest::newRow("2, shown remark: cost to next name") << 2 << 1 << 3 << 6 << 4 << 3;
    // Cost goes to column 9 only when bikou is 0; with bikou 1 the same start cell skips it and
    // goes to column 3 of the next row.
    QTest::newRow("2, own remark: cost to remark") << 2 << 0 << 3 << 6 << 3 << 9;
    QTest::newRow("2, own remark: amount to remark") << 2 << 0 << 3 << 8 << 3 << 9;
    QTest::newRow("2, own remark: remark to next name") << 2 << 0 << 3 << 9 << 4 << 3;
}

void tst_CostGridRules::enterMoves()
{
    QFETCH(int, movement);
    QFETCH(int, bikou);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    // The last argument is a count of rows, hence the + 1 on the highest row index. An empty
    // result means that Enter stays put.
    const std::optional<GridCell> to = ResolveEnterMove(CostEnterMoves(movement, bikou), row, col, MaxLineRow + 1);
    if (toRow < 0) {
        QVERIFY(!to);
    } else {
        // QVERIFY leaves the function on failure, so the dereferences below never meet an empty
        // optional.
        QVERIFY(to);
        QCOMPARE(to->row, toRow);
        QCOMPARE(to->col, toCol);
    }
}

void tst_CostGridRules::rowRoundTrip_data()
{
    QTest::addColumn<int>("bikou");
    QTest::addColumn<QString>("remarkShown");
    QTest::newRow("own note shown and edited") << 0 << QStringLiteral("下味");
    // The expected texts must equal the Note and supplier set in rowRoundTrip(): bikou 0 shows the
    // first, bikou 2 the second.
    QTest::newRow("supplier shown, note kept apart") << 2 << QStringLiteral("丸山青果");
}

void tst_CostGridRules::rowRoundTrip()
{
    QFETCH(int, bikou);
    QFETCH(QString, remarkShown);
    CostLine line;
    line.ItemNo = 5;
    line.clsid = 1;
    line.FoodsID = 42;
    line.NumberStr = QStringLiteral("1/3");
    line.Unit = QStringLiteral("g");
    line.Price = Currency::fromRaw(12345);
    line.Yield = 85.5;
    // A third of the price, to agree with the quantity 1/3: 12345 / 3 = 4115.
    line.SubTotal = Currency::fromRaw(4115);
    line.Note = QStringLiteral("下味");
    line.Ingr3 = Currency::fromRaw(7);
    LineItemInfo item;
    item.code = QStringLiteral("F-42");
    item.name = QStringLiteral("玉ねぎ");
    item.supplier = QStringLiteral("丸山青果");
    const QStringList cells = CostRowTexts(line, item, 1, bikou);
    // Checked first, since a failure returns before the indexing below.
    QCOMPARE(cells.size(), CostCell::Count);
    QCOMPARE(cells[CostCell::Code], QStringLiteral("F-42"));
    QCOMPARE(cells[CostCell::Remark], remarkShown);
    QCOMPARE(cells[CostCell::Item], QStringLiteral("42"));
    // The 5 repeats line.ItemNo, which is handed in beside the cells. With bikou 2 the remark cell
    // holds the supplier, so it cannot supply the note.
    QCOMPARE(CostLineOfRow(cells, 5, bikou), line);
    // A row without an item key is no line, whatever else it holds.
    QStringList noKey = cells;
    noKey[CostCell::Item].clear();
    QCOMPARE(CostLineOfRow(noKey, 5, bikou).FoodsID, 0);
}

// Starts a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_CostGridRules)
#include "tst_costgridrules.moc"
