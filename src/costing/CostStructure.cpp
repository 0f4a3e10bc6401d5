/*
 * Builds the nested tree of a cost sheet out of the flat list of lines that the recipe graph
 * unfolds, where a line's level tells how deep it lies. LoadStructureTree reads the graph and the
 * names from the database, then hands both to BuildStructureTree, which needs no database.
 */
#include "costing/CostStructure.h"

#include "costing/CostSheet.h"
#include "data/DbQuery.h"
#include "data/RecipeLoad.h"

#include <QSet>

StructureNode BuildStructureTree(const RecipeGraph &graph, int costNo, const QString &rootName, const ItemNames &names)
{
    StructureNode root;
    root.name = rootName;
    root.foodsId = costNo;
    // The node last added at each level, level 0 the root. Adding a child moves only its siblings
    // and what lies below them, which are dropped from the list at the same time.
    std::vector<StructureNode *> lastAt{&root};
    for (const RecipeGraph::PathLine &p : graph.structure(costNo)) {
        StructureNode node;
        node.itemNo = p.line.itemNo;
        node.clsid = p.line.clsid;
        node.foodsId = p.line.foodsId;
        node.name = p.line.clsid == CostLineKind::Food ? names.foods.value(p.line.foodsId)
                                                             : names.sheets.value(p.line.foodsId);
        // For levels 1, 2, 1 the list grows to the root and A, then to the root, A and B; the
        // third line takes the root as its parent, cuts the list back to the root and becomes its
        // second child.
        StructureNode *parent = lastAt[std::size_t(p.level - 1)];
        parent->children.push_back(std::move(node));
        lastAt.resize(std::size_t(p.level));
        lastAt.push_back(&parent->children.back());
    }
    return root;
}

StructureNode LoadStructureTree(Db &db, int costNo)
{
    const RecipeGraph graph = LoadRecipeGraph(db, {costNo});
    // The sheet's own number is in the set too, so the root's name comes from the same query.
    QSet<int> sheets{costNo};
    QSet<int> foods;
    for (const RecipeGraph::PathLine &p : graph.structure(costNo))
        (p.line.clsid == CostLineKind::Food ? foods : sheets).insert(p.line.foodsId);
    ItemNames names;
    const auto readNames = [&db](const QString &sql, const QSet<int> &keys, QHash<int, QString> &into) {
        DbQuery q(db, sql);
        for (int key : keys) {
            q.bind(0, key);
            if (q.first())
                into.insert(key, q.text(0));
            q.finish();
        }
    };
    readNames(QStringLiteral("SELECT CostName FROM CostMast WHERE CostNo = ?"), sheets, names.sheets);
    readNames(QStringLiteral("SELECT FoodsName FROM FoodsPri WHERE ID = ?"), foods, names.foods);
    return BuildStructureTree(graph, costNo, names.sheets.value(costNo), names);
}
