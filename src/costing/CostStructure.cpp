#include "costing/CostStructure.h"

#include "costing/CostSheet.h"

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
        StructureNode *parent = lastAt[std::size_t(p.level - 1)];
        parent->children.push_back(std::move(node));
        lastAt.resize(std::size_t(p.level));
        lastAt.push_back(&parent->children.back());
    }
    return root;
}
