// Lookups on the schema description, the SQL made from it, table versions, version detection and
// the text checks of the data layer.

#include "data/Schema.h"
#include "data/SchemaAdditions.h"

#include "common/Cp932.h"
#include "common/Currency.h"
#include "data/DbQuery.h"

#include <QHash>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <bitset>
#include <stdexcept>

// ---- the description --------------------------------------------------------------------------

QVariant ColumnDef::defaultFor(const QDate &today) const
{
    switch (defaultKind) {
    case DefaultKind::None:
        return QVariant();
    case DefaultKind::Today:
        return today;
    case DefaultKind::Value:
        return defaultValue;
    }
    return QVariant();
}

const ColumnDef *TableDef::column(const QString &columnName) const
{
    const int i = columnIndex(columnName);
    // The pointer leads into the table's own column list, so it holds only as long as the TableDef
    // lives and its list is unchanged.
    return i < 0 ? nullptr : &columns[i];
}

// Names are compared without regard to case, as both engines do for unquoted names; callers must
// test for -1 before they index the list.
int TableDef::columnIndex(const QString &columnName) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const ColumnDef *TableDef::identityColumn() const
{
    for (const ColumnDef &c : columns)
        if (c.isIdentity())
            return &c;
    return nullptr;
}

// True only when the identity column has the type RecordId; an identity column of another type
// gives false, as does a table without one.
bool TableDef::hasRecordId() const
{
    const ColumnDef *id = identityColumn();
    return id && id->type == ColType::RecordId;
}

QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

QStringList TableDef::copiedColumnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        if (c.isCopied())
            names << c.name;
    return names;
}

QStringList GetCopyableTables()
{
    QList<const TableDef *> copyable;
    for (const TableDef &t : GetMasterTableList())
        if (t.copyable)
            copyable << &t;
    // The sort is not stable, so tables that share a copyOrder come in no fixed order; a table
    // that must be copied before another needs a lower number.
    std::sort(copyable.begin(), copyable.end(),
              [](const TableDef *a, const TableDef *b) { return a->copyOrder < b->copyOrder; });
    QStringList names;
    for (const TableDef *t : copyable)
        names << t->name;
    return names;
}

QStringList GetRequiredTables()
{
    QStringList names;
    for (const TableDef &t : GetMasterTableList())
        if (t.required)
            names << t.name;
    return names;
}

const TableDef *FindTable(const QString &name)
{
    // Built once, on the first call, under lower-case names. It keeps pointers to the entries of
    // the master table list, so that list must neither move nor change afterwards.
    static const QHash<QString, const TableDef *> byName = [] {
        QHash<QString, const TableDef *> h;
        for (const TableDef &t : GetMasterTableList())
            h.insert(t.name.toLower(), &t);
        return h;
    }();
    return byName.value(name.toLower(), nullptr);
}

// ---- SQL ------------------------------------------------------------------------------------------

QString SqlName(const QString &identifier)
{
    // Words that SQLite or PostgreSQL reserve and that may appear as table or column names.
    static const QSet<QString> reserved = {
        QStringLiteral("add"),        QStringLiteral("all"),       QStringLiteral("alter"),
        QStringLiteral("and"),        QStringLiteral("any"),       QStringLiteral("as"),
        QStringLiteral("asc"),        QStringLiteral("between"),   QStringLiteral("by"),
        QStringLiteral("case"),       QStringLiteral("cast"),      QStringLiteral("check"),
        QStringLiteral("collate"),    QStringLiteral("column"),    QStringLiteral("constraint"),
        QStringLiteral("create"),     QStringLiteral("cross"),     QStringLiteral("current_date"),
        QStringLiteral("current_time"), QStringLiteral("current_timestamp"), QStringLiteral("current_user"),
        QStringLiteral("default"),    QStringLiteral("delete"),    QStringLiteral("desc"),
        QStringLiteral("distinct"),   QStringLiteral("do"),        QStringLiteral("drop"),
        QStringLiteral("else"),       QStringLiteral("end"),       QStringLiteral("except"),
        QStringLiteral("exists"),     QStringLiteral("false"),     QStringLiteral("fetch"),
        QStringLiteral("for"),        QStringLiteral("foreign"),   QStringLiteral("from"),
        QStringLiteral("full"),       QStringLiteral("grant"),     QStringLiteral("group"),
        QStringLiteral("having"),     QStringLiteral("if"),        QStringLiteral("in"),
        QStringLiteral("index"),      QStringLiteral("inner"),     QStringLiteral("insert"),
        QStringLiteral("intersect"),  QStringLiteral("into"),      QStringLiteral("is"),
        QStringLiteral("join"),       QStringLiteral("key"),       QStringLiteral("left"),
        QStringLiteral("like"),       QStringLiteral("limit"),     QStringLiteral("natural"),
        QStringLiteral("not"),        QStringLiteral("null"),      QStringLiteral("offset"),
        QStringLiteral("on"),         QStringLiteral("only"),      QStringLiteral("or"),
        QStringLiteral("order"),      QStringLiteral("outer"),     QStringLiteral("primary"),
        QStringLiteral("references"), QStringLiteral("returning"), QStringLiteral("right"),
        QStringLiteral("select"),     QStringLiteral("set"),       QStringLiteral("some"),
        QStringLiteral("table"),      QStringLiteral("then"),      QStringLiteral("to"),
        QStringLiteral("transaction"), QStringLiteral("true"),     QStringLiteral("union"),
        QStringLiteral("unique"),     QStringLiteral("update"),    QStringLiteral("user"),
        QStringLiteral("using"),      QStringLiteral("values"),    QStringLiteral("when"),
        QStringLiteral("where"),      QStringLiteral("window"),    QStringLiteral("with"),
    };
    // Customer comes back unchanged, Order as "Order" in quotes. Ordinary names stay unquoted so
    // that PostgreSQL folds them to lower case, and statements may spell them in either case.
    if (reserved.contains(identifier.toLower()))
        return u'"' + identifier + u'"';
    return identifier;
}

QString SqlIndexName(const TableDef &table, const IndexDef &index)
{
    // Index names are shared by all tables of a database, and the description reuses some.
    return table.name + u'_' + index.name;
}

namespace {

// Used for columns whose default is a fixed value. The literal has to fit the type that
// SqlColumnType declares for the column, not the type the program uses.
QString sqlLiteral(const ColumnDef &c)
{
    const QVariant &v = c.defaultValue;
    switch (c.type) {
    case ColType::VarChar:
    case ColType::Memo: {
        QString s = v.toString();
        // A quote inside the text is doubled, or it would end the literal: O'Neil becomes
        // 'O''Neil'.
        s.replace(u'\'', QStringLiteral("''"));
        return u'\'' + s + u'\'';
    }
    case ColType::Date:
        return u'\'' + v.toDate().toString(Qt::ISODate) + u'\'';
    case ColType::Boolean:
        // Booleans are SMALLINT columns, and PostgreSQL would refuse true or false as a default
        // there.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ColType::Money:
    case ColType::Decimal:
        // Money and Decimal columns are BIGINT and hold the raw integer of a Currency, so the
        // default is written in that raw form and not as a decimal number.
        return QString::number(v.value<Currency>().raw());
    case ColType::Float:
        // 17 significant digits are enough for a double to be read back exactly as it was.
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return QString::number(v.toLongLong());
    }
}

} // namespace

QString SqlColumnType(DbEngine engine, const ColumnDef &c)
{
    const bool pg = engine == DbEngine::PostgreSQL;
    QString type;
    switch (c.type) {
    // PostgreSQL keeps the Japanese collation on the column. A SQLite file declares none, so that
    // any SQLite tool reads, checks and repairs it; statements name the collation where they sort.
    case ColType::VarChar:
        // The length is a limit in code page 932 bytes (see CheckColumnText), while PostgreSQL
        // counts characters. A character takes at least one byte, so a text that passed the check
        // also fits here. The collation ja must exist in the PostgreSQL database before a table is
        // created.
        type = QStringLiteral("VARCHAR(%1)").arg(c.length) + (pg ? QStringLiteral(" COLLATE ja") : QString());
        break;
    case ColType::Memo: type = pg ? QStringLiteral("TEXT COLLATE ja") : QStringLiteral("TEXT"); break;
    case ColType::Boolean:
    case ColType::SmallInt: type = QStringLiteral("SMALLINT"); break;
    case ColType::Word:
    case ColType::Integer: type = QStringLiteral("INTEGER"); break;
    case ColType::AutoInc:
    case ColType::RecordId:
        // SQLite accepts AUTOINCREMENT only in this exact form, which makes the column the primary
        // key; GetCreateTableSql therefore leaves out its own key clause. BY DEFAULT lets
        // PostgreSQL take a number given by an insert, but the sequence does not follow such
        // numbers: ResyncIdentity moves it on.
        type = pg ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    case ColType::Float: type = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"); break;
    case ColType::Money:
    case ColType::Decimal: type = QStringLiteral("BIGINT"); break;
    case ColType::Date: type = QStringLiteral("DATE"); break;
    case ColType::Time: type = QStringLiteral("TIME"); break;
    case ColType::Timestamp: type = QStringLiteral("TIMESTAMP"); break;
    case ColType::Blob:
    case ColType::Graphic: type = pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"); break;
    }
    switch (c.defaultKind) {
    case DefaultKind::None:
        break;
    case DefaultKind::Today:
        // The local date: SQLite's CURRENT_DATE is UTC; the PostgreSQL session runs in the
        // program's time zone (Db sets it).
        type += pg ? QStringLiteral(" DEFAULT CURRENT_DATE") : QStringLiteral(" DEFAULT (date('now', 'localtime'))");
        break;
    case DefaultKind::Value:
        type += QStringLiteral(" DEFAULT ") + sqlLiteral(c);
        break;
    }
    return type;
}

// The collation text is appended directly to the name, so JapaneseOrder has to begin with its own
// space. Columns that hold no text sort in the engine's natural order.
QString SqlSortTerm(const ColumnDef &column)
{
    return column.isText() ? SqlName(column.name) + QString::fromUtf16(JapaneseOrder) : SqlName(column.name);
}

QStringList GetCreateTableSql(DbEngine engine, const TableDef &table)
{
    // A table marked old, or one described without columns, yields an empty list, so the caller
    // has nothing to run for it.
    if (table.isOld() || table.columns.isEmpty())
        return {};
    const bool sqlite = engine == DbEngine::SQLite;
    const ColumnDef *identity = table.identityColumn();
    QStringList parts;
    for (const ColumnDef &c : table.columns) {
        QString part = SqlName(c.name) + u' ' + SqlColumnType(engine, c);
        // A key column holds no NULL on either engine (PostgreSQL implies it, SQLite would not).
        if (sqlite && !c.isIdentity() && table.primaryKey.contains(c.name, Qt::CaseInsensitive))
            part += QStringLiteral(" NOT NULL");
        parts << part;
    }
    // A SQLite identity column already carries PRIMARY KEY in its type, and a second key clause
    // would make the statement fail. In the other cases the key is declared here, with its columns
    // in the order of the description.
    if (!(sqlite && identity)) {
        QStringList key;
        for (const QString &k : table.primaryKey)
            key << SqlName(k);
        parts << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + u')';
    }
    QStringList sql;
    // The table comes first in the list because the index statements after it need it. IF NOT
    // EXISTS lets the list run again on an existing database, but a table that is already there
    // keeps its old columns: changes to the description do not reach it this way.
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + SqlName(table.name) + QStringLiteral(" (")
            + parts.join(QStringLiteral(", ")) + u')';
    for (const IndexDef &ix : table.indexes) {
        QStringList cols;
        for (const QString &c : ix.columns)
            cols << SqlName(c);
        sql << (ix.unique ? QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") : QStringLiteral("CREATE INDEX IF NOT EXISTS "))
                + SqlIndexName(table, ix) + QStringLiteral(" ON ")
                + SqlName(table.name) + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + u')';
    }
    return sql;
}

// ---- table versions ---------------------------------------------------------------------------

namespace {
QString schemaInfo()
{
    return QString::fromUtf16(SchemaInfoTable);
}
} // namespace

std::optional<TableVersion> ReadTableVersion(Db &db, const QString &table)
{
    // Without this test the SELECT would raise on a database that has no SchemaInfo yet. The
    // caller gets nullopt both for that case and for a table without an entry.
    if (!db.tableExists(schemaInfo()))
        return std::nullopt;
    DbQuery q(db, QStringLiteral("SELECT UserMajor, UserMinor FROM SchemaInfo WHERE lower(TableName) = lower(?)"));
    q.bind(0, table);
    if (!q.first())
        return std::nullopt;
    return TableVersion{q.integer(0), q.integer(1)};
}

void WriteTableVersion(Db &db, const QString &table, const QString &description, TableVersion version)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaInfo (TableName VARCHAR(40) NOT NULL PRIMARY KEY, "
                           "Description VARCHAR(40), UserMajor INTEGER, UserMinor INTEGER)"));
    // The old entry is deleted rather than overwritten because the primary key compares names by
    // case: an entry for "customer" would otherwise remain beside a new one for "Customer".
    DbQuery del(db, QStringLiteral("DELETE FROM SchemaInfo WHERE lower(TableName) = lower(?)"));
    del.bind(0, table).exec();
    // A table of the description is recorded in the description's spelling, whatever case the
    // caller used; another name is stored as given.
    const TableDef *def = FindTable(table);
    DbQuery ins(db, QStringLiteral("INSERT INTO SchemaInfo (TableName, Description, UserMajor, UserMinor) "
                                   "VALUES (?, ?, ?, ?)"));
    ins.bind(0, def ? def->name : table).bind(1, description).bind(2, version.major).bind(3, version.minor).exec();
}

bool NeedsUpgrade(const std::optional<TableVersion> &version)
{
    const TableVersion v = version.value_or(TableVersion{});
    // Versions 1.8 and 2.0 need the upgrade, 2.1 does not. A table without a recorded version is
    // judged as a default TableVersion.
    return v.major < 2 || (v.major == 2 && v.minor == 0);
}

// ---- version detection ------------------------------------------------------------------------

QList<DbColumnInfo> ReadDbColumns(Db &db, const QString &table)
{
    // Both queries give the columns in table order, and no rows instead of an error when the table
    // does not exist (to_regclass then gives NULL). On PostgreSQL the conditions leave out the
    // system columns, numbered below 1, and dropped columns, which stay in pg_attribute.
    const QString sql = db.isSqlite()
        ? QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid")
        : QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                         "WHERE a.attrelid = to_regclass(CAST(? AS text)) AND a.attnum > 0 AND NOT a.attisdropped "
                         "ORDER BY a.attnum");
    DbQuery q(db, sql);
    q.bind(0, table).exec();
    QList<DbColumnInfo> columns;
    while (q.next())
        columns << DbColumnInfo{q.text(0), q.text(1)};
    return columns;
}

namespace {

// Read once by the callers, which then look up many tables without a query for each. The names are
// in lower case, so lookups must be too.
QSet<QString> lowerTableNames(Db &db)
{
    QSet<QString> names;
    for (const QString &n : db.tableNames())
        names.insert(n.toLower());
    return names;
}

bool hasColumn(const QList<DbColumnInfo> &columns, const QString &name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const DbColumnInfo &c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

int DetectDbVersion(Db &db)
{
    // An error while reading does not leave this function: it is reported and the answer is 0, the
    // same as for a database that is not recognised.
    try {
        const QString foundInfo = QStringLiteral("FoundInfo");
        if (!db.tableExists(foundInfo))
            return 0;
        const std::optional<TableVersion> version = ReadTableVersion(db, foundInfo);
        if (!version)
            return 0;
        // Looks at the columns before naming them in SQL, since a FoundInfo table may lack DbName
        // or RecordID and the query would then raise.
        const QList<DbColumnInfo> columns = ReadDbColumns(db, foundInfo);
        if (!hasColumn(columns, QStringLiteral("DbName")))
            return 0;
        // The first row is the one with the lowest record number.
        DbQuery q(db, hasColumn(columns, QStringLiteral("RecordID"))
                          ? QStringLiteral("SELECT DbName FROM FoundInfo ORDER BY RecordID LIMIT 1")
                          : QStringLiteral("SELECT DbName FROM FoundInfo LIMIT 1"));
        if (!q.first())
            return 0;
        const QString name = q.text(0);
        struct Known {
            TableVersion version;
            const char16_t *name;
            int result;
        };
        static const Known known[] = {
            {{1, 0}, u"Vmoov100", 100},    {{1, 5}, u"vmov150", 150},     {{1, 6}, u"vmov160", 160},
            {{1, 6}, u"mensalto160", 160}, {{1, 7}, u"mensalto170", 170}, {{1, 8}, u"mensalto180", 180},
            {{2, 0}, u"mensalto200", 200}, {{2, 1}, CurrentDbName, 210},
        };
        // Version and name must both match, the name by case. Version 1.6 with "mensalto160" gives
        // 160, but 1.7 with that name gives 0.
        for (const Known &k : known)
            if (k.version == *version && name == QStringView(k.name))
                return k.result;
        return 0;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return 0;
    }
}

bool RequiredTableMissing(Db &db)
{
    const QSet<QString> present = lowerTableNames(db);
    // Tables for which IsAddedTable is true do not count, so a database that lacks only those is
    // not reported as incomplete.
    for (const TableDef &t : GetMasterTableList())
        if (t.required && !IsAddedTable(t) && !present.contains(t.name.toLower()))
            return true;
    return false;
}

bool TablesAtCurrentVersion(Db &db)
{
    const QSet<QString> present = lowerTableNames(db);
    // Tells a database whose tables are current from one that has none of them: without a single
    // required table present the loop finds no mismatch, yet the answer must be false.
    bool any = false;
    for (const QString &name : GetRequiredTables()) {
        if (!present.contains(name.toLower()))
            continue;
        // A table that is present but has no version entry gives nullopt, which differs from the
        // current version, so it also makes the answer false.
        if (ReadTableVersion(db, name) != CurrentSchemaVersion)
            return false;
        any = true;
    }
    return any;
}

// ---- text checks ------------------------------------------------------------------------------

namespace {

// Whether code page 932 encodes a character (a UTF-16 unit; no surrogate is encodable): learnt
// from the encoder a block of 256 characters at a time, each character alone, and kept per thread.
// Texts are checked on every write, and the encoder is slow next to a table look-up.
bool cp932Encodes(char16_t c)
{
    struct Table {
        std::bitset<65536> encodes;
        std::bitset<256> known;
    };
    // One table of 65536 bits (8 KB) for each thread, so no lock is needed; each thread learns the
    // blocks it meets for itself.
    thread_local Table table;
    if (QChar::isSurrogate(c))
        return false;
    // The high byte picks the block: U+3042 lies in block 0x30, and its first check learns U+3000
    // to U+30FF.
    const int block = c >> 8;
    if (!table.known[block]) {
        // An encoder's error mark survives resetState(): a fresh one after each refusal.
        std::optional<QStringEncoder> encoder;
        for (int i = 0; i < 256; ++i) {
            const char16_t one = char16_t(block << 8 | i);
            if (QChar::isSurrogate(one))
                continue;
            if (!encoder)
                encoder.emplace("windows-31j", QStringConverter::Flag::Stateless);
            const QByteArray bytes = encoder->encode(QStringView(&one, 1));
            // The refused character's bit stays 0 from the start, so dropping the encoder is all
            // there is to do.
            if (encoder->hasError())
                encoder.reset();
            else
                table.encodes[one] = !bytes.isEmpty();
        }
        // Set only after the whole block is learnt; set earlier, an exception in the loop would
        // leave characters marked as not encodable for good.
        table.known[block] = true;
    }
    return table.encodes[c];
}

// The first character that code page 932 cannot encode, or an empty text. A fresh encoder for
// the text: its error mark shows the first offender.
QString firstUnencodable(QStringView text)
{
    QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so that the message shows the whole
        // character and not half of it.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView one = text.mid(i, len);
        // ASCII needs no encoder, which keeps long texts with one odd character quick.
        if (len == 1 && one[0].unicode() < 0x80)
            continue;
        const QByteArray bytes = encoder.encode(one);
        if (encoder.hasError())
            return one.toString();
        // The loop itself steps over one unit; this skips the second half of a pair.
        i += len - 1;
    }
    return QString();
}

} // namespace

QString ColumnMessageName(const TableDef &table, const ColumnDef &column, const QString &caption)
{
    // With a caption the name ends in 得意先名(CustomerName), without one in CustomerName. The values
    // go in through a single arg call, so a percent sign in one of them is not taken for a
    // placeholder.
    if (caption.isEmpty())
        return QStringLiteral("%1(%2)の%3").arg(table.description, table.name, column.name);
    return QStringLiteral("%1(%2)の%3(%4)").arg(table.description, table.name, caption, column.name);
}

void CheckColumnText(const TableDef &table, const ColumnDef &column, QStringView text, const QString &caption)
{
    // A column that is no text is a mistake of the calling code, not of the user's input, so it
    // raises invalid_argument and not a DbError.
    if (!column.isText())
        throw std::invalid_argument(QStringLiteral("no text column %1.%2").arg(table.name, column.name).toStdString());
    // One pass gathers both facts. A NUL raises at once, while a character that cannot be encoded
    // is only noted, so a NUL further on is still the one reported.
    bool ascii = true;
    bool encodes = true;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == 0)
            throw DbError(DbErrorKind::CannotEncode, QStringLiteral("%1に使用できない文字（NUL）が含まれています。")
                                                         .arg(ColumnMessageName(table, column, caption)));
        if (u >= 0x80) {
            ascii = false;
            encodes = encodes && cp932Encodes(u);
        }
    }
    // Only now, on the way to an error, is the text searched again for the character to show;
    // texts that pass never pay for it.
    if (!encodes) {
        QString bad = firstUnencodable(text);
        if (bad.isEmpty())
            bad = text.toString(); // not one character alone: the text as a whole
        throw DbError(DbErrorKind::CannotEncode, QStringLiteral("%1に使用できない文字「%2」が含まれています。")
                                                     .arg(ColumnMessageName(table, column, caption), bad));
    }
    // Tested last, since a byte length means something only for a text that can be encoded. ASCII
    // takes one byte a character, so its size serves directly. With a length of 10, five kanji (10
    // bytes) pass and five kanji with one letter (11) are refused. Memo columns have no limit.
    if (column.type == ColType::VarChar && (ascii ? int(text.size()) : Cp932ByteLength(text)) > column.length)
        throw DbError(DbErrorKind::TooLong, QStringLiteral("%1は%2バイトまでです。")
                                                .arg(ColumnMessageName(table, column, caption))
                                                .arg(column.length));
}

// Applies the rules of CheckColumnText to UTF-8 bytes without building a QString, and answers
// false where that function would raise. The size is given, so the text need not end in a NUL; a
// NUL within it is refused.
bool TextFitsColumn(const char *utf8, qsizetype size, int maxBytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *const end = p + size;
    qsizetype bytes = 0;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b == 0)
                return false;
            ++bytes;
            ++p;
            continue;
        }
        // A character of three bytes at most (above U+FFFF is a surrogate pair: never encodable),
        // in its shortest form; anything else is no text a write would take.
        char32_t u;
        // Lead bytes C0 and C1 are left out because they could only begin an overlong form of an
        // ASCII character. The count of remaining bytes is tested before p[1] is read, so a text
        // cut off in mid-character gives false.
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            u = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if ((b & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            // E3 81 82 gives 3 << 12 | 1 << 6 | 2 = 0x3042. Three bytes reach U+FFFF at most, so
            // the cast to char16_t below loses nothing; encoded surrogates also get this far and
            // are refused by cp932Encodes.
            u = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            if (u < 0x800)
                return false;
            p += 3;
        } else {
            return false;
        }
        // Half-width katakana take one byte in code page 932, though three in UTF-8; every other
        // accepted character beyond ASCII is counted as two.
        if (u >= 0xFF61 && u <= 0xFF9F) {
            ++bytes;
        } else {
            if (!cp932Encodes(char16_t(u)))
                return false;
            bytes += 2;
        }
    }
    // A maxBytes of 0 or less means no limit. The limit is tested at the end, so a text with a bad
    // character is refused whatever its length.
    return maxBytes <= 0 || bytes <= maxBytes;
}

void CheckColumnText(const QString &table, const QString &column, const QString &text)
{
    const TableDef *t = FindTable(table);
    const ColumnDef *c = t ? t->column(column) : nullptr;
    // An unknown table, an unknown column and a column that is no text all end in the same
    // invalid_argument. The check itself runs without a caption, so its messages name the column
    // alone.
    if (!c || !c->isText())
        throw std::invalid_argument(QStringLiteral("no text column %1.%2").arg(table, column).toStdString());
    CheckColumnText(*t, *c, text);
}

// ---- identity counters ------------------------------------------------------------------------

void ResyncIdentity(Db &db, const TableDef &table, qint64 atLeast)
{
    const ColumnDef *id = table.identityColumn();
    if (!id)
        return;
    // MAX over an empty table is NULL, which becomes 0 here.
    const qint64 maxId = db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(SqlName(id->name), SqlName(table.name)))
                             .toLongLong();
    // The counter is only ever raised. With a highest number of 120, atLeast 150 and a counter at
    // 130 it moves to 150, and the next row gets 151; a counter at 200 stays, so numbers of
    // deleted rows are not given out again.
    const qint64 target = std::max(maxId, atLeast);
    if (db.isSqlite()) {
        // sqlite_sequence keeps the table's name as it was created and compares it by case, so the
        // stored spelling is fetched first.
        DbQuery stored(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
        stored.bind(0, table.name);
        if (!stored.first())
            return;
        const QString name = stored.text(0);
        stored.finish();
        DbQuery seq(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        seq.bind(0, name);
        // SQLite adds a table's row to sqlite_sequence with its first insert, so a table never
        // written to has none. It is added here only when there is a number to keep.
        if (!seq.first()) {
            if (target > 0)
                DbQuery(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)")).bind(0, name).bind(1, target).exec();
            return;
        }
        const qint64 current = seq.int64(0);
        seq.finish();
        if (current < target)
            DbQuery(db, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?")).bind(0, target).bind(1, name).exec();
        return;
    }
    DbQuery seqName(db, QStringLiteral("SELECT pg_get_serial_sequence(CAST(? AS text), CAST(? AS text))"));
    // pg_get_serial_sequence takes the column name literally, without folding its case, so it is
    // given in lower case, as PostgreSQL stores an unquoted name. The answer is NULL when the
    // column has no sequence.
    seqName.bind(0, table.name.toLower()).bind(1, id->name.toLower());
    if (!seqName.first() || seqName.isNull(0))
        return;
    const QString sequence = seqName.text(0);
    seqName.finish();
    DbQuery last(db, QStringLiteral("SELECT pg_sequence_last_value(CAST(CAST(? AS text) AS regclass))"));
    last.bind(0, sequence);
    const qint64 current = last.first() ? last.int64(0) : 0;
    last.finish();
    // The true marks the target as already used, so the next number is target + 1. A target of 0
    // is kept out because it lies below the sequence's default minimum of 1. PostgreSQL does not
    // undo setval when the transaction is rolled back.
    if (target > current && target > 0)
        DbQuery(db, QStringLiteral("SELECT setval(CAST(CAST(? AS text) AS regclass), ?, true)")).bind(0, sequence).bind(1, target).exec();
}
