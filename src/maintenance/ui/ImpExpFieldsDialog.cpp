/*
 * Moves field names between an available list and a selected list by button, double click or drag
 * and drop. Most moves end in MoveSelected, which carries the list items themselves across, while
 * the two "all" buttons empty one list into the other. A drop is not carried out by the list that
 * receives it: it emits a signal and the dialog does the move. The lists themselves are the only
 * state, so the results are read from them in their shown order, whether or not the dialog was
 * accepted.
 */
#include "maintenance/ui/ImpExpFieldsDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FieldListBox::FieldListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

// For a drag from another program source() is null, and accepts decides on that as on any other
// source. Enter and move must both agree before Qt delivers a drop.
void FieldListBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FieldListBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Turns a drop into the dropped signal with its source list and target row. Drags that do not come
// from a FieldListBox fail the cast and are ignored.
void FieldListBox::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<FieldListBox *>(event->source());
    if (!source || !accepts(source)) {
        event->ignore();
        return;
    }
    // Below the last item there is no valid index; -1 then stands for appending.
    const QModelIndex at = indexAt(event->position().toPoint());
    // The items are moved here, not by the view's own drop handling.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted with IgnoreAction on purpose: after a drag that ends as a move, the source view
    // deletes its selected rows, and the items moved by the signal's handler must not be touched
    // again.
    event->accept();
    Q_EMIT dropped(source, at.isValid() ? at.row() : -1);
}

TfmImpExpFldsDlg::TfmImpExpFldsDlg(const QStringList &selected, const QStringList &available, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("出力項目の選択"));
    AvailableListBox = new FieldListBox(this);
    AvailableListBox->setObjectName(QStringLiteral("AvailableListBox"));
    SelectedListBox = new FieldListBox(this);
    SelectedListBox->setObjectName(QStringLiteral("SelectedListBox"));
    // Done after both lists exist, since each needs a pointer to the other.
    AvailableListBox->setPartner(SelectedListBox);
    SelectedListBox->setPartner(AvailableListBox);
    AvailableListBox->addItems(available);
    SelectedListBox->addItems(selected);

    IncludeBtn = new QPushButton(QStringLiteral(">"), this);
    IncAllBtn = new QPushButton(QStringLiteral(">>"), this);
    ExcludeBtn = new QPushButton(QStringLiteral("<"), this);
    ExAllBtn = new QPushButton(QStringLiteral("<<"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    OKBtn->setDefault(true);

    auto *left = new QGroupBox(QStringLiteral("出力可能項目"), this);
    (new QVBoxLayout(left))->addWidget(AvailableListBox);
    auto *right = new QGroupBox(QStringLiteral("出力選択項目"), this);
    (new QVBoxLayout(right))->addWidget(SelectedListBox);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton *b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) {
        b->setFixedWidth(40);
        middle->addWidget(b);
    }
    middle->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(left, 1);
    lists->addLayout(middle);
    lists->addWidget(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(460, 380);

    connect(IncludeBtn, &QPushButton::clicked, this, &TfmImpExpFldsDlg::IncludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TfmImpExpFldsDlg::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TfmImpExpFldsDlg::ExcludeBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TfmImpExpFldsDlg::ExAllBtnClick);
    // The slot takes no item, so a double click moves the whole selection of the list, just like
    // the button.
    connect(AvailableListBox, &QListWidget::itemDoubleClicked, this, &TfmImpExpFldsDlg::IncludeBtnClick);
    connect(SelectedListBox, &QListWidget::itemDoubleClicked, this, &TfmImpExpFldsDlg::ExcludeBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Each list gets its own handler, which remembers it as the target; the source comes with the
    // signal and may be the same list.
    for (FieldListBox *list : {AvailableListBox, SelectedListBox})
        connect(list, &FieldListBox::dropped, this, [this, list](FieldListBox *source, int index) {
            MoveSelected(source, list, index);
            UpdateButtons();
        });
    UpdateButtons();
}

// The order of the rows is the order of the returned fields, so dragging within this list changes
// it.
QStringList TfmImpExpFldsDlg::selectedFields() const
{
    QStringList l;
    for (int i = 0; i < SelectedListBox->count(); ++i)
        l << SelectedListBox->item(i)->text();
    return l;
}

QStringList TfmImpExpFldsDlg::availableFields() const
{
    QStringList l;
    for (int i = 0; i < AvailableListBox->count(); ++i)
        l << AvailableListBox->item(i)->text();
    return l;
}

int TfmImpExpFldsDlg::FirstSelection(QListWidget *list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return i;
    return -1;
}

// Moves the selected items of list into items before row index, or to the end if index is negative
// or too large. Both may be the same list, which makes it a reordering; the moved items keep their
// order among themselves.
void TfmImpExpFldsDlg::MoveSelected(QListWidget *list, QListWidget *items, int index)
{
    // Collected before anything is taken out, because each removal shifts the rows below it.
    QList<QListWidgetItem *> moving;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            moving << list->item(i);
    // Within one list the place is counted among the items that stay.
    if (list == items && index >= 0) {
        // Example: in A B C D with A and C selected and a drop on D, index is 3 and two moving
        // items lie before it, so it becomes 1. B and D stay, and inserting at 1 gives B A C D.
        int before = 0;
        for (int i = 0; i < index && i < list->count(); ++i)
            if (list->item(i)->isSelected())
                ++before;
        index -= before;
    }
    // takeItem gives up ownership without deleting, so every item taken here must go into a list
    // again below.
    for (QListWidgetItem *item : moving)
        list->takeItem(list->row(item));
    for (QListWidgetItem *item : moving) {
        item->setSelected(false);
        // The increment puts each further item after the one before; inserting at a fixed row
        // would reverse them.
        if (index < 0 || index > items->count())
            items->addItem(item);
        else
            items->insertItem(index++, item);
    }
}

// Clamps the row into the list: -1 becomes 0, and row 3 in a list of three becomes 2. An empty
// list still gets the focus but no selection.
void TfmImpExpFldsDlg::SelectItemAt(QListWidget *list, int index)
{
    list->setFocus();
    if (list->count() == 0)
        return;
    if (index < 0)
        index = 0;
    if (index >= list->count())
        index = list->count() - 1;
    list->clearSelection();
    list->setCurrentRow(index);
    list->item(index)->setSelected(true);
}

void TfmImpExpFldsDlg::moveAndReselect(QListWidget *from, QListWidget *to)
{
    // Read before the move, which takes the selection away. Selecting the same row afterwards
    // lands on the item that moved up, so repeated clicks work down the list. With nothing
    // selected nothing moves and row 0 is selected.
    const int first = FirstSelection(from);
    MoveSelected(from, to, -1);
    SelectItemAt(from, first);
    UpdateButtons();
}

void TfmImpExpFldsDlg::moveAll(QListWidget *from, QListWidget *to)
{
    // Taking row 0 each time keeps the order, and the items land behind those already in the
    // target. The selection plays no part.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
    // The source is empty now, so focus and selection go to the target.
    SelectItemAt(to, 0);
    UpdateButtons();
}

void TfmImpExpFldsDlg::IncludeBtnClick() { moveAndReselect(AvailableListBox, SelectedListBox); }
void TfmImpExpFldsDlg::ExcludeBtnClick() { moveAndReselect(SelectedListBox, AvailableListBox); }
void TfmImpExpFldsDlg::IncAllBtnClick() { moveAll(AvailableListBox, SelectedListBox); }
void TfmImpExpFldsDlg::ExAllBtnClick() { moveAll(SelectedListBox, AvailableListBox); }

// Goes by whether a list has items, not by its selection, so it must follow each change in the
// contents.
void TfmImpExpFldsDlg::UpdateButtons()
{
    const bool available = AvailableListBox->count() > 0;
    const bool selected = SelectedListBox->count() > 0;
    IncludeBtn->setEnabled(available);
    IncAllBtn->setEnabled(available);
    ExcludeBtn->setEnabled(selected);
    ExAllBtn->setEnabled(selected);
}

// Both lists start with their first row selected. The available list comes second and so keeps the
// focus.
void TfmImpExpFldsDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SelectItemAt(SelectedListBox, 0);
    SelectItemAt(AvailableListBox, 0);
    UpdateButtons();
}
