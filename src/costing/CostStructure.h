#pragma once

#include "common/RecipeUnfold.h"

#include <QHash>
#include <QString>

#include <vector>

// The "階層" tree of a sheet: the sheet at the root, under it one node per line, and under each
// component line the lines of the sheet it uses, down to six levels.

struct StructureNode {
    QString name;
    int itemNo = 0;
    int clsid = 0;
    int foodsId = 0;
    std::vector<StructureNode> children;
};

// The names of the items lines name: sheets by CostNo, foods by ID.
struct ItemNames {
    QHash<int, QString> sheets;
    QHash<int, QString> foods;
};

// The tree of sheet costNo, named rootName. A line of kind 1 is named by its food, any other by its
// sheet (empty when it is not there). Every line gets its own node under the node of the line that
// leads to it.
StructureNode BuildStructureTree(const RecipeGraph &graph, int costNo, const QString &rootName, const ItemNames &names);

class Db;
// The tree of sheet costNo from the database: the sheets below it and the names of what their
// lines use. A sheet that is not there gives a root without a name or lines.
StructureNode LoadStructureTree(Db &db, int costNo);
