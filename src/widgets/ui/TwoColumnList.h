#pragma once

#include <QString>
#include <QVariant>

#include <vector>

class QComboBox;

// A drop-down whose list shows two columns (a code or class word, and a name) while its box shows
// the name; the item data of a row is kept on the name (Qt::UserRole), so findData finds it.
// firstWidth fixes the first column's width; 0 sizes both columns to their contents.
void MakeTwoColumnList(QComboBox *combo, int firstWidth = 0);
struct TwoColumnItem {
    QString first;
    QString second;
    QVariant data;
};
// Fills the list; it is at least as wide as its two columns.
void FillTwoColumnList(QComboBox *combo, const std::vector<TwoColumnItem> &items);
