#pragma once

#include "costing/CostGridRules.h"
#include "costing/CostSheet.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;
class StringGrid;

// The lines of a cost sheet as the window shows them: the line grid (one row per line, 1 to 99,
// with the hidden columns that keep each line's item, code and nutrients), the totals row under it
// and the grid's menu. It knows how lines read and show, which cells take input, where Enter goes
// and how the columns share the width; what an edit does to the sheet is the window's.
class CostLineGrid : public QObject {
    Q_OBJECT
public:
    // remarkMode gives [Cost] Bikou (what the remark column holds), readOnly whether the user may
    // change nothing; both are asked each time they matter.
    CostLineGrid(std::function<int()> remarkMode, std::function<bool()> readOnly, QWidget *owner);

    StringGrid *lines() const { return m_lines; }
    StringGrid *totals() const { return m_totals; }
    QMenu *menu() const { return m_menu; }
    QAction *insertAction() const { return m_insert; }
    QAction *deleteAction() const { return m_delete; }
    QAction *clearAction() const { return m_clear; }
    QAction *recalcAction() const { return m_recalc; }

    // The decimals of unit prices and of amounts (0 to 3; -1 keeps the usual pictures).
    void setDecimals(int unitDecimals, int amountDecimals);
    // Where Enter moves, by the remark mode in force.
    void applyEnterMoves();
    // The code column shows the ID (mode 0), the code (1) or the JAN code (2).
    void applyCodeMode(int mode);
    // Shares the width among the columns, the name, quantity, price, amount and remark columns
    // growing with the window.
    void arrangeColumns(int codeMode);

    void clearLines();
    void clearTotals();
    // Shows the stored lines of a sheet and their totals.
    void showLines(const std::vector<CostLine> &lines, const QHash<int, LineItemInfo> &items, int codeMode,
                   Currency amountTotal);
    // The lines that hold an item, as the grid holds them.
    std::vector<CostLine> readLines() const;
    void showTotals(const QString &quantity, Currency amount);
    void showAmounts(const std::vector<CostLine> &lines);
    QString quantityTotal() const;
    // Writes a picked item into row: its kind, code, name, unit, price, yield, nutrients and keys.
    void writePicked(int row, const CostLine &line, const QString &itemCode, const QString &name, int codeMode);

signals:
    void pickRequested(int row);
    void jumpRequested(int row);

private:
    std::function<int()> m_remarkMode;
    std::function<bool()> m_readOnly;
    StringGrid *m_lines = nullptr;
    StringGrid *m_totals = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_insert = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_clear = nullptr;
    QAction *m_recalc = nullptr;
};
