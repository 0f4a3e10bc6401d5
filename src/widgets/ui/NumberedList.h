#pragma once

#include <QStyledItemDelegate>

class QListWidget;
class QListWidgetItem;

// A list whose items show a number right-aligned in a column of its own and a name after it, lined
// up in any font (spaces line up only in a fixed-width one). An item's text is its name, so that
// typing a name's first letters finds it; its number is held in NumberedListRole.
inline constexpr int NumberedListRole = Qt::UserRole + 1;

class NumberedListDelegate : public QStyledItemDelegate {
public:
    // Draws the items of the list from now on.
    explicit NumberedListDelegate(QListWidget *list);

    // The number column as wide as the widest number the list holds; call after filling it.
    void fitNumbers();
    int numberWidth() const { return m_numberWidth; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QListWidget *m_list;
    int m_numberWidth = 0;
};

// Adds an item with its number and name.
QListWidgetItem *AddNumberedItem(QListWidget *list, const QString &number, const QString &name);
