#pragma once

#include "GridTyping.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "masters/ui/SlipWindow.h"

#include <QAction>
#include <QTest>

// A refused cell of a slip window's line grid (sales, purchase, in/out, stock-take), finished by
// the work a clerk asks for next.
namespace SlipWindowChecks {

inline void AddWays()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("save") << "save";
    QTest::newRow("click on another cell, then save") << "click";
    QTest::newRow("close, はい") << "close";
    QTest::newRow("first slip") << "move";
}

// `w` shows a stored slip it is editing (another slip is stored before it). `typed` goes into
// (row, col) and the work `way` is asked: the save, the close answered はい and the move to the first
// slip are refused with `message`, once; nothing is stored (never the cell's old value in its
// place); the window and its slip stay with the editor open on the text as typed. Corrected to
// `good`, the save stores it.
inline void RefusedCellStopsTheWork(TSlipWindow &w, StringGrid *grid, ScriptedMessages &messages, Db &db, int row, int col,
                                    const QString &typed, const QString &message, const QString &good, const QString &way)
{
    const QString held = grid->cellText(row, col);
    const QStringList before = DumpDatabase(db);
    QLineEdit *line = TypeIntoCell(grid, row, col, typed);
    QVERIFY(line);
    QCOMPARE(line->text(), typed);
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    if (way == u"save") {
        w.ePost->trigger();
    } else if (way == u"click") {
        ClickCell(grid, row + 1 < grid->rowCount() ? row + 1 : row - 1, col);
        w.ePost->trigger();
    } else if (way == u"close") {
        w.close();
    } else {
        w.eFirst->trigger();
    }
    QTRY_COMPARE(messages.texts(), QStringList{message});
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(DumpDatabase(db), before);
    QVERIFY(w.isVisible());
    QVERIFY(w.editState() != EditState::Browse);
    QVERIFY(grid->openEditor());
    QCOMPARE(grid->editRow(), row);
    QCOMPARE(grid->editCol(), col);
    QCOMPARE(line->text(), typed);
    QCOMPARE(grid->cellText(row, col), held);
    line->selectAll();
    QTest::keyClicks(line, good);
    messages.clear();
    w.ePost->trigger();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(w.editState(), EditState::Browse);
    QVERIFY(DumpDatabase(db) != before);
}

} // namespace SlipWindowChecks
