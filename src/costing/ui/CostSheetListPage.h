#pragma once

#include "costing/CostSheet.h"

#include <QObject>

#include <vector>

class Db;
class QFrame;
class QGridLayout;
class QScrollArea;
class QWidget;
class TaxCalendar;

// The list page of the cost-sheet window: one panel per sheet of the list, with its thumbnail,
// number or code, name, price, registration date, class, division, cost and cost rate, as many
// panels to a row as the page's width holds. A click on a panel asks for that sheet, a double-click
// asks to open it.
class CostSheetListPage : public QObject {
    Q_OBJECT
public:
    explicit CostSheetListPage(QWidget *owner);

    QScrollArea *area() const { return m_area; }
    QWidget *panel() const { return m_panel; }

    // Makes the panels of list again; db gives the class and division names (none when null).
    void rebuild(const std::vector<CostSheet> &list, Db *db, int codeMode, int amountDecimals,
                 const TaxCalendar &calendar);
    // The panels no longer match the page's width.
    bool needsRebuild() const;
    // Shows list row `row` as the current one and scrolls it into view.
    void highlight(int row);

signals:
    void rowClicked(int row);
    void rowDoubleClicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int fittingColumns() const;

    QWidget *m_owner;
    QScrollArea *m_area = nullptr;
    QWidget *m_panel = nullptr;
    QGridLayout *m_layout = nullptr;
    std::vector<QFrame *> m_panels;
    int m_columns = 0;
};
