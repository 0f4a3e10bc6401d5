/*
 * Turns a combo box's popup into a table over a two-column item model, then refills that model and
 * widens the popup to fit. The setup step leaves the view and the wanted first-column width on the
 * combo, and each later fill picks them up from there.
 */
#include "widgets/ui/TwoColumnList.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

#include <algorithm>

void MakeTwoColumnList(QComboBox *combo, int firstWidth)
{
    auto *view = new QTableView(combo);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setDefaultSectionSize(20);
    combo->setModel(new QStandardItemModel(0, 2, combo));
    combo->setView(view);
    // Column 1 holds both the box text and the user data, and findData searches this column alone.
    combo->setModelColumn(1);
    combo->setMaxVisibleItems(30);
    combo->setProperty("firstWidth", firstWidth);
}

void FillTwoColumnList(QComboBox *combo, const std::vector<TwoColumnItem> &items)
{
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    if (!model)
        return;
    model->removeRows(0, model->rowCount());
    for (const TwoColumnItem &item : items) {
        auto *first = new QStandardItem(item.first);
        auto *second = new QStandardItem(item.second);
        second->setData(item.data, Qt::UserRole);
        model->appendRow({first, second});
    }
    auto *view = qobject_cast<QTableView *>(combo->view());
    if (!view)
        return;
    const int firstWidth = combo->property("firstWidth").toInt();
    view->resizeColumnsToContents();
    // Runs after the content sizing, which would otherwise overwrite the fixed width.
    if (firstWidth > 0)
        view->setColumnWidth(0, firstWidth);
    // Columns of 200, a frame of 1 and a 16-pixel scroll bar give 226; a combo 300 wide wins with
    // 300.
    const int width = view->horizontalHeader()->length() + 2 * view->frameWidth()
                      + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    view->setMinimumWidth(std::max(width, combo->width()));
}
