/*
 * Runs the cost-ledger update as one locked transaction between the database and an in-memory copy
 * of its tables. UpdateCostLedger takes the locks, has ReadCostLedgerData load foods, sheets and
 * lines, and passes them to RunCostLedgerSteps, which hands changed rows to DbLedgerWriter before
 * the commit. RowReader and RowWriter hide whether a statement runs on the SQLite handle or
 * through DbQuery. Columns are addressed by position, so the SQL texts, the column lists and the
 * numbers in the reads and binds must change together.
 */
#include "costing/CostLedgerStore.h"

#include "common/Errors.h"
#include "common/Messages.h"
#include "costing/CostLedgerLog.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbRowUpdate.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Record.h"
#include "data/Schema.h"
#include "data/TableLock.h"

#include <QHash>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// Serves both as text inside the SELECTs and, split at the exact separator ", ", as the column
// list of the UPDATEs. It must be defined before the lists below, which are built from it at
// start-up in the order they are written.
const QString kIngr = QStringLiteral("Ingr1, Ingr2, Ingr3, Ingr4, Ingr5, Ingr6, Ingr7, Ingr8");
const QStringList kIngrColumns = kIngr.split(QStringLiteral(", "));

// The columns each kind of changed row writes, in the order of its values, and the keys.
const QStringList kLineKey{QStringLiteral("CostNo"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID")};
// Twelve values: four at 0 to 3, the nutrients at 4 to 11. The key of three columns therefore
// binds at 12 to 14.
const QStringList kIngredientLineColumns =
    QStringList{QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Yield"), QStringLiteral("SubTotal")}
    + kIngrColumns;
// Thirteen values: three amounts at 0 to 2, the nutrients at 3 to 10, FreeInt at 11 and LastDate
// at 12, which puts CostNo at 13.
const QStringList kSheetColumns = QStringList{QStringLiteral("SumTotal"), QStringLiteral("Genka"), QStringLiteral("Perfoods")}
                                  + kIngrColumns + QStringList{QStringLiteral("FreeInt"), QStringLiteral("LastDate")};
// SubTotal comes last here, after clsid, and not before the nutrients as in the ingredient list.
// The key binds at 13 to 15.
const QStringList kComponentLineColumns = QStringList{QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Yield")}
                                          + kIngrColumns
                                          + QStringList{QStringLiteral("clsid"), QStringLiteral("SubTotal")};

// An UPDATE of one row: the columns' values, then the key's, as parameters.
QString updateSql(const QString &table, const QStringList &set, const QStringList &keys)
{
    // The joins supply the text between names and the pattern supplies the last "= ?". Columns
    // Price and LastDate with key ID give "SET Price = ?, LastDate = ? WHERE ID = ?".
    return QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
        .arg(table, set.join(QStringLiteral(" = ?, ")), keys.join(QStringLiteral(" = ? AND ")));
}

// The rows of one query, read column by column. On SQLite through the engine's own statement, so
// that the three tables are read without the general query class's work per value; elsewhere a
// DbQuery. Values read as DbQuery reads them (NULL as 0, "" or false).
class RowReader {
public:
    // A null handle selects the DbQuery path, where the query is executed at once; on SQLite the
    // first next() starts it. From then on m_statement tells the two paths apart. If preparing
    // fails, SQLite leaves the statement null, so nothing is left to finalize although the
    // destructor does not run.
    RowReader(Db &db, const QString &sql) : m_handle(db.isSqlite() ? db.sqliteHandle() : nullptr)
    {
        if (!m_handle) {
            m_query = std::make_unique<DbQuery>(db, sql);
            m_query->exec();
            return;
        }
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK)
            throw error();
    }
    ~RowReader()
    {
        if (m_statement)
            sqlite3_finalize(m_statement);
    }
    // The statement has one owner; a copy would finalize it a second time.
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // Moves to the next row, the first call to the first row, so columns may be read only after it
    // has returned true.
    bool next()
    {
        if (!m_statement)
            return m_query->next();
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        // Anything but a clean end is raised, so that a read broken off halfway cannot pass for a
        // shorter table.
        if (rc != SQLITE_DONE)
            throw error();
        return false;
    }
    bool isNull(int c) const
    {
        return m_statement ? sqlite3_column_type(m_statement, c) == SQLITE_NULL : m_query->isNull(c);
    }
    int integer(int c) const { return m_statement ? int(sqlite3_column_int64(m_statement, c)) : m_query->integer(c); }
    bool boolean(int c) const { return m_statement ? sqlite3_column_int64(m_statement, c) != 0 : m_query->boolean(c); }
    double real(int c) const { return m_statement ? sqlite3_column_double(m_statement, c) : m_query->real(c); }
    // On SQLite the column holds the raw integer of a Currency, taken over without scaling;
    // RowWriter stores the same form through raw().
    Currency money(int c) const
    {
        return m_statement ? Currency::fromRaw(sqlite3_column_int64(m_statement, c)) : m_query->money(c);
    }
    QString text(int c) const
    {
        if (!m_statement)
            return m_query->text(c);
        // The text call comes first because it may convert the value to UTF-16, and the byte count
        // must be that of the converted text. Twelve bytes make six QChars. The pointer lasts only
        // until the statement moves on, so the characters are copied into the QString.
        const void *chars = sqlite3_column_text16(m_statement, c);
        if (!chars)
            return QStringLiteral("");
        return QString(static_cast<const QChar *>(chars), sqlite3_column_bytes16(m_statement, c) / int(sizeof(QChar)));
    }

private:
    // Code and message belong to the connection's latest call, so this must run before any other
    // call on the handle.
    DbError error() const
    {
        const int code = sqlite3_extended_errcode(m_handle);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
        return DbError(ClassifySqliteError(code, message), message, QString::number(code));
    }

    // Borrowed from the Db, which must outlive the reader; only the statement is owned here.
    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    std::unique_ptr<DbQuery> m_query;
};

// Reads the nutrients from consecutive columns starting at first. Taking the array by reference
// lets the compiler reject one of another length.
void readIngr(const RowReader &q, int first, Currency (&ingr)[NutrientCount])
{
    for (int k = 0; k < NutrientCount; ++k)
        ingr[k] = q.money(first + k);
}

// Keeps NULL apart from a stored 0, which real() alone would not do.
std::optional<double> optionalReal(const RowReader &q, int column)
{
    if (q.isNull(column))
        return std::nullopt;
    return q.real(column);
}

// Tells a lock held elsewhere from a real failure; UpdateCostLedger answers the first with a
// warning and the busy text.
bool isBusy(const DbError &e)
{
    return e.kind() == DbErrorKind::RelatedBusy || e.kind() == DbErrorKind::RowLocked;
}

// One UPDATE run for many rows. On SQLite it is the engine's own prepared statement, so that tens
// of thousands of rows are written without the general query class's work per call; elsewhere a
// DbQuery. Values are stored as DbQuery stores them.
class RowWriter {
public:
    // Prepares the UPDATE once; each row then binds its values and calls run(). The table
    // definition is kept by pointer for the text checks, so it must outlive the writer.
    RowWriter(Db &db, const TableDef &table, const QString &sql)
        : m_table(&table), m_handle(db.isSqlite() ? db.sqliteHandle() : nullptr)
    {
        if (!m_handle) {
            m_query = std::make_unique<DbQuery>(db, sql);
            return;
        }
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK)
            raise();
    }
    ~RowWriter()
    {
        if (m_statement)
            sqlite3_finalize(m_statement);
    }
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // Positions count from 0 as in DbQuery, while SQLite counts parameters from 1, hence the
    // position + 1 in the calls to the engine.
    RowWriter &bind(int position, int value) { return bindInteger(position, value); }
    RowWriter &bind(int position, Currency value) { return bindInteger(position, value.raw()); }
    RowWriter &bind(int position, double value)
    {
        if (!m_statement) {
            m_query->bind(position, value);
            return *this;
        }
        // SQLite would store a NaN as NULL without reporting it, so a value that is not finite is
        // raised here.
        if (!std::isfinite(value))
            throw InvalidFloatOperation();
        check(sqlite3_bind_double(m_statement, position + 1, value));
        return *this;
    }
    // A text as its column stores it (the record layer's write rules: checked against the column,
    // an empty text as NULL).
    RowWriter &bind(int position, const ColumnDef &column, const QString &value)
    {
        const QVariant v = ColumnParam(*m_table, column, value);
        if (!m_statement) {
            m_query->sqlQuery().bindValue(position, v);
            return *this;
        }
        if (v.isNull())
            check(sqlite3_bind_null(m_statement, position + 1));
        else
            bindText(position, v.toString());
        return *this;
    }
    RowWriter &bind(int position, const QDateTime &value)
    {
        if (!m_statement) {
            m_query->bind(position, value);
            return *this;
        }
        if (!value.isValid()) {
            check(sqlite3_bind_null(m_statement, position + 1));
            return *this;
        }
        // The text form comes from DbValue::param, so the format of the timestamp is not spelled
        // out a second time here.
        bindText(position, DbValue::param(value).toString());
        return *this;
    }

    void run()
    {
        if (!m_statement) {
            m_query->exec();
            return;
        }
        // An UPDATE that matches no row also ends in SQLITE_DONE, so run() does not report a
        // missing key.
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            // The error is taken before the reset, which is itself a call on the connection and
            // could replace it.
            const DbError e = error();
            sqlite3_reset(m_statement);
            throw e;
        }
        // Without the reset the statement could not take the next row's values. The old bindings
        // survive it, so a caller has to bind every position again.
        sqlite3_reset(m_statement);
    }

private:
    void bindText(int position, const QString &text)
    {
        // SQLite is told to copy the text, because callers pass temporaries that are gone before
        // run(). The length is in bytes: three QChars give 6.
        check(sqlite3_bind_text16(m_statement, position + 1, text.utf16(), int(text.size() * sizeof(QChar)),
                                  SQLITE_TRANSIENT));
    }
    RowWriter &bindInteger(int position, qint64 value)
    {
        if (!m_statement) {
            m_query->bind(position, value);
            return *this;
        }
        check(sqlite3_bind_int64(m_statement, position + 1, value));
        return *this;
    }
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            raise();
    }
    DbError error() const
    {
        const int code = sqlite3_extended_errcode(m_handle);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
        return DbError(ClassifySqliteError(code, message), message, QString::number(code));
    }
    [[noreturn]] void raise() const { throw error(); }

    const TableDef *m_table;
    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    std::unique_ptr<DbQuery> m_query;
};

// The nutrients as parameters for the PostgreSQL path, in the order of kIngrColumns.
QVariantList moneyValues(const Currency (&ingr)[NutrientCount])
{
    QVariantList out;
    for (const Currency &c : ingr)
        out << DbValue::param(c);
    return out;
}

// Writes the changed rows with one prepared statement per kind of row; on PostgreSQL many rows
// to a statement (DbRowUpdate).
class DbLedgerWriter : public CostLedgerWriter {
public:
    // An invalid time is replaced by the current one, so the food stamps always have a base. The
    // schema must define CostDetl and its Unit column, since both lookups are dereferenced at
    // once.
    DbLedgerWriter(Db &db, const QDateTime &now)
        : m_db(db), m_now(now.isValid() ? now : QDateTime::currentDateTime()), m_lines(*FindTable(QStringLiteral("CostDetl"))), m_unit(*m_lines.column(QStringLiteral("Unit")))
    {
    }

    void writeFoodPrices(const std::vector<const LedgerFood *> &foods) override
    {
        if (foods.empty())
            return;
        // The version column is stamped as the record layer stamps it, later than any stamp a
        // register window may hold, so that a food register opened before the run can no longer
        // write its old price back.
        QDateTime stamp = m_now;
        {
            DbQuery latest(m_db, QStringLiteral("SELECT MAX(LastDate) FROM FoodsPri"));
            if (latest.first() && !latest.isNull(0)) {
                const QDateTime before = latest.timestamp(0);
                // Equal stamps are moved on as well. With a newest stamp of 10:00:00.500 and a run
                // time of 10:00:00.200 the foods get 10:00:00.501; a run time of 10:00:00.900 is
                // kept.
                if (before.isValid() && !(stamp > before))
                    stamp = before.addMSecs(1);
            }
        }
        RowWriter q(m_db, *FindTable(QStringLiteral("FoodsPri")),
                    QStringLiteral("UPDATE FoodsPri SET Price = ?, LastDate = ? WHERE ID = ?"));
        // All the foods share one stamp. An error here is not caught, so it ends the run and
        // UpdateCostLedger rolls back.
        for (const LedgerFood *f : foods)
            q.bind(0, f->Price).bind(1, stamp).bind(2, f->ID).run();
    }

    std::vector<bool> writeIngredientLines(const std::vector<const LedgerLine *> &lines) override
    {
        // Entry i answers for lines[i]. It starts as true and is cleared only when that line is
        // refused on its own below.
        std::vector<bool> written(lines.size(), true);
        if (lines.empty())
            return written;
        RowWriter q(m_db, m_lines, updateSql(m_lines.name, kIngredientLineColumns, kLineKey));
        // Shared by the batch and the single retries, so a line is written with the same values
        // either way.
        const auto write = [&](const LedgerLine &l) {
            q.bind(0, m_unit, l.Unit).bind(1, l.Price).bind(2, l.Yield).bind(3, l.SubTotal);
            for (int k = 0; k < NutrientCount; ++k)
                q.bind(4 + k, l.Ingr[k]);
            q.bind(12, l.CostNo).bind(13, l.ItemNo).bind(14, l.FoodsID).run();
        };
        try {
            // A refused line leaves this block before the commit, and the transaction object is
            // destroyed before the handler is entered. The retries therefore do not build on a
            // half-written batch.
            DbTransaction all(m_db);
            if (m_db.isPostgres()) {
                DbRowUpdate update(m_db, m_lines, kIngredientLineColumns, kLineKey);
                // Values go in the order of the columns and then the key: 4 + 8 + 3 = 15 for a
                // line.
                for (const LedgerLine *l : lines)
                    update.add(QVariantList{unitParam(*l), DbValue::param(l->Price), DbValue::param(l->Yield),
                                            DbValue::param(l->SubTotal)}
                               + moneyValues(l->Ingr) + lineKey(*l));
                update.finish();
            } else {
                for (const LedgerLine *l : lines)
                    write(*l);
            }
            all.commit();
            return written;
        } catch (const DbError &) {
            // Some line was refused: each line again on its own, so that only the refused ones
            // are left as they were.
        }
        // Uses the single-row statement on PostgreSQL too. If the second of three lines is
        // refused, the result is true, false, true. Errors other than DbError still end the run.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            try {
                DbTransaction one(m_db);
                write(*lines[i]);
                one.commit();
            } catch (const DbError &) {
                written[i] = false;
            }
        }
        return written;
    }

    // Unlike ingredient lines, sheets have no retry one by one: an error passes to the caller and
    // ends the run.
    void writeSheets(const std::vector<const LedgerSheet *> &sheets) override
    {
        if (sheets.empty())
            return;
        const TableDef &table = *FindTable(QStringLiteral("CostMast"));
        const QStringList key{QStringLiteral("CostNo")};
        if (m_db.isPostgres()) {
            DbRowUpdate update(m_db, table, kSheetColumns, key);
            for (const LedgerSheet *s : sheets)
                update.add(QVariantList{DbValue::param(s->SumTotal), DbValue::param(s->Genka), DbValue::param(s->Perfoods)}
                           + moneyValues(s->Ingr)
                           + QVariantList{DbValue::param(s->FreeInt), DbValue::param(s->LastDate), DbValue::param(s->CostNo)});
            update.finish();
            return;
        }
        RowWriter q(m_db, table, updateSql(table.name, kSheetColumns, key));
        for (const LedgerSheet *s : sheets) {
            q.bind(0, s->SumTotal).bind(1, s->Genka).bind(2, s->Perfoods);
            for (int k = 0; k < NutrientCount; ++k)
                q.bind(3 + k, s->Ingr[k]);
            // The eight nutrients fill 3 to 10, so the remaining columns go on at 11 and the key
            // closes the list.
            q.bind(11, s->FreeInt).bind(12, s->LastDate).bind(13, s->CostNo).run();
        }
    }

    // An error passes to the caller here as well, so a refused component line undoes the whole run
    // and not just that line.
    void writeComponentLines(const std::vector<const LedgerLine *> &lines) override
    {
        if (lines.empty())
            return;
        if (m_db.isPostgres()) {
            DbRowUpdate update(m_db, m_lines, kComponentLineColumns, kLineKey);
            for (const LedgerLine *l : lines)
                update.add(QVariantList{unitParam(*l), DbValue::param(l->Price), DbValue::param(l->Yield)}
                           + moneyValues(l->Ingr)
                           + QVariantList{DbValue::param(l->clsid), DbValue::param(l->SubTotal)} + lineKey(*l));
            update.finish();
            return;
        }
        RowWriter q(m_db, m_lines, updateSql(m_lines.name, kComponentLineColumns, kLineKey));
        for (const LedgerLine *l : lines) {
            q.bind(0, m_unit, l->Unit).bind(1, l->Price).bind(2, l->Yield);
            for (int k = 0; k < NutrientCount; ++k)
                q.bind(3 + k, l->Ingr[k]);
            q.bind(11, l->clsid).bind(12, l->SubTotal).bind(13, l->CostNo).bind(14, l->ItemNo).bind(15, l->FoodsID).run();
        }
    }

private:
    // The same conversion RowWriter applies when it binds the unit, so both paths store the text
    // alike.
    QVariant unitParam(const LedgerLine &l) const { return ColumnParam(m_lines, m_unit, l.Unit); }
    // Must keep the order of kLineKey and stand last in a row's values, as the key follows the SET
    // columns.
    static QVariantList lineKey(const LedgerLine &l)
    {
        return {DbValue::param(l.CostNo), DbValue::param(l.ItemNo), DbValue::param(l.FoodsID)};
    }

    Db &m_db;
    QDateTime m_now;
    // Declared before m_unit, whose initializer looks the column up in this table.
    const TableDef &m_lines;
    const ColumnDef &m_unit;
};

// A log that cannot be saved is reported and goes no further. UpdateCostLedger also saves the log
// after its commit while still inside its try block, and an exception from here would turn a
// committed run into a reported failure.
void saveLog(const QStringList &log, const QString &folder)
{
    try {
        SaveCostLedgerLog(log, folder);
    } catch (const std::exception &e) {
        // The text was built with toStdString, which yields UTF-8, so it is read back as such.
        ShowMessage(MsgKind::Error, MsgButtons::Ok, QString::fromUtf8(e.what()));
    }
}

} // namespace

CostLedgerData ReadCostLedgerData(Db &db)
{
    CostLedgerData data;
    const FoundInfoRow company = ReadFoundInfo(db);
    data.Flg1 = company.Flg1;
    data.Flg2 = company.Flg2;
    data.calendar = TaxCalendar(company.TaxDate);

    // Suppliers are read first, so each food can look up its TaxFrac in memory; a food whose
    // supplier is not found gets 0.
    QHash<int, int> taxFrac;
    RowReader suppliers(db, QStringLiteral("SELECT ID, TaxFrac FROM Supplier"));
    while (suppliers.next())
        taxFrac.insert(suppliers.integer(0), suppliers.integer(1));

    RowReader foods(db, QStringLiteral("SELECT ID, SupplierID, Unit, Number, Price, TaxChk, Taxation, LastPrice, Yield, "
                                     "weight, %1, FoodsName FROM FoodsPri ORDER BY ID")
                            .arg(kIngr));
    while (foods.next()) {
        // The reference holds only until the next emplace_back, which may move the vector's
        // elements.
        LedgerFood &f = data.foods.emplace_back();
        f.ID = foods.integer(0);
        f.TaxFrac = taxFrac.value(foods.integer(1), 0);
        f.Unit = foods.text(2);
        f.Number = foods.real(3);
        f.Price = foods.money(4);
        f.TaxChk = foods.boolean(5);
        f.Taxation = foods.text(6);
        // For a NULL the field stays as it was constructed; money() would return 0 and hide the
        // difference.
        if (!foods.isNull(7))
            f.LastPrice = foods.money(7);
        f.Yield = foods.real(8);
        f.weight = foods.integer(9);
        readIngr(foods, 10, f.Ingr);
        // The name follows the nutrients, so its column is 10 + 8 = 18.
        f.FoodsName = foods.text(10 + NutrientCount);
    }

    RowReader sheets(db, QStringLiteral("SELECT CostNo, CostName, LossRate, SauceCk, Sauce, Tani, Unit, SumTotal, Genka, "
                                      "Perfoods, FreeInt, %1 FROM CostMast ORDER BY CostNo")
                             .arg(kIngr));
    while (sheets.next()) {
        LedgerSheet &s = data.sheets.emplace_back();
        s.CostNo = sheets.integer(0);
        s.CostName = sheets.text(1);
        s.LossRate = optionalReal(sheets, 2);
        s.SauceCk = sheets.boolean(3);
        s.Sauce = optionalReal(sheets, 4);
        s.Tani = sheets.text(5);
        s.Unit = sheets.text(6);
        s.SumTotal = sheets.money(7);
        s.Genka = sheets.money(8);
        s.Perfoods = sheets.money(9);
        s.FreeInt = sheets.integer(10);
        readIngr(sheets, 11, s.Ingr);
    }

    // The order brings the lines of one sheet together, by row within the sheet.
    RowReader lines(db, QStringLiteral("SELECT CostNo, ItemNo, FoodsID, clsid, NumberStr, Unit, Price, Yield, SubTotal, %1 "
                                     "FROM CostDetl ORDER BY CostNo, ItemNo, FoodsID")
                            .arg(kIngr));
    while (lines.next()) {
        LedgerLine &l = data.lines.emplace_back();
        l.CostNo = lines.integer(0);
        l.ItemNo = lines.integer(1);
        l.FoodsID = lines.integer(2);
        l.clsid = lines.integer(3);
        l.NumberStr = lines.text(4);
        l.Unit = lines.text(5);
        l.Price = lines.money(6);
        l.Yield = lines.real(7);
        l.SubTotal = lines.money(8);
        readIngr(lines, 9, l.Ingr);
    }
    return data;
}

// Returns true only after the commit. A busy database or a failed step is shown to the user,
// logged and answered with false. An error other than busy while the locks are being taken is
// thrown to the caller, and no log is saved then.
bool UpdateCostLedger(Db &db, const CostLedgerOptions &options, const CostLedgerRun &run, QStringList *logOut)
{
    QStringList log = CostLedgerLogHeader(run.now);
    // Every return goes through here, so a run that ends in false also leaves its log in the
    // folder and in logOut.
    const auto finish = [&](bool ok) {
        saveLog(log, run.logFolder);
        if (logOut)
            *logOut = log;
        return ok;
    };

    // Optional so that BeginLocked can fill it in and the handlers can end the transaction before
    // the end of the function.
    std::optional<DbTransaction> tx;
    try {
        BeginLocked(db, tx, {QStringLiteral("FoodsPri"), QStringLiteral("CostMast"), QStringLiteral("CostDetl")}, run.lockTimeoutMs);
    } catch (const DbError &e) {
        if (!isBusy(e))
            throw;
        // Ended before the message, so that no transaction stays open while the user has yet to
        // answer it.
        tx.reset();
        log << QString::fromUtf16(CostLedgerBusyText);
        ShowMessage(MsgKind::Warning, MsgButtons::Ok, QString::fromUtf16(CostLedgerBusyText));
        return finish(false);
    }

    try {
        CostLedgerData data = ReadCostLedgerData(db);
        DbLedgerWriter writer(db, run.now);
        RunCostLedgerSteps(data, options, run.now, writer, run.progress, log);
        // Still before the commit: an exception thrown by the callback rolls the run back like any
        // other.
        if (run.progress.advance)
            run.progress.advance(0, 0);
        // Inside the try block, so a commit that fails is reported in the same way as a failed
        // step.
        tx->commit();
        return finish(true);
    } catch (const std::exception &e) {
        // This also comes before the messages below, so the tables are not held while one is on
        // screen.
        tx.reset(); // rolls everything back
        const auto *dbError = dynamic_cast<const DbError *>(&e);
        if (dbError && isBusy(*dbError)) {
            log << QString::fromUtf16(CostLedgerBusyText);
            ShowMessage(MsgKind::Warning, MsgButtons::Ok, QString::fromUtf16(CostLedgerBusyText));
        } else {
            const QString text = dbError ? DbErrorText(*dbError) : QString::fromUtf8(e.what());
            // A CostLedgerStop is shown to the user but adds no line to the log here; other errors
            // add their text.
            if (!dynamic_cast<const CostLedgerStop *>(&e))
                log << text;
            ShowMessage(MsgKind::Error, MsgButtons::Ok, text);
        }
        return finish(false);
    }
}
