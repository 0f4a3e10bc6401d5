#include "data/RecipeLoad.h"

#include "data/DbQuery.h"

#include <QStringList>

#include <algorithm>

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
    RecipeGraph graph;
    QList<int> roots = costNos;
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    if (roots.isEmpty())
        return graph;
    QStringList marks;
    for (qsizetype i = 0; i < roots.size(); ++i)
        marks << QStringLiteral("?");
    // The sheets below the given ones; UNION keeps each once, so a cycle ends the search.
    const QString reach = QStringLiteral("WITH RECURSIVE Reach(CostNo) AS ("
                                         "SELECT CostNo FROM CostMast WHERE CostNo IN (%1) "
                                         "UNION SELECT d.FoodsID FROM CostDetl d JOIN Reach r ON d.CostNo = r.CostNo "
                                         "WHERE d.clsid > 1) ")
                              .arg(marks.join(u','));
    DbQuery sheets(db, reach + QStringLiteral("SELECT m.CostNo, m.SauceCk, m.Sauce FROM CostMast m "
                                              "JOIN Reach r ON m.CostNo = r.CostNo"));
    DbQuery lines(db, reach + QStringLiteral("SELECT d.CostNo, d.ItemNo, d.FoodsID, d.NumberStr, d.Yield, d.clsid "
                                             "FROM CostDetl d JOIN Reach r ON d.CostNo = r.CostNo"));
    for (qsizetype i = 0; i < roots.size(); ++i) {
        sheets.bind(int(i), roots[i]);
        lines.bind(int(i), roots[i]);
    }
    readSheets(sheets, graph);
    readLines(lines, graph);
    return graph;
}
