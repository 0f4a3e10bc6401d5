#include "data/RecipeLoad.h"

#include "data/DbQuery.h"

#include <QSet>

namespace {

void readSheets(DbQuery &q, RecipeGraph &graph)
{
    q.exec();
    while (q.next())
        graph.addSheet(q.integer(0), q.boolean(1), q.real(2));
}

void readLines(DbQuery &q, RecipeGraph &graph)
{
    q.exec();
    while (q.next()) {
        RecipeLine line;
        line.itemNo = q.integer(1);
        line.foodsId = q.integer(2);
        line.numberStr = q.text(3);
        line.yield = q.real(4);
        line.clsid = q.integer(5);
        graph.addLine(q.integer(0), line);
    }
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
    // The sheets below the given ones, level by level, each read once (so a cycle ends the search),
    // through two prepared lookups by key: a slip's few goods items take a few dozen short reads.
    RecipeGraph graph;
    DbQuery sheet(db, QStringLiteral("SELECT CostNo, SauceCk, Sauce FROM CostMast WHERE CostNo = ?"), Kept);
    DbQuery lines(db, QStringLiteral("SELECT CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid FROM CostDetl "
                                     "WHERE CostNo = ?"), Kept);
    QSet<int> seen;
    QList<int> todo;
    for (int costNo : costNos) {
        if (seen.contains(costNo))
            continue;
        seen.insert(costNo);
        sheet.bind(0, costNo);
        if (sheet.first()) {
            graph.addSheet(sheet.integer(0), sheet.boolean(1), sheet.real(2));
            todo << costNo;
        }
        sheet.finish();
    }
    while (!todo.isEmpty()) {
        const int costNo = todo.takeFirst();
        lines.bind(0, costNo);
        lines.exec();
        QList<int> components;
        while (lines.next()) {
            RecipeLine line;
            line.itemNo = lines.integer(1);
            line.foodsId = lines.integer(2);
            line.numberStr = lines.text(3);
            line.yield = lines.real(4);
            line.clsid = lines.integer(5);
            graph.addLine(costNo, line);
            if (line.clsid > 1 && !seen.contains(line.foodsId)) {
                seen.insert(line.foodsId);
                components << line.foodsId;
            }
        }
        lines.finish();
        for (int component : components) {
            sheet.bind(0, component);
            if (sheet.first())
                graph.addSheet(sheet.integer(0), sheet.boolean(1), sheet.real(2));
            sheet.finish();
            todo << component;
        }
    }
    return graph;
}
