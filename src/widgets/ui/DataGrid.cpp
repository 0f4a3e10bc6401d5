#include "widgets/ui/DataGrid.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "common/NumberPicture.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyledItemDelegate>

// The query's rows in the order of the declared columns, each value shown by its kind and mask.
class DataGridModel : public QSqlQueryModel {
public:
    explicit DataGridModel(DataGrid *grid) : QSqlQueryModel(grid), m_grid(grid) {}

    int fieldIndex(const QString &field) const
    {
        const QSqlRecord r = record();
        for (int i = 0; i < r.count(); ++i) {
            if (r.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QVariant raw(int row, int field) const
    {
        if (field < 0 || row < 0 || row >= rowCount())
            return {};
        return QSqlQueryModel::data(createIndex(row, field), Qt::DisplayRole);
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return m_grid->m_columns.empty() ? QSqlQueryModel::columnCount() : int(m_grid->m_columns.size());
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return {};
        return createIndex(row, column);
    }

    QVariant rawAt(const QModelIndex &index) const
    {
        if (m_grid->m_columns.empty())
            return raw(index.row(), index.column());
        const DataColumn &c = m_grid->m_columns[size_t(index.column())];
        if (c.calc)
            return c.calc(*m_grid, index.row());
        return raw(index.row(), fieldIndex(c.field));
    }

    static QString show(const QVariant &v, const DataColumn &c)
    {
        if (v.isNull())
            return {};
        switch (c.kind) {
        case FieldKind::Money: {
            const Currency m = DbValue::toMoney(v);
            return c.mask.isEmpty() ? m.toString() : FormatFloatPicture(m.toDouble(), c.mask);
        }
        case FieldKind::Integer: {
            const qint64 n = DbValue::toInt64(v);
            return c.mask.isEmpty() ? QString::number(n) : FormatFloatPicture(double(n), c.mask);
        }
        case FieldKind::Real: {
            const double d = DbValue::toReal(v);
            return c.mask.isEmpty() ? FormatFloat(d) : FormatFloatPicture(d, c.mask);
        }
        case FieldKind::Date: {
            const QDate d = DbValue::toDate(v);
            return d.isValid() ? d.toString(c.mask.isEmpty() ? QStringLiteral("yyyy/MM/dd") : c.mask) : QString();
        }
        case FieldKind::Boolean:
            return DbValue::toBool(v) ? QStringLiteral("True") : QStringLiteral("False");
        case FieldKind::Text:
            break;
        }
        return DbValue::toText(v);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (m_grid->m_columns.empty()) {
            if (role == Qt::DisplayRole)
                return DbValue::toText(raw(index.row(), index.column()));
            return {};
        }
        const DataColumn &c = m_grid->m_columns[size_t(index.column())];
        if (role == Qt::DisplayRole)
            return show(rawAt(index), c);
        if (role == Qt::TextAlignmentRole)
            return int(c.align);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && !m_grid->m_columns.empty()) {
            if (section >= 0 && section < int(m_grid->m_columns.size()))
                return m_grid->m_columns[size_t(section)].title;
            return {};
        }
        // The narrow indicator column left of the rows carries no row numbers.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return {};
        return QSqlQueryModel::headerData(section, orientation, role);
    }

    void resetShape()
    {
        beginResetModel();
        endResetModel();
    }

private:
    DataGrid *m_grid;
};

class DataGridHeader : public QHeaderView {
public:
    explicit DataGridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        painter->save();
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, m_grid->m_titleBg.lighter(135));
        g.setColorAt(1, m_grid->m_titleBg);
        painter->fillRect(rect, g);
        painter->setPen(m_grid->m_titleBg.darker(130));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (m_grid->m_titleFont)
            painter->setFont(*m_grid->m_titleFont);
        painter->setPen(m_grid->m_titleFg);
        painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                          model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString());
        painter->restore();
    }

private:
    DataGrid *m_grid;
};

class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_grid->m_drawCell) {
            painter->save();
            const bool handled = m_grid->m_drawCell(*painter, option.rect, index.row(), index.column(),
                                                    m_grid->m_model->rawAt(index), option.state & QStyle::State_Selected);
            painter->restore();
            if (handled)
                return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    DataGrid *m_grid;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataGridModel(this)), m_titleBg(0x40, 0x79, 0x37), m_titleFg(Qt::white)
{
    setHorizontalHeader(new DataGridHeader(this));
    setModel(m_model);
    setItemDelegate(new DataGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(19);
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setFixedWidth(12);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { Q_EMIT currentRecordChanged(current.isValid() ? current.row() : -1); });
}

DataGrid::~DataGrid() = default;

void DataGrid::setColumns(const std::vector<DataColumn> &columns)
{
    m_columns = columns;
    m_model->resetShape();
    for (int c = 0; c < int(m_columns.size()); ++c)
        setColWidth(c, m_columns[size_t(c)].width);
}

void DataGrid::setColWidth(int col, int width)
{
    if (col < 0)
        return;
    if (col < int(m_columns.size()))
        m_columns[size_t(col)].width = width;
    setColumnHidden(col, width < 0);
    if (width >= 0)
        setColumnWidth(col, width);
}

void DataGrid::open(DbQuery &query)
{
    m_db = &query.db();
    QSqlQuery &q = query.sqlQuery();
    if (q.isForwardOnly() && !q.isActive())
        q.setForwardOnly(false);
    if (!q.isActive())
        query.exec();
    // The grid takes the statement over; the caller's query is spent.
    m_model->setQuery(std::move(q));
    while (m_model->canFetchMore())
        m_model->fetchMore();
    for (int c = 0; c < int(m_columns.size()); ++c)
        setColWidth(c, m_columns[size_t(c)].width);
    if (m_model->lastError().isValid()) {
        const QSqlError error = m_model->lastError();
        m_model->clear();
        m_db->raise(error);
    }
    setCurrentRecord(0);
}

void DataGrid::refresh()
{
    if (!isOpen())
        return;
    const int row = currentRecord();
    QSqlQuery q = m_model->query();
    if (!q.exec() && m_db && m_db->isPostgres() && q.lastError().nativeErrorCode() == u"26000") {
        // The statement was prepared on a session of the connection that is gone (the connection
        // was made again since): it is prepared anew on the new one. Statement names are never
        // reused within the program, so no other statement can answer to the old name.
        QSqlQuery fresh(m_db->connection());
        fresh.setForwardOnly(false);
        if (!fresh.prepare(q.lastQuery()))
            m_db->raise(fresh.lastError());
        const QVariantList values = q.boundValues();
        for (int i = 0; i < values.size(); ++i)
            fresh.bindValue(i, values[i]);
        q = std::move(fresh);
        q.exec();
    }
    if (!q.isActive()) {
        const QSqlError error = q.lastError();
        m_model->clear();
        if (m_db)
            m_db->raise(error);
        return;
    }
    m_model->setQuery(std::move(q));
    while (m_model->canFetchMore())
        m_model->fetchMore();
    for (int c = 0; c < int(m_columns.size()); ++c)
        setColWidth(c, m_columns[size_t(c)].width);
    setCurrentRecord(std::min(row, recordCount() - 1));
}

void DataGrid::close()
{
    m_model->clear();
    m_model->resetShape();
}

bool DataGrid::isOpen() const
{
    return m_model->query().isActive();
}

int DataGrid::recordCount() const
{
    return m_model->rowCount();
}

int DataGrid::currentRecord() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setCurrentRecord(int row)
{
    if (row < 0 || row >= recordCount() || m_model->columnCount() == 0)
        return;
    int col = 0;
    while (col < m_model->columnCount() - 1 && isColumnHidden(col))
        ++col;
    const QModelIndex i = m_model->index(row, col);
    setCurrentIndex(i);
    scrollTo(i);
}

QVariant DataGrid::value(int row, const QString &field) const
{
    const int f = m_model->fieldIndex(field);
    if (f < 0) {
        for (const DataColumn &c : m_columns)
            if (c.calc && c.field.compare(field, Qt::CaseInsensitive) == 0)
                return row >= 0 && row < recordCount() ? c.calc(*this, row) : QVariant();
    }
    return m_model->raw(row, f);
}

QVariant DataGrid::currentValue(const QString &field) const
{
    return value(currentRecord(), field);
}

bool DataGrid::locate(const QString &field, const QVariant &value)
{
    const int f = m_model->fieldIndex(field);
    if (f < 0)
        return false;
    const int rows = recordCount();
    const int type = value.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        // A number (an ID) is compared as a number, without making a text of every row's value.
        const qint64 wanted = value.toLongLong();
        for (int r = 0; r < rows; ++r) {
            const QVariant v = m_model->raw(r, f);
            if (!v.isNull() && DbValue::toInt64(v) == wanted) {
                setCurrentRecord(r);
                return true;
            }
        }
        return false;
    }
    const QString wanted = DbValue::toText(value);
    for (int r = 0; r < rows; ++r) {
        if (DbValue::toText(m_model->raw(r, f)) == wanted) {
            setCurrentRecord(r);
            return true;
        }
    }
    return false;
}

void DataGrid::setTitleColors(const QColor &background, const QColor &foreground)
{
    m_titleBg = background;
    m_titleFg = foreground;
    horizontalHeader()->viewport()->update();
}

void DataGrid::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    horizontalHeader()->viewport()->update();
}

void DataGrid::setDrawCellHandler(DrawCellHandler handler)
{
    m_drawCell = std::move(handler);
    viewport()->update();
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid())
        Q_EMIT cellReleased(i.row(), i.column());
}
