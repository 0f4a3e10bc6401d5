#include "widgets/ui/DataGrid.h"

#include "common/Conversions.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/PostgresRows.h"
#include "data/SqliteBind.h"
#include "common/NumberPicture.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlError>
#include <QAbstractTableModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyledItemDelegate>

#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace {

// The rows of a list, read into memory once. A value is made into a QVariant only when it is asked
// for (a cell shown, a key indexed, a row found), so that a list of many rows costs little more
// than the engine's own read.
class GridRows {
public:
    virtual ~GridRows() = default;
    virtual int count() const = 0;
    virtual QVariant value(int row, int field) const = 0;
};

// The values as the Qt driver gave them: a statement the caller ran already, or one whose values
// only the driver binds.
class VariantRows final : public GridRows {
public:
    explicit VariantRows(int width) : m_width(size_t(width)) {}

    void add(const QSqlQuery &query)
    {
        if (m_rows % ChunkRows == 0) {
            m_cells.emplace_back();
            m_cells.back().reserve(size_t(ChunkRows) * m_width);
        }
        std::vector<QVariant> &chunk = m_cells.back();
        for (size_t i = 0; i < m_width; ++i)
            chunk.push_back(query.value(int(i)));
        ++m_rows;
    }

    int count() const override { return m_rows; }
    QVariant value(int row, int field) const override
    {
        return m_cells[size_t(row / ChunkRows)][size_t(row % ChunkRows) * m_width + size_t(field)];
    }

private:
    // The rows one after the other in chunks (so that no value moves while more are read).
    static constexpr int ChunkRows = 4096;
    size_t m_width;
    std::vector<std::vector<QVariant>> m_cells;
    int m_rows = 0;
};

// SQLite's values as the engine holds them, each row one run of bytes: per field a kind byte, then
// 8 bytes of an integer or a real number, or the length (4 bytes) and the bytes of a text (UTF-8)
// or a blob; nothing more for a NULL. Read back as the Qt driver reads them: an integer as a
// qlonglong, a real as a double, a text as a QString, a blob as a QByteArray, a NULL as a null text.
class SqliteRows final : public GridRows {
public:
    explicit SqliteRows(int width) : m_width(width), m_kinds(size_t(width)), m_data(size_t(width)), m_sizes(size_t(width)) {}

    void add(sqlite3_stmt *st)
    {
        size_t need = 0;
        for (int i = 0; i < m_width; ++i) {
            const int kind = sqlite3_column_type(st, i);
            m_kinds[size_t(i)] = char(kind);
            switch (kind) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                need += 9;
                break;
            case SQLITE_TEXT:
                m_data[size_t(i)] = sqlite3_column_text(st, i);
                m_sizes[size_t(i)] = sqlite3_column_bytes(st, i);
                need += 5 + size_t(m_sizes[size_t(i)]);
                break;
            case SQLITE_BLOB:
                m_data[size_t(i)] = sqlite3_column_blob(st, i);
                m_sizes[size_t(i)] = sqlite3_column_bytes(st, i);
                need += 5 + size_t(m_sizes[size_t(i)]);
                break;
            default:
                need += 1;
                break;
            }
        }
        char *p = reserve(need);
        m_starts.push_back(p);
        for (int i = 0; i < m_width; ++i) {
            const char kind = m_kinds[size_t(i)];
            *p++ = kind;
            switch (kind) {
            case SQLITE_INTEGER: {
                const qint64 n = sqlite3_column_int64(st, i);
                std::memcpy(p, &n, 8);
                p += 8;
                break;
            }
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, i);
                std::memcpy(p, &d, 8);
                p += 8;
                break;
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const quint32 n = quint32(m_sizes[size_t(i)]);
                std::memcpy(p, &n, 4);
                p += 4;
                if (n)
                    std::memcpy(p, m_data[size_t(i)], n);
                p += n;
                break;
            }
            default:
                break;
            }
        }
    }

    int count() const override { return int(m_starts.size()); }

    QVariant value(int row, int field) const override
    {
        const char *p = m_starts[size_t(row)];
        for (int i = 0; i < field; ++i)
            p = skip(p);
        switch (*p++) {
        case SQLITE_INTEGER: {
            qint64 n;
            std::memcpy(&n, p, 8);
            return QVariant(qlonglong(n));
        }
        case SQLITE_FLOAT: {
            double d;
            std::memcpy(&d, p, 8);
            return QVariant(d);
        }
        case SQLITE_TEXT: {
            quint32 n;
            std::memcpy(&n, p, 4);
            return QVariant(QString::fromUtf8(p + 4, qsizetype(n)));
        }
        case SQLITE_BLOB: {
            quint32 n;
            std::memcpy(&n, p, 4);
            return QVariant(QByteArray(p + 4, qsizetype(n)));
        }
        default:
            return QVariant(QMetaType::fromType<QString>());
        }
    }

private:
    static const char *skip(const char *p)
    {
        switch (*p++) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return p + 8;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            quint32 n;
            std::memcpy(&n, p, 4);
            return p + 4 + n;
        }
        default:
            return p;
        }
    }

    // Room for a row of `bytes`, at the end of the last block or in a new one (rows never move);
    // the blocks grow with the list, so that a list of a few rows takes little room.
    char *reserve(size_t bytes)
    {
        if (m_blocks.empty() || m_free < bytes) {
            const size_t size = std::max(std::min(MaxBlockBytes, FirstBlockBytes << std::min<size_t>(m_blocks.size(), 8)), bytes);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            m_next = m_blocks.back().get();
            m_free = size;
        }
        char *p = m_next;
        m_next += bytes;
        m_free -= bytes;
        return p;
    }

    static constexpr size_t FirstBlockBytes = size_t(1) << 14;
    static constexpr size_t MaxBlockBytes = size_t(1) << 20;
    int m_width;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_next = nullptr;
    size_t m_free = 0;
    std::vector<const char *> m_starts;
    // The current row's kinds, values and lengths while it is copied.
    std::vector<char> m_kinds;
    std::vector<const void *> m_data;
    std::vector<int> m_sizes;
};

// PostgreSQL: libpq's own result, kept whole.
class ServerRows final : public GridRows {
public:
    explicit ServerRows(std::unique_ptr<PostgresRows> rows) : m_rows(std::move(rows)) {}
    int count() const override { return m_rows->rowCount(); }
    QVariant value(int row, int field) const override { return m_rows->value(row, field); }

private:
    std::unique_ptr<PostgresRows> m_rows;
};

} // namespace

// The query's rows, read once into memory, in the order of the declared columns, each value shown
// by its kind and mask.
class DataGridModel : public QAbstractTableModel {
public:
    explicit DataGridModel(DataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // The statement the rows come from, kept to be run again.
    QSqlQuery query;
    bool isOpen = false;

    // Reads every row of the executed query, which is then finished; the rows shown before give
    // way in one reset. False (and no rows) when the engine failed on the way.
    bool load()
    {
        const QSqlRecord record = query.record();
        QStringList fields;
        for (int i = 0; i < record.count(); ++i)
            fields << record.fieldName(i);
        // From the first row, wherever a caller left the statement.
        if (!query.isForwardOnly() && query.at() != QSql::BeforeFirstRow)
            query.seek(QSql::BeforeFirstRow);
        auto rows = std::make_unique<VariantRows>(int(fields.size()));
        while (query.next())
            rows->add(query);
        const bool ok = !query.lastError().isValid();
        if (ok)
            replaceRows(std::move(fields), std::move(rows));
        else
            replaceRows({}, nullptr);
        isOpen = ok;
        if (ok)
            query.finish();
        return ok;
    }

    // SQLite: the statement run on the engine's own statement, so that no driver's row cache
    // stands between. False, with nothing read, when the statement binds a value only the driver
    // knows how to bind. Raises DbError.
    bool loadSqlite(Db &db)
    {
        const QVariantList params = query.boundValues();
        sqlite3 *h = db.sqliteHandle();
        const QByteArray sql = query.lastQuery().toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            RaiseSqliteError(db);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(st, sqlite3_finalize);
        if (sqlite3_bind_parameter_count(st) != params.size())
            return false;
        for (int i = 0; i < int(params.size()); ++i) {
            const QVariant &v = params[i];
            int rc = SQLITE_OK;
            if (BindSqliteNumber(st, i + 1, v, rc)) {
            } else if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob(st, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            } else {
                return false;
            }
            if (rc != SQLITE_OK)
                RaiseSqliteError(db);
        }
        const int width = sqlite3_column_count(st);
        QStringList fields;
        for (int i = 0; i < width; ++i)
            fields << QString::fromUtf8(sqlite3_column_name(st, i));
        auto rows = std::make_unique<SqliteRows>(width);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            rows->add(st);
        if (rc != SQLITE_DONE)
            RaiseSqliteError(db);
        replaceRows(std::move(fields), std::move(rows));
        isOpen = true;
        return true;
    }

    // PostgreSQL: the statement run through libpq on the connection's own session, its result kept
    // as libpq read it. False, with nothing run, when only the Qt driver can run it as it is.
    // Raises DbError.
    bool loadPostgres(Db &db)
    {
        std::unique_ptr<PostgresRows> result =
            PostgresRows::read(db, query.lastQuery(), query.boundValues(), query.numericalPrecisionPolicy());
        if (!result)
            return false;
        QStringList fields;
        for (int i = 0; i < result->columnCount(); ++i)
            fields << result->columnName(i);
        replaceRows(std::move(fields), std::make_unique<ServerRows>(std::move(result)));
        isOpen = true;
        return true;
    }

    void clear()
    {
        beginResetModel();
        query = QSqlQuery();
        isOpen = false;
        m_fields.clear();
        m_rows.reset();
        endResetModel();
    }

    int fieldIndex(const QString &field) const
    {
        for (int i = 0; i < int(m_fields.size()); ++i) {
            if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QVariant raw(int row, int field) const
    {
        if (field < 0 || field >= int(m_fields.size()) || row < 0 || row >= count())
            return {};
        return m_rows->value(row, field);
    }

    int count() const { return m_rows ? m_rows->count() : 0; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : count(); }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return m_grid->m_columns.empty() ? int(m_fields.size()) : int(m_grid->m_columns.size());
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
        // Without declared columns the titles are the query's field names.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_fields.size()))
            return m_fields[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    void resetShape()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // The rows read give way to these in one reset.
    void replaceRows(QStringList fields, std::unique_ptr<GridRows> rows)
    {
        beginResetModel();
        m_fields = std::move(fields);
        std::swap(m_rows, rows);
        endResetModel();
    }

    DataGrid *m_grid;
    QStringList m_fields;
    std::unique_ptr<GridRows> m_rows;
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

// Runs the model's statement on the engine's own interface where it can; false when only the Qt
// driver can run it. Raises DbError.
bool DataGrid::loadDirect()
{
    if (!m_db || m_model->query.isActive())
        return false;
    if (m_db->isSqlite())
        return m_model->loadSqlite(*m_db);
    try {
        return m_model->loadPostgres(*m_db);
    } catch (...) {
        // The server's failure leaves no rows of an earlier read behind.
        m_model->clear();
        throw;
    }
}

void DataGrid::open(DbQuery &query)
{
    m_db = &query.db();
    QSqlQuery &q = query.sqlQuery();
    // The grid takes the statement over; the caller's query is spent.
    if (!q.isActive()) {
        m_model->query = std::move(q);
        if (loadDirect()) {
            for (int c = 0; c < int(m_columns.size()); ++c)
                setColWidth(c, m_columns[size_t(c)].width);
            setCurrentRecord(0);
            return;
        }
        q = std::move(m_model->query);
    }
    // SQLite hands the rows over one at a time; PostgreSQL's come whole, and a statement read
    // once from the start may take them either way.
    if (!q.isActive()) {
        q.setForwardOnly(m_db->isSqlite());
        query.exec();
    }
    m_model->query = std::move(q);
    if (!m_model->load()) {
        const QSqlError error = m_model->query.lastError();
        m_model->clear();
        m_db->raise(error);
    }
    for (int c = 0; c < int(m_columns.size()); ++c)
        setColWidth(c, m_columns[size_t(c)].width);
    setCurrentRecord(0);
}

void DataGrid::refresh()
{
    if (!isOpen())
        return;
    const int row = currentRecord();
    QSqlQuery &q = m_model->query;
    if (loadDirect()) {
        for (int c = 0; c < int(m_columns.size()); ++c)
            setColWidth(c, m_columns[size_t(c)].width);
        setCurrentRecord(std::min(row, recordCount() - 1));
        return;
    }
    if (!q.exec() && m_db && m_db->isPostgres() && q.lastError().nativeErrorCode() == u"26000") {
        // The statement was prepared on a session of the connection that is gone (the connection
        // was made again since): it is prepared anew on the new one. Statement names are never
        // reused within the program, so no other statement can answer to the old name.
        QSqlQuery fresh(m_db->connection());
        fresh.setForwardOnly(q.isForwardOnly());
        if (!fresh.prepare(q.lastQuery()))
            m_db->raise(fresh.lastError());
        const QVariantList values = q.boundValues();
        for (int i = 0; i < values.size(); ++i)
            fresh.bindValue(i, values[i]);
        q = std::move(fresh);
        q.exec();
    }
    if (!q.isActive() || !m_model->load()) {
        const QSqlError error = q.lastError();
        m_model->clear();
        if (m_db)
            m_db->raise(error);
        return;
    }
    for (int c = 0; c < int(m_columns.size()); ++c)
        setColWidth(c, m_columns[size_t(c)].width);
    setCurrentRecord(std::min(row, recordCount() - 1));
}

void DataGrid::close()
{
    m_model->clear();
}

bool DataGrid::isOpen() const
{
    return m_model->isOpen;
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
