// The entry grid: what a user types reaches the cell only through the column's rules, a change is
// reported once with the text it replaced, and Enter moves by the rules of the setting.
#include "NestedMessages.h"

#include "common/Messages.h"
#include "widgets/GridFormat.h"
#include "widgets/ui/GridHelpers.h"
#include "widgets/ui/StringGrid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The values index the columns that lineColumns() returns, so both lists must keep the same order.
// Some tests use bare numbers instead of these names: in enterMoves_data, 1 is the code, 5 the
// quantity, 6 the kind and 9 the pick column. A column put in the middle shifts those too.
enum Col { ColNo, ColCode, ColName, ColMark, ColNote, ColQty, ColKind, ColDate, ColPortions, ColPick, ColPrice, ColCount };

// A slip line grid in miniature: every editor kind once.
std::vector<GridColumn> lineColumns()
{
    // The tests below rely on these figures and titles: a code holds 6 characters, a name and a
    // note 8 bytes, and the refusal messages quote titles such as 数量 and 単価. Changing one here
    // means changing the data rows that expect it.
    return {
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("コード"), 60).text(6, KeyFilters::Digits).noInputMethod(),
        GridColumn(QStringLiteral("名称"), 120).text(8),
        GridColumn(QStringLiteral("※"), 30).check(),
        GridColumn(QStringLiteral("摘要"), 80).list({QStringLiteral("持ち帰り"), QStringLiteral("大盛")}, 8),
        GridColumn(QStringLiteral("数量"), 50).text(0, KeyFilters::Decimal).masked(QStringLiteral("###.###")).right(),
        GridColumn(QStringLiteral("区分"), 60).dropDown({QStringLiteral("課税"), QStringLiteral("軽８％"), QStringLiteral("非課税")}),
        GridColumn(QStringLiteral("期日"), 90).date(),
        GridColumn(QStringLiteral("人数"), 40).spin(0, 99),
        GridColumn(QStringLiteral("材料"), 100).ellipsis(),
        GridColumn(QStringLiteral("単価"), 70).text(0, KeyFilters::Decimal).numeric(NumberKind::Money).right(),
    };
}

// A shown window with one grid, built anew for each test that needs real focus and painted cells.
// The grid is a child of `top` and is deleted with it. Six rows mean the title row 0 and the input
// rows 1 to 5. Cell movement 0 keeps Enter from moving the cursor, so a test that wants moves must
// set another value.
struct Window {
    QWidget top;
    StringGrid *grid;
    Window()
    {
        grid = new StringGrid(&top);
        grid->setColumns(lineColumns());
        grid->setRowCount(6);
        grid->setCellMovement(0);
        top.resize(800, 300);
        grid->resize(780, 280);
        top.show();
        // The window must be shown and active before the grid takes the focus, because a widget in
        // an inactive window does not get the keyboard focus.
        QApplication::setActiveWindow(&top);
        grid->setFocus();
    }
};

// Finds the widget inside the open editor that takes the keys, since an editor may be a container.
// An editable list gives its line edit, a plain drop-down gives itself, another editor gives its
// focus proxy if it has one. The result is null when no editor is open, so callers check it before
// typing.
QWidget *editorInput(StringGrid *grid)
{
    QWidget *e = grid->openEditor();
    if (!e)
        return nullptr;
    if (auto *c = qobject_cast<QComboBox *>(e))
        return c->isEditable() ? static_cast<QWidget *>(c->lineEdit()) : c;
    if (QWidget *proxy = e->focusProxy())
        return proxy;
    return e;
}

// Types text key by key, as a keyboard (or an input method) delivers it.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes out as its own press and release with Key_unknown and only the text set.
    // The editor's filter and length rules therefore judge one character at a time, and Japanese
    // text needs no key code.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Presses Enter in the open editor and waits until the grid has none. It suits only texts the
// column takes: a refused text keeps the editor open and the wait runs into its timeout. A failed
// check here leaves only this helper, so the calling test still runs on to its own comparisons.
void finishWithEnter(StringGrid *grid)
{
    QWidget *input = editorInput(grid);
    QVERIFY(input);
    QTest::keyClick(input, Qt::Key_Return);
    // Closing may need a turn of the event loop, so this check is retried instead of being made
    // once.
    QTRY_VERIFY(!grid->openEditor());
    QCoreApplication::processEvents(); // what the view does once an editor is closed
}

} // namespace

// Qt Test runs the private slots, and a slot with a `_data` partner runs once for each row that
// partner adds. There is no init or cleanup: each test builds its own grid. What outlives a test
// is program-wide, such as the cell movement source, the tooltip and the clipboard, so a test that
// sets the source or reads the tooltip clears it again.
class tst_StringGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masks_data();
    void masks();
    void editorsCommitTypedText_data();
    void editorsCommitTypedText();
    void malformedNumbersAreRefused_data();
    void malformedNumbersAreRefused();
    void keyTypedRightAfterClickingTheCurrentCell_data();
    void keyTypedRightAfterClickingTheCurrentCell();
    void listAndCalendarPicks();
    void typingIsLimitedByBytesAndKeys_data();
    void typingIsLimitedByBytesAndKeys();
    void keyFilteredCellsKeepOrRefuseWhole_data();
    void keyFilteredCellsKeepOrRefuseWhole();
    void everyWayOutTakesOrKeeps_data();
    void everyWayOutTakesOrKeeps();
    void escapeDropsARefusedText();
    void reshapingTheGridEndsAnEditor();
    void unchangedTextReportsNoEdit();
    void enterMoves_data();
    void enterMoves();
    void enterWithOpenEditorOnlyCommits();
    void checkBoxToggles();
    void readOnlyAndPredicateOpenNoEditor();
    void ellipsisButton();
    void rowOperations();
    void draggedRowMovesItsCells();
    void gridHelpers();
    void fixedRowsAndColumnsAreNeverCurrent();
    void fixedCellsShowTheirOwnText_data();
    void fixedCellsShowTheirOwnText();
};

// Each row is a stored text, the column's number picture and what must be drawn. Only the drawn
// text changes, the stored one does not pass through here.
void tst_StringGrid::masks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("shown");
    // What a cell shows of its text: numbers through the column's picture, anything else as it is.
    QTest::newRow("amount") << "1234567" << "#,###" << "1,234,567";
    // The picture has only # places, so a zero leaves nothing to draw.
    QTest::newRow("zero amount is blank") << "0" << "#,###" << "";
    QTest::newRow("money text rounds") << "1234.5" << "#,###" << "1,235";
    QTest::newRow("negative") << "-1500" << "#,##0" << "-1,500";
    QTest::newRow("quantity") << "2.5" << "###.###" << "2.5";
    // The last decimal is rounded, not dropped: 1.23456 at three decimals gives 1.235, where
    // cutting would give 1.234.
    QTest::newRow("quantity cut") << "1.23456" << "###.###" << "1.235";
    // A text that is no number goes past the picture untouched, which lets a cell hold a dash line
    // or a word in a masked column.
    QTest::newRow("not a number") << "---" << "#,###" << "---";
    QTest::newRow("empty") << "" << "#,###" << "";
    QTest::newRow("no mask") << "1234.5" << "" << "1234.5";
}

void tst_StringGrid::masks()
{
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QFETCH(QString, shown);
    QCOMPARE(FormatCellText(text, mask), shown);
}

// Each row gives the column, the text held before, the text typed and the text expected in the
// cell afterwards.
void tst_StringGrid::editorsCommitTypedText_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    // Typing on a cell opens its editor with the typed key and replaces the old text.
    QTest::newRow("text") << int(ColName) << "旧" << "新しい" << "新しい";
    QTest::newRow("digits") << int(ColCode) << "7" << "1234" << "1234";
    QTest::newRow("list typed freely") << int(ColNote) << "" << "辛口" << "辛口";
    QTest::newRow("decimal") << int(ColQty) << "1" << "-2.5" << "-2.5";
    // The date is stored in its padded form, whatever way it was typed: 2024/2/9 becomes
    // 2024/02/09.
    QTest::newRow("date typed") << int(ColDate) << "" << "2024/2/9" << "2024/02/09";
    // An emptied date is a valid entry and clears the cell; it is not refused as a wrong date.
    QTest::newRow("date cleared") << int(ColDate) << "2024/02/09" << "" << "";
    QTest::newRow("spin") << int(ColPortions) << "3" << "42" << "42";
    // Zero is a value of its own here: the cell must hold "0" and not become empty.
    QTest::newRow("spin to zero") << int(ColPortions) << "3" << "0" << "0";
    QTest::newRow("ellipsis text") << int(ColPick) << "" << "ABC" << "ABC";
}

// Runs one edit from opening to commit and checks the three signals around it: editorOpened with
// the cell's row and column, cellCommitted once, and cellEdited with the row, the column and the
// text that was replaced.
void tst_StringGrid::editorsCommitTypedText()
{
    QFETCH(int, col);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(2, col, before);
    QSignalSpy opened(g, &StringGrid::editorOpened);
    QSignalSpy edited(g, &StringGrid::cellEdited);
    QSignalSpy committed(g, &StringGrid::cellCommitted);
    g->setCurrentCell(2, col);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toInt(), 2);
    QCOMPARE(opened.at(0).at(1).toInt(), col);
    QWidget *input = editorInput(g);
    QVERIFY(input);
    // A spin box and a line edit share no base class with selectAll(), so each is asked by its own
    // type.
    if (auto *s = qobject_cast<QSpinBox *>(input))
        s->selectAll();
    else if (auto *e = qobject_cast<QLineEdit *>(input))
        e->selectAll();
    // The old text is deleted before typing, not just typed over. The "date cleared" row types
    // nothing, and without this key its old date would still be there.
    QTest::keyClick(input, Qt::Key_Delete);
    typeText(input, typed);
    finishWithEnter(g);
    QCOMPARE(g->cellText(2, col), after);
    // cellCommitted and cellEdited are counted apart: the first tells that an editor was finished,
    // the second that the text is now another one.
    QCOMPARE(committed.count(), 1);
    if (after == before) {
        QCOMPARE(edited.count(), 0);
    } else {
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(0).toInt(), 2);
        QCOMPARE(edited.at(0).at(1).toInt(), col);
        QCOMPARE(edited.at(0).at(2).toString(), before);
    }
    // Enter that closed the editor did not move the cursor.
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(g->currentColumn(), col);
}

// These texts consist only of characters the decimal filter allows, so they can be stopped only
// when the whole text is read at commit. The title must be the one lineColumns() gives the column,
// because the message quotes it.
void tst_StringGrid::malformedNumbersAreRefused_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    // Texts the key filter of decimals lets through but no number is.
    QTest::newRow("two points") << int(ColQty) << "1.2.3" << "数量";
    QTest::newRow("sign behind") << int(ColQty) << "5-" << "数量";
    QTest::newRow("sign alone") << int(ColQty) << "-" << "数量";
    QTest::newRow("point as grouping") << int(ColQty) << "1.000.5" << "数量";
    QTest::newRow("money: two points") << int(ColPrice) << "1.2.3" << "単価";
    // Sixteen digits: more than money holds.
    QTest::newRow("money beyond its range") << int(ColPrice) << "1234567890123456" << "単価";
    QTest::newRow("money: sign behind") << int(ColPrice) << "5-" << "単価";
}

// Refuses a malformed number on Enter, then corrects it in the same editor. The `line` pointer may
// be used after the refusal only because the editor is expected to stay open.
void tst_StringGrid::malformedNumbersAreRefused()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    // Declared before the window, so it is destroyed after it and still collects whatever the
    // window says while it closes.
    ScriptedMessages messages;
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(3, col, QStringLiteral("7"));
    QSignalSpy edited(g, &StringGrid::cellEdited);
    QVERIFY(g->editCell(3, col));
    auto *line = qobject_cast<QLineEdit *>(editorInput(g));
    QVERIFY(line);
    line->selectAll();
    typeText(line, typed);
    QCOMPARE(line->text(), typed); // the keys themselves pass the filter
    QTest::keyClick(line, Qt::Key_Return);
    // The cell keeps what it held; nothing is reported; the message names the cell; the editor
    // stays open with the text.
    QTRY_COMPARE(messages.texts(), QStringList{QStringLiteral("3行目の「%1」に無効な数値が入力されました。").arg(title)});
    // The 7 set at the start must survive, which shows that nothing of the refused text was
    // written, not even the part before the fault.
    QCOMPARE(g->cellText(3, col), QStringLiteral("7"));
    QCOMPARE(edited.count(), 0);
    QCOMPARE(g->openEditor() != nullptr, true);
    QCOMPARE(line->text(), typed);
    // A number the column holds goes in.
    line->selectAll();
    typeText(line, QStringLiteral("-12.5"));
    finishWithEnter(g);
    QCOMPARE(g->cellText(3, col), QStringLiteral("-12.5"));
    QCOMPARE(edited.count(), 1);
    // Still the one message of the refusal: the corrected number goes in without a word.
    QCOMPARE(messages.texts().size(), 1);
}

// One column each for a filtered text, a free text and an editor with a button, since the first
// key has to reach the input inside each kind.
void tst_StringGrid::keyTypedRightAfterClickingTheCurrentCell_data()
{
    QTest::addColumn<int>("col");
    QTest::newRow("number") << int(ColQty);
    QTest::newRow("text") << int(ColName);
    QTest::newRow("ellipsis") << int(ColPick);
}

void tst_StringGrid::keyTypedRightAfterClickingTheCurrentCell()
{
    QFETCH(int, col);
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(2, col, QStringLiteral("7"));
    // The cell is made current first, so the click below does not change the current cell and
    // takes the path of a click on a cell already chosen.
    g->setCurrentCell(2, col);
    QSignalSpy edited(g, &StringGrid::cellEdited);
    // A click on the cell that is already current, and at once a key: no editor is open yet when
    // the key comes, and the key opens it and lands in it.
    const QPoint centre = g->visualRect(g->model()->index(2, col)).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QVERIFY(!g->openEditor());
    QTest::keyClick(g, Qt::Key_3);
    QVERIFY(g->openEditor());
    QCOMPARE(g->editCol(), col);
    finishWithEnter(g);
    // The first key replaces the held text instead of being added to it: 7 becomes 3, not 73.
    QCOMPARE(g->cellText(2, col), QStringLiteral("3"));
    QCOMPARE(edited.count(), 1);
    // A click alone opens the editor once no double click can follow.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY(g->openEditor());
    QCOMPARE(g->editRow(), 2);
    QCOMPARE(g->editCol(), col);
}

// A pick from a list or the calendar writes the cell at once and emits itemPicked, while
// cellEdited waits until the editor is committed. The same order is checked for the drop-down, a
// refilled list and the calendar.
void tst_StringGrid::listAndCalendarPicks()
{
    Window w;
    StringGrid *g = w.grid;
    QSignalSpy picked(g, &StringGrid::itemPicked);
    QSignalSpy edited(g, &StringGrid::cellEdited);

    g->setCellText(1, ColKind, QStringLiteral("課税"));
    g->setCurrentCell(1, ColKind);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    auto *combo = qobject_cast<QComboBox *>(g->openEditor());
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->currentText(), QStringLiteral("課税"));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // The test therefore emits it by hand on the next line to stand for the pick.
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    // The pick is in the cell at once, before the editor closes.
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(2).toInt(), 1);
    QCOMPARE(g->cellText(1, ColKind), QStringLiteral("軽８％"));
    QVERIFY(g->commitEditor());
    // The pick and the commit together count as one edit, and the replaced text is the one from
    // before the pick, 課税, not the text the pick already put into the cell.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(2).toString(), QStringLiteral("課税"));

    // A column's list can be refilled while the grid lives.
    g->setColumnItems(ColNote, {QStringLiteral("甘口"), QStringLiteral("辛口")});
    g->setCurrentCell(2, ColNote);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    combo = qobject_cast<QComboBox *>(g->openEditor());
    QVERIFY(combo);
    // The old list also had two entries, so this count alone proves little; the text 辛口 compared
    // below shows that the new list is in use.
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    QCOMPARE(g->cellText(2, ColNote), QStringLiteral("辛口"));
    QVERIFY(g->commitEditor());

    g->setCurrentCell(3, ColDate);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    QWidget *dateEditor = g->openEditor();
    QVERIFY(dateEditor);
    auto *drop = dateEditor->findChild<QToolButton *>();
    QVERIFY(drop);
    drop->click();
    // The calendar is looked up only after the drop button has been clicked. Its clicked signal is
    // then emitted by hand, so the test does not depend on where a day is drawn.
    auto *calendar = dateEditor->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    Q_EMIT calendar->clicked(QDate(2025, 3, 31));
    QCOMPARE(g->cellText(3, ColDate), QStringLiteral("2025/03/31"));
    // A date has no place in a list, so the index reported with the pick is -1; a list pick
    // reports its real index, 1 above.
    QCOMPARE(picked.last().at(2).toInt(), -1);
    QVERIFY(g->commitEditor());
    QCOMPARE(edited.last().at(1).toInt(), int(ColDate));
}

// The limit counts bytes, not characters. Each row gives the typed text and the part of it that
// must remain in a cell limited to 8.
void tst_StringGrid::typingIsLimitedByBytesAndKeys_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("ascii over 8 bytes") << int(ColName) << "ABCDEFGHIJ" << "ABCDEFGH";
    // Each of these characters takes two bytes, so four of them fill the 8 and the fifth is
    // dropped.
    QTest::newRow("double-byte over 8 bytes") << int(ColName) << "あいうえお" << "あいうえ";
    // One byte for the A and six for three kana make 7. The next kana would need bytes 8 and 9, so
    // it is left out whole and the last byte stays unused.
    QTest::newRow("mixed widths") << int(ColName) << "Aあいうえ" << "Aあいう";
    QTest::newRow("half-width kana is one byte") << int(ColName) << "ｱｲｳｴｵｶｷｸｹ" << "ｱｲｳｴｵｶｷｸ";
    QTest::newRow("list limit") << int(ColNote) << "持ち帰りです" << "持ち帰り";
}

// A free text is shortened while it is typed, without a refusal: the character that does not fit
// never gets into the editor, and Enter then takes what is there.
void tst_StringGrid::typingIsLimitedByBytesAndKeys()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Window w;
    StringGrid *g = w.grid;
    g->setCurrentCell(1, col);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    QWidget *input = editorInput(g);
    QVERIFY(input);
    typeText(input, typed);
    finishWithEnter(g);
    QCOMPARE(g->cellText(1, col), kept);
}

// The expected reasons are built with CharacterRefusalText and LengthRefusalText, so these rows
// check which reason is given for which character and not the wording itself. An empty reason
// means the text is taken.
void tst_StringGrid::keyFilteredCellsKeepOrRefuseWhole_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("reason"); // empty: taken exactly
    const auto digit = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Digits); };
    const auto decimal = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Decimal); };
    QTest::newRow("code: a point") << int(ColCode) << "12.5" << false << digit(".");
    // Both the letter and the minus are refused characters, but the reason names only the first
    // one met, the "a".
    QTest::newRow("code: a letter and a minus") << int(ColCode) << "12a-3" << false << digit("a");
    QTest::newRow("code: a minus") << int(ColCode) << "-12" << false << digit("-");
    // Full-width digits are not turned into plain ones; they are refused like a letter, and the
    // first of them is named.
    QTest::newRow("code: full-width digits") << int(ColCode) << "１２" << false << digit("１");
    QTest::newRow("code: 7 digits typed") << int(ColCode) << "1234567" << false << LengthRefusalText(6);
    // A pasted text arrives in one piece and not key by key. It must still be kept whole and
    // refused, not cut to its first six digits.
    QTest::newRow("code: 7 digits pasted") << int(ColCode) << "1234567" << true << LengthRefusalText(6);
    QTest::newRow("code: 6 digits pasted") << int(ColCode) << "123456" << true << "";
    QTest::newRow("quantity: a comma as the point") << int(ColQty) << "1,5" << false << decimal(",");
    QTest::newRow("quantity: a comma pasted") << int(ColQty) << "1,500" << true << decimal(",");
    QTest::newRow("quantity: full-width") << int(ColQty) << "１．５" << false << decimal("１");
    QTest::newRow("quantity") << int(ColQty) << "-12.5" << false << "";
    QTest::newRow("price: a comma") << int(ColPrice) << "1,234" << false << decimal(",");
    QTest::newRow("price: a yen sign") << int(ColPrice) << "¥98" << true << decimal("¥");
    QTest::newRow("price 98.5") << int(ColPrice) << "98.5" << false << "";
}

// A cell of a number or a code keeps what was typed or pasted whole in its editor, with the reason
// at the cell: Enter, Tab or the window's commit say it and leave the editor open with the text to
// correct it; the cell keeps its text, reporting nothing. Never part of it (1,5 as 15, 1234567 as
// 123456). What the column holds is taken exactly.
void tst_StringGrid::keyFilteredCellsKeepOrRefuseWhole()
{
    QFETCH(int, col);
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, reason);
    ScriptedMessages messages;
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(1, col, QStringLiteral("7"));
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setCurrentCell(1, col);
    QVERIFY(g->editCell(1, col));
    auto *line = qobject_cast<QLineEdit *>(editorInput(g));
    QVERIFY(line);
    line->selectAll();
    if (pasted) {
        // The clipboard is shared by the whole program, so the text is set right before paste()
        // reads it.
        QApplication::clipboard()->setText(input);
        line->paste();
    } else {
        typeText(line, input);
    }
    // Checked for taken and refused texts alike: these editors never drop a character, so the user
    // sees what was entered.
    QCOMPARE(line->text(), input);
    if (reason.isEmpty()) {
        finishWithEnter(g);
        QCOMPARE(g->cellText(1, col), input);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(messages.texts(), QStringList());
        return;
    }
    // The reason is already shown as a tooltip while the text is being entered, before anything
    // tries to commit it.
    QCOMPARE(QToolTip::text(), reason);
    const QString message = TypedRefusalMessage(g->columnSpec(col).title, input, reason, 1);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE(messages.texts(), QStringList{message});
    QCOMPARE(g->openEditor() != nullptr, true);
    QCOMPARE(line->text(), input);
    QTest::keyClick(line, Qt::Key_Tab);
    // Each try to leave says the message again: one after Enter, two after Tab, three after
    // commitEditor(). The editor and its text stay the same in between.
    QTRY_COMPARE(messages.texts(), (QStringList{message, message}));
    QCOMPARE(line->text(), input);
    // commitEditor() answers false when the text is refused. Callers such as a save action rely on
    // that result to stop.
    QVERIFY(!g->commitEditor());
    QCOMPARE(messages.texts(), (QStringList{message, message, message}));
    QVERIFY(g->openEditor());
    QCOMPARE(line->text(), input);
    QCOMPARE(g->cellText(1, col), QStringLiteral("7"));
    QCOMPARE(edited.count(), 0);
    // QToolTip::text() is program-wide; a reason left standing here could be read by the next data
    // row as its own.
    QToolTip::hideText();
}

namespace {

// The kinds of column, each once.
enum WayCol { WNo, WWhole, WQty, WPrice, WDate, WCode, WName, WCount };

// The order must match WayCol. The quantity sets its limit of three decimals itself; the price
// sets none and is still held to four, as the "one decimal too many" row expects, because its
// number kind is money. The titles are quoted in the expected messages.
std::vector<GridColumn> wayColumns()
{
    return {
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("人数"), 60).text(0, KeyFilters::Integer).right(),
        GridColumn(QStringLiteral("数量"), 60).text(0, KeyFilters::Decimal).maxDecimals(3).right(),
        GridColumn(QStringLiteral("単価"), 70).text(0, KeyFilters::Decimal).numeric(NumberKind::Money).right(),
        GridColumn(QStringLiteral("期日"), 90).date(),
        GridColumn(QStringLiteral("コード"), 60).text(6, KeyFilters::Digits).noInputMethod(),
        GridColumn(QStringLiteral("名称"), 120).text(8),
    };
}

// A window as the slip windows have it: a toolbar whose 保存 (also Ctrl+S) finishes the grid's
// editing first and goes on only when its text is taken, a box beside the grid, and another window.
struct EditingWindow {
    QWidget top;
    QWidget elsewhere;
    StringGrid *grid;
    QLineEdit *box;
    QToolBar *toolbar;
    QAction *save;
    // Counts the saves that really went on. It stays 0 when the grid refuses its text, even though
    // the action was triggered.
    int saved = 0;
    EditingWindow()
    {
        auto *layout = new QVBoxLayout(&top);
        toolbar = new QToolBar(&top);
        save = toolbar->addAction(QStringLiteral("保存"));
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        save->setShortcutContext(Qt::WindowShortcut);
        // The action is also added to the window itself, so its Ctrl+S belongs to the window and
        // not only to the toolbar that shows the button.
        top.addAction(save);
        // The pattern under test: ask the grid to finish first and work on only if it says yes.
        // The button and the shortcut both end here, so one counter serves for both.
        QObject::connect(save, &QAction::triggered, &top, [this] {
            if (grid->commitEditor())
                ++saved;
        });
        layout->addWidget(toolbar);
        box = new QLineEdit(&top);
        layout->addWidget(box);
        grid = new StringGrid(&top);
        grid->setColumns(wayColumns());
        grid->setRowCount(6);
        grid->setCellMovement(0);
        layout->addWidget(grid, 1);
        top.resize(700, 320);
        top.show();
        // A second top-level window, shown before `top` is made active so that it does not keep
        // the activation at the start of the test.
        elsewhere.resize(100, 100);
        elsewhere.show();
        QApplication::setActiveWindow(&top);
        grid->setFocus();
    }
};

// The value travels through the data table as an int and is cast back in the switch of the test. A
// new way needs an entry in the `ways` list and a case there.
enum class Way { Enter, Tab, ShiftTab, Down, ClickCell, ClickBox, Toolbar, Shortcut, WindowSwitch, Commit };

} // namespace

// Builds the rows as a product: 23 texts times 10 ways out give 230 rows. The row name joins both
// parts, so a failure tells which text and which way it was.
void tst_StringGrid::everyWayOutTakesOrKeeps_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");   // what the cell holds after; empty: refused
    QTest::addColumn<QString>("message"); // the refusal
    // The 2 is the row the test edits. If the test moves to another row, this number, the ones in
    // the InvalidNumberMessage calls and the one written into `badDate` must follow.
    const auto refusal = [](const char *title, const QString &typed, const QString &why) {
        return TypedRefusalMessage(QString::fromUtf8(title), typed, why, 2);
    };
    const auto integer = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Integer); };
    const auto decimal = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Decimal); };
    const auto digit = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::Digits); };
    const QString badDate = QStringLiteral("2行目の「期日」に入力された %1 は正しい日付ではありません。正しい日付を入力してください。");
    struct Text {
        int col;
        const char *name;
        QString typed, taken, message;
    };
    // An empty `taken` marks a refusal, so this table cannot hold a case where an empty text is
    // accepted. A character or decimals fault gives a refusal with its reason, while a text of
    // allowed characters that is no number, or is out of range, gives the invalid number message.
    const std::vector<Text> texts{
        {WWhole, "whole number", "-42", "-42", ""},
        {WWhole, "whole number: a comma", "1,5", "", refusal("人数", "1,5", integer(","))},
        {WWhole, "whole number: a decimal", "4.5", "", refusal("人数", "4.5", integer("."))},
        {WWhole, "whole number: full-width", "１２", "", refusal("人数", "１２", integer("１"))},
        {WQty, "decimals", "2.125", "2.125", ""},
        {WQty, "decimals: a comma", "1,5", "", refusal("数量", "1,5", decimal(","))},
        {WQty, "decimals: one too many", "2.1255", "", refusal("数量", "2.1255", DecimalsRefusalText(3))},
        {WQty, "decimals: full-width", "１．５", "", refusal("数量", "１．５", decimal("１"))},
        {WQty, "decimals: no number", "1.2.3", "", InvalidNumberMessage(QStringLiteral("数量"), 2)},
        {WPrice, "money", "98.5", "98.5", ""},
        {WPrice, "money: one decimal too many", "0.12345", "", refusal("単価", "0.12345", DecimalsRefusalText(4))},
        {WPrice, "money: a comma", "1,234", "", refusal("単価", "1,234", decimal(","))},
        {WPrice, "money: beyond its range", "1234567890123456", "", InvalidNumberMessage(QStringLiteral("単価"), 2)},
        {WDate, "date", "2026/2/28", "2026/02/28", ""},
        {WDate, "date: impossible", "2026/02/30", "", badDate.arg(QStringLiteral("2026/02/30"))},
        {WDate, "date: one character too many", "2026/02/280", "", badDate.arg(QStringLiteral("2026/02/280"))},
        {WDate, "date: full-width digits", "２０２６/０２/２８", "", badDate.arg(QStringLiteral("２０２６/０２/２８"))},
        {WCode, "code", "012345", "012345", ""},
        {WCode, "code: one character too many", "1234567", "", refusal("コード", "1234567", LengthRefusalText(6))},
        {WCode, "code: full-width", "１２", "", refusal("コード", "１２", digit("１"))},
        {WCode, "code: a comma", "12,3", "", refusal("コード", "12,3", digit(","))},
        {WName, "text", "ﾃｷｽﾄ", "ﾃｷｽﾄ", ""},
        // A free text takes what fits its bytes as it is typed, and says so at the cell.
        {WName, "text: typing stops at its bytes", "ABCDEFGHI", "ABCDEFGH", ""},
    };
    const std::vector<std::pair<Way, const char *>> ways{
        {Way::Enter, "Enter"},         {Way::Tab, "Tab"},
        {Way::ShiftTab, "Shift+Tab"},  {Way::Down, "arrow down"},
        {Way::ClickCell, "click on another cell"}, {Way::ClickBox, "click on a box"},
        {Way::Toolbar, "toolbar button"}, {Way::Shortcut, "shortcut"},
        {Way::WindowSwitch, "window switch"}, {Way::Commit, "the window's commit"},
    };
    // `typed` is stored as written, also for the free text that stops at its limit; its `taken`
    // column holds the shortened form.
    for (const Text &t : texts)
        for (const auto &[way, wayName] : ways)
            QTest::newRow(qPrintable(QStringLiteral("%1; %2").arg(QString::fromUtf8(t.name), QString::fromUtf8(wayName))))
                << t.col << int(way) << t.typed << t.taken << t.message;
}

// Every way out of an editor takes a text its column holds, exactly, or refuses it: the cell keeps
// what it held, the editor stays open on it with the text as typed, the reason is shown once, what
// was asked (the toolbar's save, the shortcut) does not go on, and nothing crashes though the
// message runs the events a message box runs.
void tst_StringGrid::everyWayOutTakesOrKeeps()
{
    QFETCH(int, col);
    QFETCH(int, way);
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    QFETCH(QString, message);
    NestedMessages messages;
    EditingWindow w;
    StringGrid *g = w.grid;
    // The old text has to be valid for its column, so the date column starts from a date and the
    // others from 7, which a name can hold as well.
    const QString old = col == WDate ? QStringLiteral("2026/01/31") : QStringLiteral("7");
    g->setCellText(2, col, old);
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setCurrentCell(2, col);
    QVERIFY(g->editCell(2, col));
    auto *line = qobject_cast<QLineEdit *>(editorInput(g));
    QVERIFY(line);
    // Several ways out work by taking the focus from the editor, so it must really have it before
    // the way is tried.
    QTRY_VERIFY(line->hasFocus());
    line->selectAll();
    typeText(line, typed);
    // Entering a refused text can put its reason up as a tooltip; it is taken down before the way
    // out is tried.
    QToolTip::hideText();
    // Row 4 of the same column: another input cell, so the click asks to leave the edited one in
    // row 2.
    const QPoint otherCell = g->visualRect(g->model()->index(4, col)).center();
    switch (Way(way)) {
    case Way::Enter: QTest::keyClick(line, Qt::Key_Return); break;
    case Way::Tab: QTest::keyClick(line, Qt::Key_Tab); break;
    // Qt delivers Shift+Tab as the key Backtab with Shift held, not as Tab with a modifier.
    case Way::ShiftTab: QTest::keyClick(line, Qt::Key_Backtab, Qt::ShiftModifier); break;
    case Way::Down: QTest::keyClick(line, Qt::Key_Down); break;
    case Way::ClickCell: QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, otherCell); break;
    case Way::ClickBox: QTest::mouseClick(w.box, Qt::LeftButton); break;
    case Way::Toolbar: QTest::mouseClick(w.toolbar->widgetForAction(w.save), Qt::LeftButton); break;
    case Way::Shortcut: QTest::keyClick(line, Qt::Key_S, Qt::ControlModifier); break;
    case Way::WindowSwitch: {
        // Compared with what the editor holds and not with `typed`, because the name column stops
        // at 8 bytes: ABCDEFGHI is held there as ABCDEFGH.
        const QString held = line->text();
        QApplication::setActiveWindow(&w.elsewhere);
        QCoreApplication::processEvents();
        // Another window in front finishes nothing: the editor is there as it was.
        QVERIFY(g->openEditor());
        QCOMPARE(line->text(), held);
        QCOMPARE(g->cellText(2, col), old);
        QApplication::setActiveWindow(&w.top);
        QCoreApplication::processEvents();
        QVERIFY(g->openEditor());
        // Nothing is said while the window is only switched. The commit that follows makes the row
        // end like the others, so the shared checks below fit it too.
        QCOMPARE(messages.texts(), QStringList());
        (void)g->commitEditor();
        break;
    }
    case Way::Commit: (void)g->commitEditor(); break;
    }
    // An event handled in one pass can post another, such as the closing of an editor or a return
    // of focus. Several passes let such follow-up work run before the state is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Only these two ways trigger the save action; for the others `saved` says nothing when the
    // text is taken.
    const bool asksWork = way == int(Way::Toolbar) || way == int(Way::Shortcut);
    if (!taken.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(g->cellText(2, col), taken);
        QCOMPARE(edited.count(), 1);
        if (asksWork)
            QCOMPARE(w.saved, 1);
        // A way such as Tab may leave an editor open in another cell. What must not happen is that
        // the finished cell is still being edited.
        QVERIFY(!g->openEditor() || g->editRow() != 2 || g->editCol() != col);
        return;
    }
    // Exactly one message: a click elsewhere both moves the focus and asks to leave the cell, and
    // the refusal must not be told for each of them.
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(g->cellText(2, col), old);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(w.saved, 0);
    QVERIFY(g->openEditor());
    QCOMPARE(g->editRow(), 2);
    QCOMPARE(g->editCol(), col);
    QCOMPARE(line->text(), typed);
    // The cursor has to stay with the refused text too. If it moved on, the open editor and the
    // current cell would no longer be the same one.
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(g->currentColumn(), col);
    QTRY_VERIFY(line->hasFocus());
    // Corrected, the same way out takes it.
    line->selectAll();
    // 12 fits each column that has a refused text except the date, which gets a real day instead.
    const QString good = col == WDate ? QStringLiteral("2026/02/28") : QStringLiteral("12");
    typeText(line, good);
    // The corrected text is finished through commitEditor() whichever way was tried before, so a
    // single check covers all rows.
    QVERIFY(g->commitEditor());
    QCOMPARE(g->cellText(2, col), good);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(messages.texts().size(), 1);
}

void tst_StringGrid::escapeDropsARefusedText()
{
    ScriptedMessages messages;
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(1, ColQty, QStringLiteral("7"));
    QVERIFY(g->editCell(1, ColQty));
    auto *line = qobject_cast<QLineEdit *>(editorInput(g));
    QVERIFY(line);
    line->selectAll();
    typeText(line, QStringLiteral("1,5"));
    // Escape gives up the text without judging it, so no message may appear even though "1,5"
    // would be refused on Enter.
    QTest::keyClick(line, Qt::Key_Escape);
    QTRY_VERIFY(!g->openEditor());
    QCOMPARE(g->cellText(1, ColQty), QStringLiteral("7"));
    QCOMPARE(messages.texts(), QStringList());
    // So does a window's cancel.
    QVERIFY(g->editCell(1, ColDate));
    typeText(editorInput(g), QStringLiteral("2026/02/30"));
    // cancelEditor() closes the editor before it returns, so the next check needs no retry, unlike
    // the one after the Escape key.
    g->cancelEditor();
    QVERIFY(!g->openEditor());
    QCOMPARE(g->cellText(1, ColDate), QString());
    // Lets a message that was only posted show up before the list is checked to be empty.
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts(), QStringList());
}

// The program reshaping the grid (another record's rows) ends an open editor: a text taken is
// written first, one refused goes with the rows. Row operations asked while a refused text is open
// do nothing.
void tst_StringGrid::reshapingTheGridEndsAnEditor()
{
    ScriptedMessages messages;
    Window w;
    StringGrid *g = w.grid;
    QVERIFY(g->editCell(1, ColQty));
    typeText(editorInput(g), QStringLiteral("3"));
    // The new row count must not lose the typed 3: the open text is written to its cell before the
    // rows change.
    g->setRowCount(8);
    QVERIFY(!g->openEditor());
    QCOMPARE(g->cellText(1, ColQty), QStringLiteral("3"));
    QVERIFY(g->editCell(1, ColQty));
    auto *line = qobject_cast<QLineEdit *>(editorInput(g));
    line->selectAll();
    typeText(line, QStringLiteral("3,3"));
    // Writing another cell from the program is allowed while an editor is open. The 9 serves as a
    // marker: a line inserted at row 2 would push it down to row 3.
    g->setCellText(2, ColCode, QStringLiteral("9"));
    g->insertLine(2);
    g->deleteLine(2, 6);
    QCOMPARE(g->cellText(2, ColCode), QStringLiteral("9"));
    // One message from insertLine() and one from deleteLine(): each tries to finish the open text
    // first and gives up when it is refused.
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(g->openEditor());
    // The grid already has 8 rows, and the call ends the editor all the same. Here the refused
    // "3,3" is dropped, and the cell keeps the 3 from before.
    g->setRowCount(8);
    QVERIFY(!g->openEditor());
    QCOMPARE(g->cellText(1, ColQty), QStringLiteral("3"));
}

void tst_StringGrid::unchangedTextReportsNoEdit()
{
    Window w;
    StringGrid *g = w.grid;
    g->setCellText(1, ColName, QStringLiteral("同じ"));
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setCurrentCell(1, ColName);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    // The editor is left by Escape, and the next time by Enter with nothing typed. Neither may
    // count as an edit.
    QTest::keyClick(editorInput(g), Qt::Key_Escape);
    QTRY_VERIFY(!g->openEditor());
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    finishWithEnter(g);
    // Typing over a text and back again is no change either.
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    QWidget *input = editorInput(g);
    typeText(input, QStringLiteral("違う"));
    // The editor was changed in between, so this shows that the old and the new text are compared,
    // not whether something was typed.
    static_cast<QLineEdit *>(input)->setText(QStringLiteral("同じ"));
    finishWithEnter(g);
    // An empty spin or date cell opened and closed stays empty.
    for (int col : {int(ColPortions), int(ColDate), int(ColKind)}) {
        // These editors could easily offer a value of their own, such as the spin box's lowest
        // number 0 or the first entry of the list. Opening and closing one must not write that
        // into an empty cell.
        QVERIFY(g->editCell(1, col));
        finishWithEnter(g);
        QCOMPARE(g->cellText(1, col), QString());
    }
    QCOMPARE(edited.count(), 0);
    // Programmatic texts report nothing.
    g->setCellText(1, ColName, QStringLiteral("別"));
    QCOMPARE(edited.count(), 0);
}

// Each row is a setting, the starting cell and the cell expected after one Enter. The rules
// themselves are set in enterMoves(), and the columns are given as their numbers.
void tst_StringGrid::enterMoves_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toCol");
    // Rules as a slip window gives them: 1 jumps between the code and the quantity; 2 walks every
    // input cell. The grid has rows 1..5.
    QTest::newRow("0 never moves") << 0 << 2 << 1 << 2 << 1;
    QTest::newRow("0 never moves from qty") << 0 << 2 << 5 << 2 << 5;
    QTest::newRow("1 code to qty") << 1 << 2 << 1 << 2 << 5;
    QTest::newRow("1 name to qty") << 1 << 2 << 2 << 2 << 5;
    // Column 5 falls in the rule for 5 to 8, which leads to column 1 of the next row, so (2,5)
    // becomes (3,1).
    QTest::newRow("1 qty to next code") << 1 << 2 << 5 << 3 << 1;
    QTest::newRow("1 last row stays") << 1 << 5 << 5 << 5 << 5;
    // Column 9 lies outside both ranges of setting 1, so no rule applies and the cursor stays.
    QTest::newRow("1 uncovered column stays") << 1 << 2 << 9 << 2 << 9;
    QTest::newRow("2 code to note") << 2 << 2 << 1 << 2 << 4;
    QTest::newRow("2 note to qty") << 2 << 2 << 4 << 2 << 5;
    QTest::newRow("2 qty to kind") << 2 << 2 << 5 << 2 << 6;
    QTest::newRow("2 kind to next code") << 2 << 3 << 6 << 4 << 1;
    QTest::newRow("2 last row stays") << 2 << 5 << 6 << 5 << 6;
    // No rules were given for 7, so it behaves like 0.
    QTest::newRow("unknown setting stays") << 7 << 2 << 1 << 2 << 1;
}

void tst_StringGrid::enterMoves()
{
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    Window w;
    StringGrid *g = w.grid;
    // Each rule reads: from column, to column, target column and, when the last value is true, one
    // row further down. With {1, 4, 5} any column from 1 to 4 goes to 5 in the same row.
    g->setEnterMoves(1, {{1, 4, 5}, {5, 8, 1, true}});
    g->setEnterMoves(2, {{1, 3, 4}, {4, 4, 5}, {5, 5, 6}, {6, 8, 1, true}});
    // The setting is read at each Enter from the program-wide source.
    int setting = mode;
    // The function holds a reference to the local `setting` and is kept beyond this grid. It must
    // be replaced before the local goes out of scope.
    StringGrid::SetCellMovementSource([&setting] { return setting; });
    // Takes away the fixed 0 the window gave its grid; with a value of its own the grid would not
    // ask the source.
    g->setCellMovement(std::nullopt);
    g->setCurrentCell(row, col);
    QSignalSpy opened(g, &StringGrid::editorOpened);
    QTest::keyClick(g, Qt::Key_Return);
    // Cleared before the comparisons, because a failed QCOMPARE returns at once and would leave
    // the source pointing to a dead variable.
    StringGrid::SetCellMovementSource({});
    QCOMPARE(g->currentRow(), toRow);
    QCOMPARE(g->currentColumn(), toCol);
    // Enter only moves here; it does not open an editor in the cell left or reached.
    QCOMPARE(opened.count(), 0);
}

void tst_StringGrid::enterWithOpenEditorOnlyCommits()
{
    Window w;
    StringGrid *g = w.grid;
    g->setEnterMoves(1, {{1, 4, 5}, {5, 8, 1, true}});
    g->setCellMovement(1);
    g->setCurrentCell(1, ColCode);
    // The first key opens the editor and is already its first character, so the 2 typed afterwards
    // makes 42.
    QTest::keyClick(g, Qt::Key_4);
    QVERIFY(g->openEditor());
    typeText(editorInput(g), QStringLiteral("2"));
    finishWithEnter(g);
    QCOMPARE(g->cellText(1, ColCode), QStringLiteral("42"));
    QCOMPARE(g->currentColumn(), int(ColCode));
    // The next Enter moves.
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->currentColumn(), int(ColQty));
}

// A check cell has no editor: Space or a click changes it directly, and each change is reported as
// one edit. The cell stores -1 for checked and 0 for unchecked, while an untouched one is empty
// and reads as unchecked.
void tst_StringGrid::checkBoxToggles()
{
    Window w;
    StringGrid *g = w.grid;
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setCurrentCell(1, ColMark);
    QVERIFY(!g->isChecked(1, ColMark));
    QTest::keyClick(g, Qt::Key_Space);
    QVERIFY(g->isChecked(1, ColMark));
    QCOMPARE(g->cellText(1, ColMark), QStringLiteral("-1"));
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(2).toString(), QString());
    const QRect cell = g->visualRect(g->model()->index(1, ColMark));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!g->isChecked(1, ColMark));
    // Unchecking writes "0" and does not go back to the empty text the cell started with.
    QCOMPARE(g->cellText(1, ColMark), QStringLiteral("0"));
    QCOMPARE(edited.count(), 2);
    QVERIFY(!g->openEditor());
    // "True" and any whole number but 0 read as checked.
    g->setCellText(2, ColMark, QStringLiteral("True"));
    QVERIFY(g->isChecked(2, ColMark));
    g->setCellText(2, ColMark, QStringLiteral("1"));
    QVERIFY(g->isChecked(2, ColMark));
}

void tst_StringGrid::readOnlyAndPredicateOpenNoEditor()
{
    Window w;
    StringGrid *g = w.grid;
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setReadOnly(true);
    g->setCurrentCell(1, ColName);
    QTest::keyClick(g, Qt::Key_A);
    QVERIFY(!g->openEditor());
    g->setCurrentCell(1, ColMark);
    QTest::keyClick(g, Qt::Key_Space);
    QVERIFY(!g->isChecked(1, ColMark));
    g->setReadOnly(false);

    // Quantity only on rows that hold a code.
    g->setEditPredicate([g](int row, int col) { return col != ColQty || !g->cellText(row, ColCode).isEmpty(); });
    g->setCurrentCell(2, ColQty);
    QVERIFY(!g->editCell(g->currentRow(), g->currentColumn()));
    g->setCellText(2, ColCode, QStringLiteral("10"));
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    // The editor is closed with nothing typed, which keeps the count of edits at 0 for the check
    // at the end.
    QVERIFY(g->commitEditor());
    // Columns without an editor and hidden columns never edit.
    g->setCurrentCell(2, ColNo + 1);
    // A width of -1 hides the column. Its text editor is still defined, but a cell that cannot be
    // seen must not be editable.
    g->setColWidth(ColName, -1);
    QVERIFY(!g->canEditCell(2, ColName));
    QCOMPARE(edited.count(), 0);
}

// The button can be pressed in an open editor or in the drawn cell. In both cases ellipsisClicked
// carries the row and column, and a window that answers it finds the typed text already in the
// cell.
void tst_StringGrid::ellipsisButton()
{
    Window w;
    StringGrid *g = w.grid;
    QSignalSpy clicked(g, &StringGrid::ellipsisClicked);
    QSignalSpy edited(g, &StringGrid::cellEdited);
    g->setCurrentCell(3, ColPick);
    QVERIFY(g->editCell(g->currentRow(), g->currentColumn()));
    typeText(editorInput(g), QStringLiteral("XY"));
    auto *button = g->openEditor()->findChild<QToolButton *>();
    QVERIFY(button);
    button->click();
    // The button closes the editor with what was typed, then asks the window to pick.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 3);
    QCOMPARE(clicked.at(0).at(1).toInt(), int(ColPick));
    QVERIFY(!g->openEditor());
    QCOMPARE(g->cellText(3, ColPick), QStringLiteral("XY"));
    QCOMPARE(edited.count(), 1);
    // Without an editor, the button drawn in the current cell does the same.
    const QRect cell = g->visualRect(g->model()->index(3, ColPick));
    // The button is drawn at the right end of the cell, so the click is put 4 pixels inside that
    // edge and not at the centre.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    QCOMPARE(clicked.count(), 2);
}

// Works on a grid without a window, as rows can be changed without focus or painting. The codes 1
// to 100 stand in rows 1 to 100, so each shift can be read from the numbers.
void tst_StringGrid::rowOperations()
{
    StringGrid g;
    g.setColumns(lineColumns());
    g.setRowCount(101);
    for (int r = 1; r < 101; ++r)
        g.setCellText(r, ColCode, QString::number(r));
    QSignalSpy inserted(&g, &StringGrid::rowInserted);
    QSignalSpy deleted(&g, &StringGrid::rowDeleted);

    // Row 3 becomes empty and the rows from there move down by one: code 3 goes to row 4 and code
    // 100 to row 101.
    g.insertLine(3);
    QCOMPARE(g.rowCount(), 102);
    QCOMPARE(g.cellText(3, ColCode), QString());
    QCOMPARE(g.cellText(4, ColCode), QStringLiteral("3"));
    QCOMPARE(g.cellText(101, ColCode), QStringLiteral("100"));
    QCOMPARE(inserted.count(), 1);

    // A grid kept at its size drops its last row.
    g.insertLine(1, true);
    // The new line at 1 moves code 1 to row 2, and code 100 falls off the end, so the last row now
    // holds 99.
    QCOMPARE(g.rowCount(), 102);
    QCOMPARE(g.cellText(2, ColCode), QStringLiteral("1"));
    QCOMPARE(g.cellText(101, ColCode), QStringLiteral("99"));

    // The second argument is the smallest row count to keep. The first call may shrink the grid
    // from 102 to 101; the next one is at the limit, so it moves the rows up and leaves an empty
    // row at the end.
    g.deleteLine(1, 101);
    QCOMPARE(g.rowCount(), 101);
    QCOMPARE(g.cellText(1, ColCode), QStringLiteral("1"));
    g.deleteLine(1, 101);
    QCOMPARE(g.rowCount(), 101);
    QCOMPARE(g.cellText(1, ColCode), QStringLiteral("2"));
    QCOMPARE(g.cellText(100, ColCode), QString());
    // Both deletions are reported, also the one that did not change the row count.
    QCOMPARE(deleted.count(), 2);

    g.setCellText(5, ColName, QStringLiteral("名"));
    g.clearRow(5);
    QCOMPARE(g.rowTexts(5).join(QString()), QString());
    // The title row is never touched by row operations.
    g.clearRow(0);
    g.insertLine(0);
    g.deleteLine(0, 1);
    QCOMPARE(g.cellText(0, ColCode), QStringLiteral("コード"));
    QCOMPARE(g.rowCount(), 101);
}

// A drag in the row header becomes a move of the cells themselves. Afterwards the header's own
// order is put back, so a row index always means the same place on screen and in the texts.
void tst_StringGrid::draggedRowMovesItsCells()
{
    Window w;
    StringGrid *g = w.grid;
    g->setRowsMovable(true);
    for (int r = 1; r < 6; ++r)
        g->setCellText(r, ColCode, QString::number(r));
    // The colour shows that the whole cell moves with its row, not only its text.
    g->setCellColors(2, ColName, Qt::yellow);
    QSignalSpy moved(g, &StringGrid::rowMoved);
    QHeaderView *rows = g->verticalHeader();
    // The user drags row 2 below row 4.
    rows->moveSection(2, 4);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 2);
    QCOMPARE(moved.at(0).at(1).toInt(), 4);
    QStringList codes;
    for (int r = 1; r < 6; ++r)
        codes << g->cellText(r, ColCode);
    // Row 2 is taken out and put in at 4, so 3 and 4 move up: 1,2,3,4,5 becomes 1,3,4,2,5.
    QCOMPARE(codes, QStringList({"1", "3", "4", "2", "5"}));
    QCOMPARE(g->item(4, ColName)->background().color(), QColor(Qt::yellow));
    // Rows stay in their places on screen, so the numbers drawn stay 1, 2, 3 ...
    for (int r = 0; r < g->rowCount(); ++r)
        QCOMPARE(rows->visualIndex(r), r);
    // Nothing moves onto the title row, and a read-only grid moves nothing.
    rows->moveSection(3, 0);
    QCOMPARE(g->cellText(0, ColCode), QStringLiteral("コード"));
    // A drop on the title row lands in the first row below it: row 3 held the code 4, which now
    // stands in row 1.
    QCOMPARE(g->cellText(1, ColCode), QStringLiteral("4"));
    g->setReadOnly(true);
    rows->moveSection(1, 5);
    QCOMPARE(g->cellText(1, ColCode), QStringLiteral("4"));
    // The drag aimed at the title row counts as a move because it ended in row 1; the one in the
    // read-only grid is undone and not reported.
    QCOMPARE(moved.count(), 2);
}

void tst_StringGrid::gridHelpers()
{
    StringGrid g;
    g.setColumns(lineColumns());
    SizeGridToQuery(0, g);
    // An empty result still leaves one blank input row under the title, so 0 records give 2 rows,
    // while 7 give 8.
    QCOMPARE(g.rowCount(), 2);
    SizeGridToQuery(7, g);
    QCOMPARE(g.rowCount(), 8);
    g.setCellText(2, ColCode, QStringLiteral("15"));
    g.setCellText(4, ColCode, QStringLiteral("3"));
    g.setCellText(5, ColCode, QStringLiteral("0"));
    g.setCellText(6, ColCode, QStringLiteral("x"));
    g.setCellText(7, ColCode, QStringLiteral("-2"));
    // Rows 5 to 7 hold 0, a letter and -2, none of which is a positive number, so the last that
    // counts is row 4 with its 3.
    QCOMPARE(LastPositiveRow(g, ColCode), 4);
    // With no positive number in the column the answer is 0, the title row, which callers can read
    // as "none".
    QCOMPARE(LastPositiveRow(g, ColName), 0);
    // Empties the input rows but keeps their number and the titles; changing the size is left to
    // SizeGridToQuery().
    ClearGridRows(g);
    QCOMPARE(g.rowCount(), 8);
    QCOMPARE(g.cellText(4, ColCode), QString());
    QCOMPARE(g.cellText(0, ColCode), QStringLiteral("コード"));
    SizeGridToQuery(3, g);
    QCOMPARE(g.rowCount(), 4);
}

void tst_StringGrid::fixedRowsAndColumnsAreNeverCurrent()
{
    Window w;
    StringGrid *g = w.grid;
    g->setCurrentCell(1, 1);
    // From the first input cell, Up would lead to the title row and Left to the fixed column 0.
    // The cursor must stay where it is for both.
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->currentRow(), 1);
    QTest::keyClick(g, Qt::Key_Left);
    QCOMPARE(g->currentColumn(), 1);
    // A column the cursor may not rest on is stepped over.
    GridColumn name = g->columnSpec(ColName);
    // The spec is a local copy, so the change has no effect on the grid until setColumn() hands it
    // back.
    name.selectable = false;
    g->setColumn(ColName, name);
    // Right goes from the code over the name to the mark, and Left comes back the same way, so the
    // skipped column stops the cursor in neither direction.
    QTest::keyClick(g, Qt::Key_Right);
    QCOMPARE(g->currentColumn(), int(ColMark));
    QTest::keyClick(g, Qt::Key_Left);
    QCOMPARE(g->currentColumn(), int(ColCode));
}

// `text` is what is written to the cell and `shown` what the fixed cell must draw. Column 1 has
// the picture "#,###", so 1200 becomes 1,200 while a title, being no number, passes unchanged.
void tst_StringGrid::fixedCellsShowTheirOwnText_data()
{
    QTest::addColumn<bool>("rowNumbers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Column 0 shows the row number only where the grid wrote nothing there; a fixed column's
    // figures take its number picture as the other cells do.
    QTest::newRow("row number") << true << 2 << 0 << "" << "2";
    QTest::newRow("row name") << true << 1 << 0 << "売上伝票" << "売上伝票";
    QTest::newRow("no numbers") << false << 2 << 0 << "" << "";
    QTest::newRow("title row") << true << 0 << 0 << "伝票" << "伝票";
    QTest::newRow("fixed money") << true << 1 << 1 << "1200" << "1,200";
    QTest::newRow("fixed money title") << true << 0 << 1 << "販売価格" << "販売価格";
}

void tst_StringGrid::fixedCellsShowTheirOwnText()
{
    QFETCH(bool, rowNumbers);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    StringGrid grid;
    grid.setColumns({GridColumn(QString(), 100), GridColumn(QStringLiteral("販売価格"), 80).right().masked(QStringLiteral("#,###")),
                     GridColumn(QStringLiteral("数"), 50)});
    // Two fixed columns, so that the price in column 1 is drawn as a fixed cell as well, not just
    // the row numbers in column 0.
    grid.setFixedCols(2);
    grid.setRowNumbers(rowNumbers);
    grid.setRowCount(4);
    grid.setCellText(row, col, text);
    // Asks for the drawn text, not cellText(): in the first data row the cell itself is empty and
    // only the display gives the 2.
    QCOMPARE(grid.fixedCellText(row, col), shown);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_StringGrid)
#include "tst_stringgrid.moc"
