#include "data/RecipeLoad.h"

#include "data/DbQuery.h"
#include "data/KeyList.h"

#include <QSet>

namespace {

void readSheets(DbQuery &q, RecipeGraph &graph)
{
    q.exec();
    while (q.next())
        graph.addSheet(q.integer(0), q.boolean(1), q.real(2));
}

// The current row of a line query (sheet, item, food, number, yield, class), added to the graph.
RecipeLine addLine(DbQuery &q, RecipeGraph &graph)
{
    RecipeLine line;
    line.itemNo = q.integer(1);
    line.foodsId = q.integer(2);
    line.numberStr = q.text(3);
    line.yield = q.real(4);
    line.clsid = q.integer(5);
    graph.addLine(q.integer(0), line);
    return line;
}

void readLines(DbQuery &q, RecipeGraph &graph)
{
    q.exec();
    while (q.next())
        addLine(q, graph);
}

} // namespace

RecipeGraph LoadRecipeGraph(Db &db)
{
    RecipeGraph graph;
    DbQuery sheets(db, QStringLiteral("SELECT CostNo, SauceCk, Sauce FROM CostMast"));
    readSheets(sheets, graph);
    DbQuery lines(db, QStringLiteral("SELECT CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid FROM CostDetl"));
    readLines(lines, graph);
    return graph;
}

RecipeGraph LoadRecipeGraph(Db &db, const QList<int> &costNos)
{
    // The sheets below the given ones, level by level, each read once (so a cycle ends the search):
    // each level's sheets and lines by lists of keys, a few statements per level however many
    // sheets a level holds. A given sheet missing from CostMast is left out with its lines; a
    // component's lines are read even when its sheet is missing.
    RecipeGraph graph;
    QSet<int> seen;
    QList<qint64> level;
    for (int costNo : costNos)
        if (!seen.contains(costNo)) {
            seen.insert(costNo);
            level << costNo;
        }
    const QString sheetSql = QStringLiteral("SELECT CostNo, SauceCk, Sauce FROM CostMast WHERE CostNo IN (%1)");
    const QString lineSql =
        QStringLiteral("SELECT CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid FROM CostDetl WHERE CostNo IN (%1)");
    QList<qint64> withLines;
    RunForKeyList(db, sheetSql, level, [&](DbQuery &q) {
        graph.addSheet(q.integer(0), q.boolean(1), q.real(2));
        withLines << q.integer(0);
    });
    while (!withLines.isEmpty()) {
        QList<qint64> components;
        RunForKeyList(db, lineSql, withLines, [&](DbQuery &q) {
            const RecipeLine line = addLine(q, graph);
            if (line.clsid > 1 && !seen.contains(line.foodsId)) {
                seen.insert(line.foodsId);
                components << line.foodsId;
            }
        });
        RunForKeyList(db, sheetSql, components,
                      [&](DbQuery &q) { graph.addSheet(q.integer(0), q.boolean(1), q.real(2)); });
        withLines = components;
    }
    return graph;
}
