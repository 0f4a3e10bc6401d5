#pragma once

#include "data/Db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The database schema 2.1 as data: every table of the master-table list with its columns, key and
// indexes. The SQL of both engines, the creation and upgrade of a database, whole-row copies,
// CSV files and backups all read this one description.

// Column types as the schema names them. Each has one storage on both engines (see
// GetCreateTableSql): money and four-decimal numbers are the BIGINT count of Currency, Booleans
// SMALLINT 0/1, text VARCHAR(n) where n counts code page 932 bytes. Texts sort in Japanese order
// by the collation ja: PostgreSQL declares it on the text columns; a SQLite file declares no
// collation, so that any SQLite tool reads it, and statements name it where they sort
// (JapaneseOrder).
enum class ColType {
    VarChar,   // text of at most length code page 932 bytes
    Memo,      // text of any length
    Boolean,
    SmallInt,  // signed 16-bit
    Word,      // unsigned 16-bit
    Integer,   // signed 32-bit
    AutoInc,   // identity numbered by the engine on insert
    RecordId,  // the identity column RecordID of a table keyed by record number
    Float,     // double precision
    Money,     // Currency
    Decimal,   // four decimals, held as Currency
    Date,
    Time,
    Timestamp,
    Blob,      // raw bytes
    Graphic,   // a picture as raw bytes
};

enum class DefaultKind {
    None,   // NULL when an insert leaves the column out
    Value,  // defaultValue
    Today,  // the local date of the program's clock
};

// How a write stores values (the record gateway applies this to every row it writes):
// - a text that is empty stores NULL, as a cleared edit box did; a key column, one marked noNull,
//   or one with a text default (whose readers take NULL as that default) stores "" instead;
// - a column marked nullZero stores NULL for 0;
// - a column marked noNull stores 0, false or "" for NULL;
// - a text is refused unless code page 932 encodes it within the column's bytes and it holds no
//   NUL character; an integer outside its type's range and a number that is not finite are refused.
// Readers take NULL as 0, "", false or an invalid date, so these rules change what is stored, never
// what a reader sees.
struct ColumnDef {
    QString name;
    ColType type = ColType::Integer;
    int length = 0;                  // VarChar: the most code page 932 bytes
    DefaultKind defaultKind = DefaultKind::None;
    // The program value of a Value default: int (integer types), bool, double, Currency (money and
    // decimals), QString or QDate.
    QVariant defaultValue;
    bool spare = false;              // kept in the layout; only whole-row tools touch it
    QStringList formerNames;         // its names in older layouts, renamed by the upgrade
    // Write rules (see ColumnParam in data/Record.h); they change nothing in the DDL.
    bool nullZero = false;           // a number of 0 stores NULL ("no closing day", "no method")
    bool noNull = false;             // never stores NULL: NULL stores 0, false or "" (an empty text too)

    bool isText() const { return type == ColType::VarChar || type == ColType::Memo; }
    bool isIdentity() const { return type == ColType::AutoInc || type == ColType::RecordId; }
    // False for RecordID, which whole-row copies, CSV files and imports leave out.
    bool isCopied() const { return type != ColType::RecordId; }
    // The default as a program value (today for a Today default); an invalid QVariant for none.
    QVariant defaultFor(const QDate &today = QDate::currentDate()) const;
};

struct IndexDef {
    QString name;          // the index's own name; the SQL name is <table>_<name>
    QStringList columns;
    bool unique = false;   // no two rows share the values of its columns
};

struct TableDef {
    int number = 0;                  // position in the master-table list, 1 to 47
    QString name;
    QString description;             // the master-list text (progress, Cardtbl, messages)
    QString tableDescription;        // the description stored with the table in SchemaInfo
    bool required = false;           // a table of schema 2.1; the others are old tables
    bool copyable = false;           // offered by the register copy
    int copyOrder = 0;               // position in the copyable list
    QString copyDescription;         // its text in the copyable list
    QString formerName;              // the old table the upgrade turns into this one
    QStringList droppedColumns;      // columns of older layouts that the upgrade leaves out
    QList<ColumnDef> columns;        // in layout order, RecordID first where there is one
    QStringList primaryKey;
    QList<IndexDef> indexes;

    // An old table of schema 1.x: never created, only read by the upgrade and then dropped.
    bool isOld() const { return !required; }
    // Case-insensitive lookups; nullptr / -1 when there is no such column.
    const ColumnDef *column(const QString &columnName) const;
    int columnIndex(const QString &columnName) const;
    // The AUTOINC or RecordID column, or nullptr.
    const ColumnDef *identityColumn() const;
    bool hasRecordId() const;
    QStringList columnNames() const;
    // The columns of whole-row copies, CSV files and backups: every column but RecordID.
    QStringList copiedColumnNames() const;
};

struct TableVersion {
    int major = 0;
    int minor = 0;
    friend bool operator==(const TableVersion &, const TableVersion &) = default;
};
inline constexpr TableVersion CurrentSchemaVersion{2, 1};
// The version name FoundInfo.DbName carries in a database of schema 2.1.
inline constexpr char16_t CurrentDbName[] = u"mensalto210";
// The metadata table: TableName, Description, UserMajor, UserMinor per table.
inline constexpr char16_t SchemaInfoTable[] = u"SchemaInfo";

// The 47 tables in master-list order.
const QList<TableDef> &GetMasterTableList();
// The 18 register tables that the register copy offers, in the copyable list's order (each
// table's text there is FindTable(name)->copyDescription).
QStringList GetCopyableTables();
// The 43 tables of schema 2.1, in master-list order.
QStringList GetRequiredTables();
// A table of the master-table list by name, without regard to case; nullptr when unknown.
const TableDef *FindTable(const QString &name);

// An identifier as SQL text: quoted when it is a reserved word ("UpDate"), else as it is.
QString SqlName(const QString &identifier);
// The SQL name of an index of a table.
QString SqlIndexName(const TableDef &table, const IndexDef &index);
// The column's type with its collation and default, as CREATE TABLE writes it (without the name).
QString SqlColumnType(DbEngine engine, const ColumnDef &column);
// CREATE TABLE IF NOT EXISTS and one CREATE INDEX IF NOT EXISTS per index; empty for old tables.
QStringList GetCreateTableSql(DbEngine engine, const TableDef &table);

// What a statement writes after a text that it sorts in Japanese order ("ORDER BY CustomerNo
// COLLATE ja"): the collation that both engines know by that name (the program registers it on
// its SQLite connections; PostgreSQL holds it in the schema).
inline constexpr char16_t JapaneseOrder[] = u" COLLATE ja";
// A column as a term of ORDER BY: its SQL name, and for a text column the Japanese order.
QString SqlSortTerm(const ColumnDef &column);

// Brings the database to schema 2.1 in one transaction: upgrades the tables of older versions in
// master-list order, creates the missing tables with their indexes, seeds what the fixed tables
// lack (the FoundInfo row, the 47 Cardtbl rows, the 75 HowToTo codes; the unit words of a PricUnit
// created in this run), drops the old tables and stamps every table it made with version 2.1.
// progress(index, count, description) is called before each entry (index 1 to 47). Any failure
// rolls everything back and raises DbError (a SilentAbort raised by progress passes as it is).
void CreateOrUpgradeDatabase(Db &db,
                             const std::function<void(int index, int count, const QString &description)> &progress = {});

// Adds the indexes of the schema's description that tables of 2.1 made by an earlier build of this
// program lack, in one transaction; a unique one only where no two rows already share its values
// (those rows stay as they are, and the index with them). Gives the SQL names of the indexes made.
// Raises DbError.
QStringList AddMissingIndexes(Db &db);

// SQLite: the layout of earlier builds declared the collation ja on every text column, so that no
// SQLite tool without this program could check or query the file. Rebuilds each table whose
// declaration (or one of whose indexes) names that collation without it: a new table of the same
// columns, every row copied with its row number, the old table dropped, its indexes made again and
// its identity counter kept. All in one transaction (the caller's when one is open). progress(index,
// count, table) is called after each table. Gives the names of the tables rebuilt; nothing on
// PostgreSQL, whose columns keep the collation. Raises DbError.
QStringList RebuildCollatedTables(Db &db,
                                  const std::function<void(int index, int count, const QString &table)> &progress = {});
// SQLite: the tables that RebuildCollatedTables would rebuild, in name order (none on PostgreSQL).
QStringList CollatedTables(Db &db);

// 100, 150, 160, 170, 180, 200 or 210 by FoundInfo's version and its first row's DbName; 0 for
// anything else or no FoundInfo. Errors are shown through ReportDbError and give 0.
int DetectDbVersion(Db &db);
// The tables of schema 2.1 (GetRequiredTables) but those added since its first layout
// (SchemaAdditions.h), which the open makes when missing: true when one of them does not exist.
bool RequiredTableMissing(Db &db);
// True when at least one required table exists and every existing one is at version 2.1.
bool TablesAtCurrentVersion(Db &db);

// A table's version from the metadata table; nullopt when it has no entry there.
std::optional<TableVersion> ReadTableVersion(Db &db, const QString &table);
// Records a table's description and version (creating the metadata table when missing).
void WriteTableVersion(Db &db, const QString &table, const QString &description, TableVersion version);
// True for a table that the upgrade rebuilds: major version below 2, or exactly 2.0.
bool NeedsUpgrade(const std::optional<TableVersion> &version);

// Refuses a text that does not fit its column: raises DbError kind CannotEncode when it holds a NUL
// character or one that code page 932 cannot encode, TooLong when it takes more bytes than a
// VARCHAR column holds. The message names the table (its master-list description and name) and the
// column, with the field's caption before the column's name when one is given.
void CheckColumnText(const QString &table, const QString &column, const QString &text);
void CheckColumnText(const TableDef &table, const ColumnDef &column, QStringView text, const QString &caption = QString());
// Whether CheckColumnText accepts a text, given as UTF-8, for a column of at most maxBytes code page
// 932 bytes (0: any length), without a message: for checks made on many values at a time. Bytes
// that are no UTF-8 are refused.
bool TextFitsColumn(const char *utf8, qsizetype size, int maxBytes);
// How a message names a column: "得意先台帳(Customer)のCustomerName", or with a caption
// "得意先台帳(Customer)の得意先名(CustomerName)".
QString ColumnMessageName(const TableDef &table, const ColumnDef &column, const QString &caption = QString());

// Sets the identity counter of a table so that the next row is numbered after every existing one
// and after atLeast. Never lowers the counter.
void ResyncIdentity(Db &db, const TableDef &table, qint64 atLeast = 0);

// A column as the database's own catalogue lists it, in table order.
struct DbColumnInfo {
    QString name;   // as stored (PostgreSQL folds unquoted names to lower case)
    QString type;   // the declared type ("VARCHAR(10)", "character varying(10)", ...)
};
QList<DbColumnInfo> ReadDbColumns(Db &db, const QString &table);
