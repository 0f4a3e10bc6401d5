// The structure tree of a sheet, built from the recipe graph path by path.
#include "costing/CostStructure.h"

#include <QTest>

namespace {

RecipeLine line(int itemNo, int clsid, int foodsId)
{
    RecipeLine l;
    l.itemNo = itemNo;
    l.clsid = clsid;
    l.foodsId = foodsId;
    l.numberStr = QStringLiteral("1");
    l.yield = 100;
    return l;
}

void print(const StructureNode &node, int depth, QStringList &out)
{
    out << QString(depth * 2, u' ') + node.name;
    for (const StructureNode &child : node.children)
        print(child, depth + 1, out);
}

} // namespace

class tst_CostStructure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLineUnderItsParent();
};

// The dish uses two sauces whose first lines have the same number and kind as each other and as the
// line before them: none of them is lost, and the food line numbered 1 in the dish is a food even
// though a sheet 1 exists.
void tst_CostStructure::everyLineUnderItsParent()
{
    RecipeGraph g;
    for (int no : {1, 2, 3, 4})
        g.addSheet(no, false, 0);
    g.addLine(1, line(1, 2, 2));
    g.addLine(1, line(2, 3, 3));
    g.addLine(1, line(3, 1, 1));
    g.addLine(2, line(1, 1, 10));
    g.addLine(3, line(1, 1, 10));
    g.addLine(3, line(2, 2, 4));
    g.addLine(4, line(1, 1, 11));
    g.addLine(4, line(2, 2, 9)); // a sheet that is gone: a node without a name or lines

    ItemNames names;
    names.sheets = {{1, "料理"}, {2, "ソースA"}, {3, "ソースB"}, {4, "だし"}};
    names.foods = {{1, "塩"}, {10, "トマト"}, {11, "昆布"}};
    QStringList shown;
    print(BuildStructureTree(g, 1, QStringLiteral("料理"), names), 0, shown);
    QCOMPARE(shown, (QStringList{"料理", "  ソースA", "    トマト", "  ソースB", "    トマト", "    だし", "      昆布",
                                 "      ", "  塩"}));
}

QTEST_APPLESS_MAIN(tst_CostStructure)
#include "tst_coststructure.moc"
