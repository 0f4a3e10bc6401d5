#pragma once

#include "GridTyping.h"
#include "NestedMessages.h"
#include "TestDatabase.h"

#include "ledger/ui/PaymentSlipWindow.h"
#include "widgets/TextRules.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

// A refused cell of a payment slip's line (入金伝票, 支払伝票), finished each way a clerk finishes it.
namespace PaymentSlipChecks {

inline constexpr int ColCode = 1;
inline constexpr int ColAmount = 4;
inline constexpr int ColNoteNo = 5;
inline constexpr int ColDue = 6;

// The rows of a test: each refused text × each way out.
inline void AddRows()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("message");
    const QString badDue = QStringLiteral("1行目の「手形期日」に入力された 2026/02/30 は正しい日付ではありません。正しい日付を入力してください。");
    const QString badAmount = TypedRefusalMessage(QStringLiteral("金額"), QStringLiteral("1,234"),
                                                  CharacterRefusalText(QStringLiteral(","), KeyFilters::Decimal), 1);
    for (const char *way : {"Enter", "Tab", "click on another cell", "save", "click, then save", "close, はい", "first slip"}) {
        QTest::newRow(qPrintable(QStringLiteral("手形期日 2026/02/30; %1").arg(QString::fromUtf8(way))))
            << ColDue << QStringLiteral("2026/02/30") << QString::fromUtf8(way) << badDue;
        QTest::newRow(qPrintable(QStringLiteral("金額 1,234; %1").arg(QString::fromUtf8(way))))
            << ColAmount << QStringLiteral("1,234") << QString::fromUtf8(way) << badAmount;
    }
}

// Two slips of `partner` stored through `w` (line 1: code 401, 30000), the second shown and being
// edited (a note typed into line 1).
inline void StoreTwoAndEditTheSecond(PaymentSlipWindow &w, qint64 partner)
{
    for (int day : {10, 11}) {
        w.eAdd->click();
        w.setPartner(partner);
        w.SlipDate->setDate(QDate(2026, 1, day));
        w.SlipGrid->setCellText(1, ColCode, QStringLiteral("401"));
        w.SlipGrid->setCellText(1, ColAmount, QStringLiteral("30000"));
        QVERIFY(w.ePostExecute());
    }
    QVERIFY(TypeIntoCell(w.SlipGrid, 1, ColNoteNo, QStringLiteral("A1")));
    QVERIFY(w.SlipGrid->commitEditor());
    QCOMPARE(w.state(), PaymentSlipWindow::EditState::Edit);
}

// What the database holds, read on a connection of the test's own opened for the reading only.
inline QStringList StoredRows(TestDatabase &t)
{
    t.reopen();
    const QStringList rows = DumpDatabase(t.db());
    t.closeConnection();
    return rows;
}

// `w` shows the second of two stored slips, line 1 holding code 401 and 30000, in its edit state.
// The refused text is typed into line 1's cell and finished `way`: the reason is shown once (by a
// message that runs the events a message box runs: nothing crashes), the cell keeps what it held,
// the editor stays open with the text as typed, nothing is stored (`stored` reads the database),
// the window and its slip stay. Corrected, the save stores it.
inline void RefusedCellStopsTheWork(PaymentSlipWindow &w, NestedMessages &messages, const std::function<QStringList()> &stored,
                                    int col, const QString &typed, const QString &way, const QString &message)
{
    StringGrid *grid = w.SlipGrid;
    const QString held = grid->cellText(1, col);
    const QStringList before = stored();
    QLineEdit *line = TypeIntoCell(grid, 1, col, typed);
    QVERIFY(line);
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    if (way == u"Enter")
        QTest::keyClick(line, Qt::Key_Return);
    else if (way == u"Tab")
        QTest::keyClick(line, Qt::Key_Tab);
    else if (way == u"click on another cell")
        ClickCell(grid, 3, ColAmount);
    else if (way == u"save")
        w.ePost->click();
    else if (way == u"click, then save") {
        ClickCell(grid, 3, ColAmount);
        w.ePost->click();
    } else if (way == u"close, はい")
        w.close();
    else
        w.eFirst->click();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(stored(), before);
    QVERIFY(w.isVisible());
    QVERIFY(grid->openEditor());
    QCOMPARE(grid->editRow(), 1);
    QCOMPARE(grid->editCol(), col);
    QCOMPARE(line->text(), typed);
    QCOMPARE(grid->cellText(1, col), held);
    line->selectAll();
    const QString good = col == ColDue ? QStringLiteral("2026/02/28") : QStringLiteral("1234");
    QTest::keyClicks(line, good);
    messages.clear();
    w.ePost->click();
    QCOMPARE(messages.texts(), QStringList());
    QVERIFY(!grid->openEditor());
    QVERIFY(stored() != before);
}

} // namespace PaymentSlipChecks
