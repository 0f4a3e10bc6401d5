#pragma once

#include <QString>
#include <QWidget>

class DataGrid;
class Db;
class QComboBox;
class QPushButton;

// What the food list of a slip shows: the foods not hidden from slips (FreeBol), narrowed to one
// supplier and one class (ClsFoods1) when they are given; by name ([Whole] SelectSort 0), else by
// code (codeno not 0) or ID. The list's first column is the code ("CODE") or the ID ("ID") by
// [Whole] codeno.
struct FoodListFilter {
    qint64 supplierID = 0; // 0: every supplier
    int selectSort = 0;
    int codeno = 0;
    bool operator==(const FoodListFilter &) const = default;
};

// The food list beside a slip's line grid (purchase slip, in/out slip): the class box with its
// button ("分類" while no class is chosen, "解除" to drop it) above the list. Picking a class or
// pressing the button reads the list again and reports filterChanged; a double click reports
// foodActivated with the food's ID. The class filter is bound as a parameter.
class FoodListPanel : public QWidget {
    Q_OBJECT
public:
    explicit FoodListPanel(QWidget *parent = nullptr);

    QComboBox *DB_Bunrui;
    QPushButton *BunruiButton;
    DataGrid *DB_Shouhin;

    // Fills the class box from ClsFoods1 once. Raises DbError.
    void fillClasses(Db &db);
    // The class chosen, empty for none.
    QString classCode() const;
    // Chooses a class by code (none when the code is not in the box) without reading the list.
    void setClassCode(const QString &code);
    // Reads the list for the filter and the class chosen, unless it already shows them (force:
    // always). A failure is shown by ReportDbError. True when the list was read.
    bool open(Db &db, const FoodListFilter &filter, bool force = false);
    // The next open reads the list whatever it shows.
    void invalidate() { m_key.clear(); }
    // The ID of the current food, 0 without one.
    int currentFoodID() const;

Q_SIGNALS:
    void filterChanged();
    void foodActivated(int foodId);

private:
    void showClassState();
    QString m_key;
};
