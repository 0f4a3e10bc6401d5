/*
 * Draws each list row as a right-aligned number and an elided name over the style's own item
 * panel. AddNumberedItem stores the two texts, fitNumbers measures the stored numbers, and paint
 * and sizeHint share the resulting width, which is 0 until fitNumbers has run.
 */
#include "widgets/ui/NumberedList.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int Margin = 4; // on each side of the number column
}

NumberedListDelegate::NumberedListDelegate(QListWidget *list) : QStyledItemDelegate(list), m_list(list)
{
    list->setItemDelegate(this);
}

void NumberedListDelegate::fitNumbers()
{
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (int i = 0; i < m_list->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->item(i)->data(NumberedListRole).toString()));
    m_numberWidth = widest;
    // A new column width changes nothing in the model, so the repaint has to be asked for.
    m_list->viewport()->update();
}

void NumberedListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    const QString name = panel.text;
    // With the text emptied the style draws only background, selection and decoration; otherwise
    // the name would also appear beneath the number.
    panel.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &panel, widget);
    const QRect number(text.left() + Margin, text.top(), m_numberWidth, text.height());
    // QRect::right() is left + width - 1. With a text area of 0 to 199 and a number width of 20,
    // the number covers 4 to 23 and the name 32 to 199, 168 pixels wide.
    const QRect rest(number.right() + 1 + 2 * Margin, text.top(), std::max(0, text.right() - number.right() - 2 * Margin),
                     text.height());
    painter->save();
    painter->setFont(panel.font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                         selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(number, Qt::AlignRight | Qt::AlignVCenter, index.data(NumberedListRole).toString());
    painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                      panel.fontMetrics.elidedText(name, Qt::ElideRight, rest.width()));
    painter->restore();
}

QSize NumberedListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // One margin before the number and two after it, as in paint: a number width of 20 adds 32
    // pixels.
    size.rwidth() += m_numberWidth + 3 * Margin;
    return size;
}

QListWidgetItem *AddNumberedItem(QListWidget *list, const QString &number, const QString &name)
{
    auto *item = new QListWidgetItem(name, list);
    item->setData(NumberedListRole, number);
    return item;
}
