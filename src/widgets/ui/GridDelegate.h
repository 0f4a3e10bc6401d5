#pragma once

#include <QStyledItemDelegate>

class StringGrid;

// Draws the string grid's cells and makes their editors, by the column's GridColumn. It watches
// every open editor (and the line inside an editor with a button) for the ways out of it made
// there: Enter, Tab, Shift+Tab, the arrows that leave the cell, and the focus leaving it. Each
// finishes the editing through StringGrid::finishEditor, the one place that takes or refuses the
// text; a refused text keeps the editor open. Nothing here shows a message.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(StringGrid *grid);

    // The text the editor would put into its cell (a date read as "yyyy/MM/dd", an untouched spin
    // or list as the cell's own text); `raw` gets what was typed as it stands.
    QString typedText(QWidget *editor, const QString &cellText, QString *raw = nullptr) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes the editor's text; the grid calls it only for a text it takes (StringGrid::commitData).
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    StringGrid *m_grid;
};
