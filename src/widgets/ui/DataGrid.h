#pragma once

#include <QColor>
#include <QFont>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class DbQuery;
class Db;
class DataGrid;
class DataGridModel;

// How a stored value is read for display.
enum class FieldKind { Text, Integer, Real, Money, Date, Boolean };

// One shown column of a list grid: the query's field, its title and how the value looks. The mask
// is a number picture for numbers and money (NumberPicture.h) or a date format for dates
// ("yyyy/MM/dd" when empty).
struct DataColumn {
    QString field;
    QString title;
    int width = 80;
    FieldKind kind = FieldKind::Text;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QString mask;
    // A calculated field: the value shown comes from calc(grid, row) instead of the query (the
    // window computes it from the row's fields, as DataGrid::value reads them).
    std::function<QVariant(const DataGrid &grid, int row)> calc;

    DataColumn() = default;
    DataColumn(QString field, QString title, int width = 80, FieldKind kind = FieldKind::Text)
        : field(std::move(field)), title(std::move(title)), width(width), kind(kind)
    {
        if (kind == FieldKind::Integer || kind == FieldKind::Real || kind == FieldKind::Money)
            align = Qt::AlignRight | Qt::AlignVCenter;
    }
    DataColumn &masked(QString picture)
    {
        mask = std::move(picture);
        return *this;
    }
    DataColumn &centred()
    {
        align = Qt::AlignCenter;
        return *this;
    }
    DataColumn &right()
    {
        align = Qt::AlignRight | Qt::AlignVCenter;
        return *this;
    }
    DataColumn &calculated(std::function<QVariant(const DataGrid &grid, int row)> f)
    {
        calc = std::move(f);
        return *this;
    }
};

// The read-only list grid of the list pages: the rows of one query, whole-row selection, titles on
// a coloured band. The window reads the current row's fields by name.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using DrawCellHandler =
        std::function<bool(QPainter &painter, const QRect &rect, int row, int col, const QVariant &value, bool selected)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setColumns(const std::vector<DataColumn> &columns);
    const std::vector<DataColumn> &columns() const { return m_columns; }
    void setColWidth(int col, int width);

    // Runs the query (parameters bound by the caller) and shows all of its rows; the first row
    // becomes the current one. The grid takes the statement over. The rows are read whole, on the
    // engine's own interface where it can, and each value is made when it is asked for, as the Qt
    // driver gives it. Raises DbError.
    void open(DbQuery &query);
    // Runs the same query again and keeps the current row number where it can.
    void refresh();
    // Shows nothing.
    void close();
    bool isOpen() const;

    int recordCount() const;
    // The current row (0-based), -1 when there is none.
    int currentRecord() const;
    void setCurrentRecord(int row);
    // A field of the query; a field the query lacks is the calculated field of that name.
    QVariant value(int row, const QString &field) const;
    QVariant currentValue(const QString &field) const;
    // Moves to the first row whose field equals value; false (and no move) when none does.
    bool locate(const QString &field, const QVariant &value);

    void setTitleColors(const QColor &background, const QColor &foreground);
    void setTitleFont(const QFont &font);
    void setDrawCellHandler(DrawCellHandler handler);

Q_SIGNALS:
    void currentRecordChanged(int row);
    // A mouse button was released over a cell.
    void cellReleased(int row, int col);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool loadDirect();
    friend class DataGridModel;
    friend class DataGridDelegate;
    friend class DataGridHeader;
    std::vector<DataColumn> m_columns;
    DataGridModel *m_model;
    Db *m_db = nullptr;
    QColor m_titleBg;
    QColor m_titleFg;
    std::optional<QFont> m_titleFont;
    DrawCellHandler m_drawCell;
};

using TDBGridEx = DataGrid;
