#pragma once

#include <QDialog>
#include <QListWidget>
#include <QStringList>

class QPushButton;

// A list box of the field picker: takes drops only from its partner list (or itself).
class FieldListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FieldListBox(QWidget *parent = nullptr);
    void setPartner(FieldListBox *partner) { m_partner = partner; }

Q_SIGNALS:
    // Items of `source` dropped here, to go in before `index` (-1: at the end).
    void dropped(FieldListBox *source, int index);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(QObject *source) const { return source == this || source == m_partner; }
    FieldListBox *m_partner = nullptr;
};

// "出力項目の選択": which fields the export writes and in which order. Whatever way it closes, the
// caller takes both lists as they stand.
class TfmImpExpFldsDlg : public QDialog {
    Q_OBJECT
public:
    TfmImpExpFldsDlg(const QStringList &selected, const QStringList &available, QWidget *parent = nullptr);

    FieldListBox *AvailableListBox = nullptr; // "出力可能項目"
    FieldListBox *SelectedListBox = nullptr;  // "出力選択項目"
    QPushButton *IncludeBtn = nullptr;        // ">"
    QPushButton *IncAllBtn = nullptr;         // ">>"
    QPushButton *ExcludeBtn = nullptr;        // "<"
    QPushButton *ExAllBtn = nullptr;          // "<<"
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;         // "キャンセル"

    QStringList selectedFields() const;
    QStringList availableFields() const;

    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void UpdateButtons();

    static int FirstSelection(QListWidget *list);
    // Moves the selected items of `list` (in list order) to `items`, appended at -1, else from
    // `index` on.
    static void MoveSelected(QListWidget *list, QListWidget *items, int index);
    static void SelectItemAt(QListWidget *list, int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void moveAndReselect(QListWidget *from, QListWidget *to);
    void moveAll(QListWidget *from, QListWidget *to);
};
