/*
 * Sets up a line grid, a one-row totals grid with the same columns and a row menu, and moves cost
 * lines between CostLine records and cell texts. A line's ItemNo is its grid row, so gaps between
 * lines stay when a sheet is shown. Hidden columns carry what the visible ones leave out, and
 * readLines hands on the whole row to rebuild a line. Picks and jumps leave as signals with the
 * row; amounts and totals are worked out elsewhere and handed in.
 */
#include "costing/ui/CostLineGrid.h"

#include "common/Conversions.h"
#include "widgets/TextRules.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

const QColor ShadedRemark(0xde, 0xe3, 0xc6); // 13034462 as a BGR colour value
const QColor PlainRemark(0xee, 0xee, 0xee);  // 15658734

// Gives a mask with a fixed number of decimals; a number outside 0 to 3, such as the -1 for no
// setting, takes the fallback.
QString numberPicture(int decimals, const QString &fallback)
{
    switch (decimals) {
    case 0: return QStringLiteral("#,##0");
    case 1: return QStringLiteral("#,##0.0");
    case 2: return QStringLiteral("#,##0.00");
    case 3: return QStringLiteral("#,##0.000");
    default: return fallback;
    }
}

// A unit cost shows at least the decimals the company settings give and as many more, up to the
// four that money holds, as it needs: 0.5 and 0.25 are never shown as "1" and "0".
QString unitCostPicture(int decimals)
{
    // Two decimals give "#,##0.00##", so 0.5 shows as 0.50 and 0.125 in full; -1 counts as one
    // decimal and gives "#,##0.0###".
    const int least = decimals >= 0 && decimals <= 3 ? decimals : 1;
    return QStringLiteral("#,##0.") + QString(least, u'0') + QString(4 - least, u'#');
}

// Space on the name cell opens the picker instead of the cell's editor.
class PickOnSpace : public QObject {
public:
    PickOnSpace(StringGrid *grid, CostLineGrid *owner) : QObject(owner), m_grid(grid), m_owner(owner) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_grid && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // With an editor open the space belongs to the text being typed, so the key goes on.
            // Returning true swallows it, which keeps the grid from acting on the same key press.
            if (key->key() == Qt::Key_Space && m_grid->currentColumn() == CostCell::Name && !m_grid->openEditor()) {
                emit m_owner->pickRequested(m_grid->currentRow());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    StringGrid *m_grid;
    CostLineGrid *m_owner;
};

} // namespace

CostLineGrid::CostLineGrid(std::function<int()> remarkMode, std::function<bool()> readOnly, QWidget *owner)
    : QObject(owner), m_remarkMode(std::move(remarkMode)), m_readOnly(std::move(readOnly))
{
    m_lines = new StringGrid;
    m_lines->setObjectName(QStringLiteral("CostGrid"));
    // Columns are found by position, so this list must keep the order of the CostCell numbers; the
    // loop below adds the hidden ones behind it.
    std::vector<GridColumn> cols{
        GridColumn(QStringLiteral("#"), 26),
        GridColumn(QStringLiteral("層"), 22).centred(),
        GridColumn(QStringLiteral("ID"), 54).right(),
        GridColumn(QStringLiteral("材料名"), 181).ellipsis(true),
        // A number or a fraction such as 1/3.
        GridColumn(QStringLiteral("数量"), 60)
            .text(QuantityBytes, KeyFilters::Fraction)
            .numeric(NumberKind::Fraction)
            .right()
            .noInputMethod(),
        GridColumn(QStringLiteral("単位"), 30).centred(),
        GridColumn(QStringLiteral("単価"), 60).text(14, KeyFilters::Decimal).numeric(NumberKind::Money).right().noInputMethod().masked(unitCostPicture(-1)),
        GridColumn(QStringLiteral("歩留"), 36).right(),
        GridColumn(QStringLiteral("金額"), 65).right().masked(QStringLiteral("#,##0.00")),
        GridColumn(QStringLiteral("備考"), 100).text(RemarkBytes),
    };
    for (int c = CostCell::Note; c < CostCell::Count; ++c)
        cols.push_back(GridColumn(QString()).hidden().unselectable());
    m_lines->setColumns(cols);
    m_lines->setRowCount(MaxLineRow + 1);
    // The name cell takes input even in an empty row, since a pick there is what gives the row its
    // item. For the other cells the rule is told whether the row has a kind, which writePicked
    // fills in.
    m_lines->setEditPredicate([this](int row, int col) {
        if (col == CostCell::Name)
            return !m_readOnly();
        return CostCellEditable(col, !m_lines->cellText(row, CostCell::Kind).isEmpty(), m_remarkMode());
    });
    applyEnterMoves();
    m_lines->installEventFilter(new PickOnSpace(m_lines, this));
    m_lines->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lines, &StringGrid::ellipsisClicked, this, [this](int row, int) { emit pickRequested(row); });
    connect(m_lines, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (col == CostCell::Code)
            emit jumpRequested(row);
    });

    m_menu = new QMenu(owner);
    m_menu->setObjectName(QStringLiteral("PopupMenu2"));
    m_insert = m_menu->addAction(QStringLiteral("行挿入"));
    m_delete = m_menu->addAction(QStringLiteral("行削除"));
    m_clear = m_menu->addAction(QStringLiteral("行クリア"));
    m_menu->addSeparator();
    m_recalc = m_menu->addAction(QStringLiteral("再計算"));
    connect(m_lines, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_lines->viewport()->mapToGlobal(at)); });

    m_totals = new StringGrid;
    m_totals->setObjectName(QStringLiteral("CostGrid2"));
    // The copied columns keep alignment and masks equal to the grid above, while titles and
    // editors are dropped. With no fixed rows, row 0 holds data here, whereas lines start at row
    // 1.
    std::vector<GridColumn> totals;
    for (int c = 0; c < CostCell::Count; ++c) {
        GridColumn col = cols[std::size_t(c)];
        col.editor = CellEditor::None;
        col.title.clear();
        totals.push_back(col);
    }
    m_totals->setColumns(totals);
    m_totals->setFixedRows(0);
    m_totals->setFixedCols(0);
    m_totals->setRowNumbers(false);
    m_totals->setRowCount(1);
    m_totals->setReadOnly(true);
    m_totals->setFocusPolicy(Qt::NoFocus);
    m_totals->setCellText(0, CostCell::Name, QStringLiteral("合計"));
    m_totals->setFixedHeight(m_totals->defaultRowHeight() + 4);
    m_totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The price mask changes in the line grid alone, as the totals row is given no price; the amount
// mask changes in both, so that the total shows the same decimals as its lines.
void CostLineGrid::setDecimals(int unitDecimals, int amountDecimals)
{
    GridColumn c = m_lines->columnSpec(CostCell::Price);
    c.mask = unitCostPicture(unitDecimals);
    m_lines->setColumn(CostCell::Price, c);
    for (StringGrid *g : {m_lines, m_totals}) {
        GridColumn a = g->columnSpec(CostCell::Amount);
        a.mask = numberPicture(amountDecimals, QStringLiteral("#,##0.00"));
        g->setColumn(CostCell::Amount, a);
    }
}

// Both Enter modes are filled from the remark mode of this moment, so this has to run again when
// that mode changes.
void CostLineGrid::applyEnterMoves()
{
    for (int mode : {1, 2})
        m_lines->setEnterMoves(mode, CostEnterMoves(mode, m_remarkMode()));
}

// Rows that hold an item are rewritten from the hidden columns, without a database read: mode 0
// takes the item's number, modes 1 and 2 both take ItemCode. Going from 1 to 2 thus changes title
// and width, while the text stays what ItemCode holds.
void CostLineGrid::applyCodeMode(int mode)
{
    GridColumn c = m_lines->columnSpec(CostCell::Code);
    c.title = mode == 0 ? QStringLiteral("ID") : mode == 1 ? QStringLiteral("CODE") : QStringLiteral("JAN CODE");
    c.align = (mode == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    c.width = mode == 2 ? 84 : 54;
    m_lines->setColumn(CostCell::Code, c);
    for (int r = 1; r <= MaxLineRow; ++r)
        if (StrToIntSafe(m_lines->cellText(r, CostCell::Item)) > 0)
            m_lines->setCellText(r, CostCell::Code, m_lines->cellText(r, mode == 0 ? CostCell::Item : CostCell::ItemCode));
}

void CostLineGrid::arrangeColumns(int codeMode)
{
    const int mode = codeMode < 0 ? 0 : codeMode;
    const int client = m_lines->viewport()->width();
    // The growth factor is 0 at a grid width of 658, where the base widths hold, and 1 at 1068:
    // quantity goes from 60 to 90, amount from 65 to 98, remark from 100 to 200. A narrower grid
    // makes it negative and shrinks them.
    const double c = (m_lines->width() - 658) / 410.0;
    const double x = mode == 2 ? 146 : 181;
    const auto px = [](double v) { return int(std::lround(v)); };
    int widths[10];
    widths[0] = m_lines->colWidth(0);
    widths[1] = m_lines->colWidth(1);
    widths[2] = mode == 2 ? 95 : 60;
    widths[3] = px(x + c * x);
    widths[4] = widths[6] = px(60 + 30 * c);
    widths[5] = 30;
    widths[7] = mode == 2 ? 30 : 36;
    widths[8] = px(65 + 32.5 * c);
    widths[9] = px(100 + 100 * c);
    int sum = 0;
    for (int w : widths)
        sum += w;
    // The name column takes up the difference, so that the widths add up to the viewport less 10.
    // At 60 it stops shrinking, and the columns then run wider than that.
    widths[3] = std::max(60, widths[3] + (client - 10) - sum);
    for (int col = 2; col < 10; ++col) {
        m_lines->setColWidth(col, widths[col]);
        m_totals->setColWidth(col, widths[col]);
    }
    m_totals->setColWidth(0, widths[0]);
    m_totals->setColWidth(1, widths[1]);
}

void CostLineGrid::clearLines()
{
    for (int r = 1; r <= MaxLineRow; ++r)
        m_lines->clearRow(r);
}

void CostLineGrid::clearTotals()
{
    m_totals->setCellText(0, CostCell::Quantity, QString());
    m_totals->setCellText(0, CostCell::Amount, QString());
}

void CostLineGrid::showLines(const std::vector<CostLine> &lines, const QHash<int, LineItemInfo> &items, int codeMode,
                             Currency amountTotal)
{
    clearLines();
    const int remark = m_remarkMode();
    for (const CostLine &line : lines)
        if (line.ItemNo >= 1 && line.ItemNo <= MaxLineRow)
            m_lines->setRowTexts(line.ItemNo, CostRowTexts(line, items.value(line.ItemNo), codeMode, remark));
    // The totals row shows this sheet's quantity total from the start, so that the portion switch
    // takes this sheet's total, not the one of the sheet shown before.
    m_totals->setCellText(0, CostCell::Quantity, QuantityTotalText(lines));
    m_totals->setCellText(0, CostCell::Amount, amountTotal.toString());
    m_lines->setCurrentCell(1, 1);
    GridColumn column = m_lines->columnSpec(CostCell::Remark);
    column.background = remark != 0 ? ShadedRemark : PlainRemark;
    m_lines->setColumn(CostCell::Remark, column);
}

std::vector<CostLine> CostLineGrid::readLines() const
{
    std::vector<CostLine> lines;
    // Asked once, so that all rows are read by the same remark mode.
    const int remark = m_remarkMode();
    for (int r = 1; r <= MaxLineRow; ++r) {
        CostLine line = CostLineOfRow(m_lines->rowTexts(r), r, remark);
        if (line.FoodsID > 0)
            lines.push_back(line);
    }
    return lines;
}

void CostLineGrid::showTotals(const QString &quantity, Currency amount)
{
    m_totals->setCellText(0, CostCell::Quantity, quantity);
    m_totals->setCellText(0, CostCell::Amount, amount.toString());
}

// The lines must carry their grid row in ItemNo. Other cells are not touched, so what the user has
// typed there stays.
void CostLineGrid::showAmounts(const std::vector<CostLine> &lines)
{
    for (const CostLine &line : lines)
        m_lines->setCellText(line.ItemNo, CostCell::Amount, line.SubTotal.toString());
}

QString CostLineGrid::quantityTotal() const
{
    return m_totals->cellText(0, CostCell::Quantity);
}

// Quantity, remark and amount are left alone; the caller brings those up to date. The nutrient
// index k starts at 1, so nutrient 1 goes to Ingr1 and nutrient 3 two columns further.
void CostLineGrid::writePicked(int row, const CostLine &line, const QString &itemCode, const QString &name, int codeMode)
{
    m_lines->setCellText(row, CostCell::Kind, QString::number(line.clsid));
    m_lines->setCellText(row, CostCell::Code, codeMode == 0 ? QString::number(line.FoodsID) : itemCode);
    m_lines->setCellText(row, CostCell::Name, name);
    m_lines->setCellText(row, CostCell::Unit, line.Unit);
    m_lines->setCellText(row, CostCell::Price, line.Price.toString());
    m_lines->setCellText(row, CostCell::Yield, FormatFloat(line.Yield));
    for (int k = 1; k <= NutrientCount; ++k)
        m_lines->setCellText(row, CostCell::Ingr1 + k - 1, line.ingr(k).toString());
    m_lines->setCellText(row, CostCell::Item, QString::number(line.FoodsID));
    m_lines->setCellText(row, CostCell::ItemCode, itemCode);
}
