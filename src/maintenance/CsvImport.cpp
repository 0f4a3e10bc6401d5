/*
 * Loads a comma-separated file into one table of the database, inside a single transaction.
 * ImportRows (a file) and ImportLines (lines already read) wrap their input in a LineSource and
 * give it to an Importer, whose run() picks one prepare routine by target. That routine reads its
 * lookups first, then pulls lines through nextLine(), converts their items with LineFields, checks
 * them against the column rules and hands accepted rows to insert(). Unwanted lines, such as
 * duplicates, are skipped and may be reported, while a thrown Refusal rolls back the whole import.
 * Payment methods are updated in place, and the zip dictionary is replaced.
 */
#include "maintenance/CsvImport.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SqliteWorkSettings.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A line that makes the whole file unreadable, and the file's column (from 1; 0 when no one
// column is to blame).
struct Refusal {
    int line;
    int column;
    QString text;
};

QString refusalText(const Refusal &r)
{
    return r.column > 0 ? QStringLiteral("%1行目：%2（桁%3）").arg(r.line).arg(r.text).arg(r.column)
                        : QStringLiteral("%1行目：%2").arg(r.line).arg(r.text);
}

// A list of choices for a message: 「a」「b」「c」.
QString choices(const QStringList &texts)
{
    QString out;
    for (const QString &t : texts)
        out += QStringLiteral("「%1」").arg(t);
    return out;
}

// In this list and the three after it, a text's place is the code that LineFields::listed()
// stores, so the order is part of the data: "現金販売" is 0 and "掛(締め請求)" is 2. Inserting or moving a
// text would change the meaning of rows already in the table.
const QStringList DealKinds{QStringLiteral("現金販売"), QStringLiteral("掛(都度請求)"), QStringLiteral("掛(締め請求)")};
const QStringList TaxModes{QStringLiteral("税込"), QStringLiteral("税抜(伝票計)"), QStringLiteral("税抜(請求計)")};
// Codes 0 to 7. "締後" is the last and gives 7, although it names no number of months.
const QStringList Months{QStringLiteral("当月"), QStringLiteral("翌月"), QStringLiteral("翌々月"), QStringLiteral("３ヶ月"),
                         QStringLiteral("４ヶ月"), QStringLiteral("５ヶ月"), QStringLiteral("６ヶ月"), QStringLiteral("締後")};
const QStringList Roundings{QStringLiteral("四捨五入"), QStringLiteral("切り捨て"), QStringLiteral("切り上げ")};
// The town text of a zip line that stands for no particular town; prepareZip() stores NULL instead
// of it.
const QString NotListed = QStringLiteral("以下に掲載がない場合");

struct TargetText {
    const char16_t *name;
    const char *table;
};
// Indexed by int(ImportTarget), so the rows must stay in the order of that enumeration; a row out
// of place would send a file into another table. ImportTargetNames() gives the names in this same
// order.
const TargetText Targets[ImportTargetCount] = {
    {u"得意先分類", "ClsCusto"}, {u"仕入先分類", "ClsSuppl"}, {u"材料分類１", "ClsFoods1"}, {u"材料分類２", "ClsFoods2"},
    {u"材料保管庫", "Storage"},  {u"商品分類", "ClsMenu"},    {u"商品区分", "ClsDish"},     {u"入出金区分", "HowToTo"},
    {u"売上摘要", "SaleNote"},   {u"仕入摘要", "SireNote"},   {u"従業員", "Employee"},      {u"単位", "PricUnit"},
    {u"得意先台帳", "Customer"}, {u"仕入先台帳", "Supplier"}, {u"材料台帳", "FoodsPri"},    {u"商品台帳", "CostMast"},
    {u"郵便番号辞書", "ZipDic"},
};

// ---- the partner registers --------------------------------------------------------------------

enum class Kind { Text, Code, Cls, Coded, Int, Howto, Money, Emp };
// Names the company setting that an unmapped partner field takes. None leaves the field as the
// gateway's fresh record has it.
enum class Default { None, Purcform, Taxjob, Bundleday, Paymoon, Payday, Howtopay, TaxFrac };

// One row serves both registers. A null supplierLabel and supplierColumn mark a field that
// customers alone have, and codes is set just for Kind::Coded, where preparePartners()
// dereferences it.
struct PartnerField {
    const char16_t *customerLabel;
    const char16_t *supplierLabel;
    const char *customerColumn;
    const char *supplierColumn;
    Kind kind;
    const QStringList *codes;
    Default def;
};

// A row's place here is also its place in the request's mapping, in the labels and in the columns,
// and the name must stay at row 1, which preparePartners() and RequiredFieldRow() use by number.
// The customer-only field must stay last: suppliers skip it when the column list is built, yet the
// list is still matched to this vector by position, so a gap in the middle would shift the fields
// after it.
const std::vector<PartnerField> &partnerFields()
{
    static const std::vector<PartnerField> f{
        {u"得意先ｺｰﾄﾞ", u"仕入先ｺｰﾄﾞ", "CustomerNo", "SupplierNo", Kind::Code, nullptr, Default::None},
        {u"得意先名", u"仕入先名", "CustomerName", "SupplierName", Kind::Text, nullptr, Default::None},
        {u"会社名", u"会社名", "Companny", "Companny", Kind::Text, nullptr, Default::None},
        {u"担当者", u"担当者", "Person", "Person", Kind::Text, nullptr, Default::None},
        {u"敬称", u"敬称", "Title", "Title", Kind::Text, nullptr, Default::None},
        {u"郵便番号", u"郵便番号", "ZipCode", "ZipCode", Kind::Text, nullptr, Default::None},
        {u"都道府県", u"都道府県", "Address0", "Address0", Kind::Text, nullptr, Default::None},
        {u"住所", u"住所", "Address1", "Address1", Kind::Text, nullptr, Default::None},
        {u"建物名", u"建物名", "Address2", "Address2", Kind::Text, nullptr, Default::None},
        {u"電話番号", u"電話番号", "Tel", "Tel", Kind::Text, nullptr, Default::None},
        {u"FAX番号", u"FAX番号", "Fax", "Fax", Kind::Text, nullptr, Default::None},
        {u"E-Mail", u"E-Mail", "eMail", "eMail", Kind::Text, nullptr, Default::None},
        {u"備考", u"備考", "Memo", "Memo", Kind::Text, nullptr, Default::None},
        {u"得意先分類", u"仕入先分類", "ClsCode", "ClsCode", Kind::Cls, nullptr, Default::None},
        {u"取引区分", u"取引区分", "Fix_0", "Fix_0", Kind::Coded, &DealKinds, Default::Purcform},
        {u"税区分", u"税区分", "Taxjob", "Taxjob", Kind::Coded, &TaxModes, Default::Taxjob},
        {u"締め日", u"締め日", "Fix_1", "Fix_1", Kind::Int, nullptr, Default::Bundleday},
        {u"回収予定月", u"支払予定月", "Fix_2", "Fix_2", Kind::Coded, &Months, Default::Paymoon},
        {u"回収日", u"支払日", "Fix_3", "Fix_3", Kind::Int, nullptr, Default::Payday},
        {u"締め日２", u"締め日２", "Fix21", "Fix21", Kind::Int, nullptr, Default::Bundleday},
        {u"回収予定月２", u"支払予定月２", "Fix22", "Fix22", Kind::Coded, &Months, Default::Paymoon},
        {u"回収日２", u"支払日２", "Fix23", "Fix23", Kind::Int, nullptr, Default::Payday},
        {u"回収方法", u"支払方法", "Fix_4", "Fix_4", Kind::Howto, nullptr, Default::Howtopay},
        {u"税端数処理", u"税端数処理", "TaxFrac", "TaxFrac", Kind::Coded, &Roundings, Default::TaxFrac},
        {u"開始掛残高", u"開始掛残高", "FirstClaim", "FirstClaim", Kind::Money, nullptr, Default::None},
        {u"自社担当", nullptr, "EmpCode", nullptr, Kind::Emp, nullptr, Default::None},
    };
    return f;
}

// Customers read the _H settings and suppliers the _S ones. The second set of closing day, month
// and pay day shares the defaults of the first, since its rows carry the same Default values.
int companyDefault(const FoundInfoRow &f, Default d, bool customer)
{
    switch (d) {
    case Default::None: return 0;
    case Default::Purcform: return customer ? f.Purcform_H : f.Purcform_S;
    case Default::Taxjob: return customer ? f.Taxjob_H : f.Taxjob_S;
    case Default::Bundleday: return customer ? f.Bundleday_H : f.Bundleday_S;
    case Default::Paymoon: return customer ? f.Paymoon_H : f.Paymoon_S;
    case Default::Payday: return customer ? f.Payday_H : f.Payday_S;
    case Default::Howtopay: return customer ? f.Howtopay_H : f.Howtopay_S;
    case Default::TaxFrac: return customer ? f.TaxFrac_H : f.TaxFrac_S;
    }
    return 0;
}

// prepareFoods() addresses these fields by number, with 2 the required name and 15 to 20 the
// nutrition values, and its column list runs parallel to this one. A label added or moved here
// must be matched there.
const QStringList FoodLabels{
    QStringLiteral("仕入先名"), QStringLiteral("材料ｺｰﾄﾞ"), QStringLiteral("材料名"), QStringLiteral("内容量"),
    QStringLiteral("容量単位"), QStringLiteral("単価"), QStringLiteral("税込フラグ"), QStringLiteral("仕入単位"),
    QStringLiteral("歩留り(%)"), QStringLiteral("課税区分"), QStringLiteral("適正在庫数"), QStringLiteral("備考"),
    QStringLiteral("材料分類１"), QStringLiteral("材料分類２"), QStringLiteral("材料保管庫"), QStringLiteral("カロリー"),
    QStringLiteral("たんぱく質"), QStringLiteral("脂質"), QStringLiteral("炭水化物"), QStringLiteral("塩分"),
    QStringLiteral("食物繊維"), QStringLiteral("在庫管理フラグ"), QStringLiteral("入出庫フラグ")};

// Runs parallel to the column list in prepareGoods(), which also uses the positions as numbers: 2
// is the required name, 8 the registration date.
const QStringList GoodsLabels{
    QStringLiteral("販売フラグ"), QStringLiteral("商品番号"), QStringLiteral("商品名"), QStringLiteral("商品分類"),
    QStringLiteral("商品区分"), QStringLiteral("材料原価"), QStringLiteral("販売価格"), QStringLiteral("税込フラグ"),
    QStringLiteral("登録日"), QStringLiteral("販売単位"), QStringLiteral("課税区分")};

// The code and name columns of the code lists.
struct CodeListColumns {
    const char *code;
    const char *name; // nullptr for the note lists
    const char16_t *codeLabel;
};
// A null name marks a list whose text is its own key; prepareCodeList() then reads one field
// instead of two and skips the letters-and-digits test. The default branch serves the
// classification lists, which share the columns Code and ClsName.
CodeListColumns codeListColumns(ImportTarget t)
{
    switch (t) {
    case ImportTarget::ClsMenu: return {"BunruiNo", "BunruiName", u"分類ｺｰﾄﾞ"};
    case ImportTarget::ClsDish: return {"KubunNo", "KubunName", u"区分ｺｰﾄﾞ"};
    case ImportTarget::Storage: return {"Code", "StorageName", u"分類ｺｰﾄﾞ"};
    case ImportTarget::HowToTo: return {"HowtoNo", "HowtoName", u"入出金ｺｰﾄﾞ"};
    case ImportTarget::Employee: return {"Code", "Name", u"ｺｰﾄﾞ"};
    case ImportTarget::SaleNote: return {"SalesNote", nullptr, u"売上摘要"};
    case ImportTarget::SireNote: return {"SireNote", nullptr, u"仕入摘要"};
    case ImportTarget::PricUnit: return {"Tani", nullptr, u"単位"};
    default: return {"Code", "ClsName", u"分類ｺｰﾄﾞ"};
    }
}

// Unlike the lists above, these are stored as text and not by position. The first one is what an
// empty item becomes, so it has to stay first.
const QStringList Taxations{QStringLiteral("課税"), QStringLiteral("非課税"), QStringLiteral("軽８％")};

// The text cut to at most `bytes` code page 932 bytes, at a whole character.
QString cutToBytes(const QString &text, int bytes)
{
    if (Cp932ByteLength(text) <= bytes)
        return text;
    // Adds up the bytes character by character and stops before the one that would pass the limit.
    // With 5 bytes for "あいう", two bytes each, the count goes 2, 4, and the third would make 6, so
    // "あい" is kept. A surrogate pair is taken as one unit and is not split.
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int w = Cp932ByteLength(QStringView(text).mid(i, len));
        if (used + w > bytes)
            break;
        used += w;
        i += len;
    }
    return text.left(i);
}

// Name -> code of a code list (the first row by code where names repeat).
QHash<QString, QVariant> namesToCodes(Db &db, const QString &table, const QString &code, const QString &name)
{
    QHash<QString, QVariant> map;
    // The table may also be a bracketed subquery, as preparePartners() passes for the payment
    // methods. When no definition is found, the rows are sorted by the bare column instead of the
    // column's own sort term.
    const TableDef *def = FindTable(table);
    const ColumnDef *column = def ? def->column(code) : nullptr;
    DbQuery q(db, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4")
                      .arg(code, name, table, column ? SqlSortTerm(*column) : code));
    q.exec();
    while (q.next()) {
        const QString n = q.text(1);
        // Rows come sorted by code, so keeping the first entry makes a repeated name resolve to
        // its first code. Empty names are left out because an empty item means NULL to lookup(),
        // not a search.
        if (!n.isEmpty() && !map.contains(n))
            map.insert(n, q.value(0));
    }
    return map;
}

// A set of texts in little memory, for the names and codes of a register and of the file: the
// texts' characters one after another in large blocks, and an open-addressed table of their
// places, each with some bits of its text's hash. A long text (no name or code is one) goes into
// a plain set.
class TextSet {
public:
    // The test for an empty table must come before find(), whose mask is the table size minus one
    // and which needs a free slot to stop at.
    bool contains(QStringView text) const
    {
        if (text.size() >= LongText)
            return m_long.contains(text.toString());
        return !m_slots.empty() && find(text, qHash(text)) >= 0;
    }
    void insert(QStringView text)
    {
        // The length is kept in a single char16_t in front of the text, and both must fit in one
        // block. The longest text stored that way has 65534 characters and takes 65535 of the
        // block's 65536; longer ones go to the plain set.
        if (text.size() >= LongText) {
            m_long.insert(text.toString());
            return;
        }
        const size_t h = qHash(text);
        if (!m_slots.empty() && find(text, h) >= 0)
            return;
        // Keeps the table at most half full, so that a probe soon meets a free slot and find()
        // ends. With 1024 slots the 513th text gives 1026 > 1024 and doubles the table; the first
        // text of all gives 2 > 0 and creates it.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        // A text is not spread over two blocks; when the rest of the last block is too short, that
        // rest is left unused. Blocks stay where they are once allocated, so places already noted
        // remain valid as the set grows.
        if (m_blocks.empty() || m_used + text.size() + 1 > BlockChars) {
            m_blocks.push_back(std::make_unique<char16_t[]>(BlockChars));
            m_used = 0;
        }
        char16_t *at = m_blocks.back().get() + m_used;
        at[0] = char16_t(text.size());
        std::copy(text.utf16(), text.utf16() + text.size(), at + 1);
        // Block number in the upper bits, offset within the block in the lower 16. The offset fits
        // because a text starts at 65535 at the latest.
        const quint64 place = (quint64(m_blocks.size() - 1) << 16) | quint64(m_used);
        m_used += text.size() + 1;
        // A slot holds the place plus one above the low 16 bits of the hash. The plus one keeps
        // the first text, at place 0, from giving a slot of 0, which means free, should its hash
        // bits be 0 too. Example: block 1, offset 5 is place 65541, stored as 65542.
        put(((place + 1) << 16) | (h & 0xFFFF), h);
        ++m_count;
    }

private:
    static constexpr qsizetype BlockChars = 1 << 16;
    static constexpr qsizetype LongText = 0xFFFF;

    QStringView textAt(quint64 slot) const
    {
        // Takes back the one that insert() added before splitting the place into block and offset.
        // The slot must not be 0.
        const quint64 place = (slot >> 16) - 1;
        const char16_t *at = m_blocks[size_t(place >> 16)].get() + (place & 0xFFFF);
        return QStringView(at + 1, qsizetype(at[0]));
    }
    // Linear probing from the hash's home slot: a free slot ends the search with -1. Comparing the
    // 16 hash bits in the slot first avoids touching the text blocks for most non-matches. The
    // mask works because the size is a power of two, 1024 doubled as needed.
    qsizetype find(QStringView text, size_t h) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0)
                return -1;
            if ((slot & 0xFFFF) == (h & 0xFFFF) && textAt(slot) == text)
                return qsizetype(i);
        }
    }
    // Places a slot without looking for an equal text and without counting it, so insert() must
    // have tested for a duplicate first. grow() relies on the missing count when it places the old
    // slots again.
    void put(quint64 slot, size_t h)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = h & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    // The hash is computed again from each stored text, because a slot keeps just 16 bits of it,
    // too few to spread entries over a table of more than 65536 slots. The texts themselves do not
    // move.
    void grow()
    {
        std::vector<quint64> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(1024, old.size() * 2), 0);
        for (quint64 slot : old)
            if (slot != 0)
                put(slot, qHash(textAt(slot)));
    }

    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    // Characters used in the last block; the earlier blocks are closed.
    qsizetype m_used = 0;
    std::vector<quint64> m_slots;
    // Texts held in the slots; those in m_long are not counted, as they take no slot.
    size_t m_count = 0;
    QSet<QString> m_long;
};

// Reads the column once, so that testing a line for a duplicate needs no query while the bulk
// insert is using the connection. The prepare routines add each accepted name or code to the set,
// which catches repeats within the file as well.
TextSet existingTexts(Db &db, const QString &table, const QString &column)
{
    TextSet set;
    DbQuery q(db, QStringLiteral("SELECT %1 FROM %2").arg(column, table));
    q.exec();
    while (q.next())
        set.insert(q.text(0));
    return set;
}

// What one line of the file gives the target's fields.
class LineFields {
public:
    // Keeps references to the line's items, the mapping and the labels, so an object is good for
    // one line: the next call of nextLine() overwrites the items it points to. The prepare loops
    // make a new one each time round.
    LineFields(const CsvFileLine &line, const ImportMapping &mapping, const QStringList &labels)
        : m_items(line.items), m_number(line.line), m_mapping(mapping), m_labels(labels)
    {
    }
    int number() const { return m_number; }
    // The mapping counts the file's columns from 1, and a value below 1 or a row beyond its end
    // means unmapped. A mapping of 4 therefore reads items[3].
    bool mapped(int row) const { return row < m_mapping.size() && m_mapping[row] >= 1; }
    // The item of a mapped field; "" for an unmapped one.
    QString text(int row) const { return mapped(row) ? m_items.value(m_mapping[row] - 1) : QString(); }
    const QString &label(int row) const { return m_labels[row]; }

    // Throws and does not return, which is why the callers go on without a branch for the bad
    // value. The exception travels through the prepare routine to run(), which rolls the import
    // back.
    [[noreturn]] void refuse(int row, const QString &what) const
    {
        throw Refusal{m_number, mapped(row) ? m_mapping[row] : 0,
                      QStringLiteral("「%1」の値「%2」は%3").arg(label(row), text(row), what)};
    }
    // A value picked from a fixed list: its place in the list; an empty item stays empty (NULL); a
    // text that is not in the list refuses the file.
    QVariant listed(int row, const QStringList &list) const
    {
        // The item is compared exactly, without trimming. "翌月" in Months gives 1; a mapped but
        // empty item gives NULL and not the company default, which is meant for unmapped fields.
        const QString t = text(row);
        if (t.isEmpty())
            return {};
        const qsizetype code = list.indexOf(t);
        if (code < 0)
            refuse(row, choices(list) + QStringLiteral("のどれでもありません。"));
        return QVariant::fromValue<qint64>(code);
    }
    // A name looked up in a register: its code; an empty item stays empty (NULL); a name the
    // register does not have refuses the file.
    QVariant lookup(int row, const QHash<QString, QVariant> &codes) const
    {
        const QString t = text(row);
        if (t.isEmpty())
            return {};
        const auto it = codes.constFind(t);
        if (it == codes.constEnd())
            refuse(row, QStringLiteral("登録されていません。"));
        return *it;
    }
    // A code of half-width letters and digits; empty stays empty.
    QVariant code(int row) const
    {
        const QString t = text(row);
        if (!IsHalfWidthAlnum(t))
            refuse(row, QStringLiteral("半角英数字ではありません。"));
        return t;
    }
    // A flag: True, False or a number (not 0 is true); an empty item is false.
    bool flag(int row) const
    {
        const QString t = text(row).trimmed();
        if (t.isEmpty())
            return false;
        // Tested before the conversion, so that StrToBoolSafe() is given just True or False in any
        // letter case, or a number; other text refuses the file instead of quietly becoming some
        // flag.
        if (t.compare(u"true", Qt::CaseInsensitive) != 0 && t.compare(u"false", Qt::CaseInsensitive) != 0 &&
            !ParseFloat(t))
            refuse(row, QStringLiteral("True、False または数値ではありません。"));
        return StrToBoolSafe(t);
    }
    // A date "yyyy/MM/dd" (as StrToDateSafe reads it); an empty item gives an invalid date.
    QDate date(int row, QDate today) const
    {
        const QString t = text(row).trimmed();
        if (t.isEmpty())
            return {};
        const QDate d = StrToDateSafe(t, today);
        if (!d.isValid())
            refuse(row, QStringLiteral("日付ではありません。"));
        return d;
    }
    // A taxation class; empty gives "課税".
    QString taxation(int row) const
    {
        const QString t = text(row);
        if (t.isEmpty())
            return Taxations.first();
        if (!Taxations.contains(t))
            refuse(row, choices(Taxations) + QStringLiteral("のどれでもありません。"));
        return t;
    }
    // Numbers: an empty item stays empty (NULL); anything else that is no number refuses the file.
    QVariant integer(int row) const
    {
        // Trimmed first, here and in real() and money(), so an item of nothing but spaces counts
        // as empty and becomes NULL.
        const QString t = text(row).trimmed();
        if (t.isEmpty())
            return {};
        const std::optional<qint64> v = ParseInteger(t);
        if (!v)
            refuse(row, QStringLiteral("整数ではありません。"));
        return QVariant::fromValue<qint64>(*v);
    }
    QVariant real(int row) const
    {
        const QString t = text(row).trimmed();
        if (t.isEmpty())
            return {};
        const std::optional<double> v = ParseFloat(t);
        if (!v)
            refuse(row, QStringLiteral("数値ではありません。"));
        return *v;
    }
    QVariant money(int row) const
    {
        const QString t = text(row).trimmed();
        if (t.isEmpty())
            return {};
        // Read as Currency and not as a double, so that an amount does not pass through binary
        // fractions.
        const std::optional<Currency> v = Currency::parse(t);
        if (!v)
            refuse(row, QStringLiteral("数値ではありません。"));
        return QVariant::fromValue(*v);
    }

private:
    const QStringList &m_items;
    int m_number;
    const ImportMapping &m_mapping;
    const QStringList &m_labels;
};

// The column rules of every value of a record, before anything is written: what the insert binds
// for each column (identity columns left to the engine).
// The caption and the file's column of each table column that a field feeds.
struct Caption {
    QString label;
    int column = 0;
};
using Captions = QHash<QString, Caption>;

// The result has no entry for an identity column, so its positions can lag behind the table's;
// NewRow::layOut() counts separately for that reason. A broken column rule is turned from DbError
// into a Refusal, which gives the message the line and the file's column.
QVariantList checkRecord(const Record &record, const Captions &captions, int line)
{
    const TableDef &table = record.table();
    QVariantList params;
    params.reserve(table.columns.size());
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ColumnDef &c = table.columns[i];
        if (c.isIdentity())
            continue;
        const auto caption = captions.constFind(c.name);
        try {
            params << ColumnParam(table, c, record.value(int(i)), caption == captions.constEnd() ? QString() : caption->label);
        } catch (const DbError &e) {
            throw Refusal{line, caption == captions.constEnd() ? 0 : caption->column, e.message()};
        }
    }
    return params;
}

// A new row of the target as its insert binds it: the fresh row (defaults, the version stamp and
// what the import sets alike on every row) checked once, then each value a line sets checked by
// its column's rules as it is set. A column that no line sets, that is empty in the fresh row and
// has no default is left out of the insert: the engine stores NULL there all the same.
class NewRow {
public:
    NewRow(const Record &base, const Captions &captions) : m_table(base.table())
    {
        for (const ColumnDef &c : m_table.columns)
            m_captions.push_back(captions.value(c.name));
        m_fresh = checkRecord(base, captions, 0);
        m_set.assign(size_t(m_table.columns.size()), false);
    }
    // The column's index, for set(); a column a line may set.
    int index(const QString &column)
    {
        // An unknown column is a programming error, so it raises std::invalid_argument, which
        // run() does not catch as a Refusal. Marking the column in m_set has to happen before the
        // first start(), since the layout is fixed there.
        const int i = m_table.columnIndex(column);
        if (i < 0)
            throw std::invalid_argument(QStringLiteral("no column %1 in %2").arg(column, m_table.name).toStdString());
        m_set[size_t(i)] = true;
        return i;
    }
    // A new row for the line.
    void start(int line)
    {
        // The layout is made once, on the first line, when the columns to be set are known.
        // Copying m_base afterwards brings back the fresh values, so that nothing the previous
        // line set remains in this one.
        if (m_param.empty())
            layOut();
        m_params = m_base;
        m_line = line;
    }
    // The columns the insert names, in the order of params().
    const QStringList &columns() const { return m_columns; }
    void set(int index, const QVariant &value)
    {
        const ColumnDef &c = m_table.columns[index];
        const Caption &caption = m_captions[size_t(index)];
        try {
            // m_param is -1 for a column left out of the insert, so set() may be given only an
            // index that came from index(); such a column keeps its place even when its fresh
            // value is NULL.
            m_params[m_param[size_t(index)]] = ColumnParam(m_table, c, value, caption.label);
        } catch (const DbError &e) {
            throw Refusal{m_line, caption.column, e.message()};
        }
    }
    const QVariantList &params() const { return m_params; }

private:
    // Gives each column its place among the bound values. For an identity column, a code that
    // lines set and an empty memo without default that they do not, m_param becomes -1, 0, -1 and
    // the insert names the code alone. A column with a default is bound even when its fresh value
    // is NULL, because leaving it out would make the engine store the default instead.
    void layOut()
    {
        qsizetype at = 0; // in m_fresh, which has no identity column
        for (qsizetype i = 0; i < m_table.columns.size(); ++i) {
            const ColumnDef &c = m_table.columns[i];
            if (c.isIdentity()) {
                m_param.push_back(-1);
                continue;
            }
            const QVariant &fresh = m_fresh[at++];
            if (!m_set[size_t(i)] && fresh.isNull() && c.defaultKind == DefaultKind::None) {
                m_param.push_back(-1);
                continue;
            }
            m_param.push_back(int(m_base.size()));
            m_base << fresh;
            m_columns << c.name;
        }
    }

    const TableDef &m_table;
    std::vector<Caption> m_captions;
    std::vector<bool> m_set;  // the columns a line may set
    std::vector<int> m_param; // each column's place among the values bound, -1 when left out
    // m_fresh has the checked value of each non-identity column, m_base those that the insert
    // names, and m_params is the copy of m_base that the current line fills.
    QVariantList m_fresh;
    QVariantList m_base;
    QStringList m_columns;
    QVariantList m_params;
    int m_line = 0;
};

// An existing row changed in memory. run() writes it through the gateway after the last line has
// been read and checked.
struct Pending {
    int line;
    Record record;
};

// Where the lines come from: the file, read a piece at a time, or lines read before.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line; false at the end. A file that cannot be read raises Refusal.
    virtual bool next(CsvFileLine &line) = 0;
    // How many pieces of the file have been read so far.
    virtual int pieces() const = 0;
};

class FileSource : public LineSource {
public:
    FileSource(QIODevice &device, qsizetype pieceBytes) : m_reader(device, pieceBytes) {}
    bool next(CsvFileLine &line) override
    {
        if (m_reader.next(line))
            return true;
        // The reader returns false both at the end and on an error, so failed() has to be asked;
        // otherwise a file broken halfway would be imported up to that point as if complete.
        if (m_reader.failed())
            throw Refusal{m_reader.error().line, m_reader.error().column, m_reader.error().what};
        return false;
    }
    int pieces() const override { return m_reader.pieces(); }

private:
    CsvReader m_reader;
};

// Holds a reference, so the list must outlive the source. The piece number stays 1, which lets
// nextLine() keep one bulk insert open for the whole list.
class ListSource : public LineSource {
public:
    explicit ListSource(const QList<CsvFileLine> &lines) : m_lines(lines) {}
    bool next(CsvFileLine &line) override
    {
        if (m_next >= m_lines.size())
            return false;
        line = m_lines[m_next++];
        return true;
    }
    int pieces() const override { return 1; }

private:
    const QList<CsvFileLine> &m_lines;
    qsizetype m_next = 0;
};

// Serves one run(): the counters, the report and the transaction are not reset. The database,
// request, source and progress are held by reference and must outlive it.
class Importer {
public:
    // total: the file's lines for the progress (0 without).
    Importer(Db &db, const ImportRequest &request, LineSource &source, const ImportProgress &progress, int total)
        : m_db(db), m_request(request), m_source(source), m_progress(progress), m_total(total),
          m_labels(ImportFieldLabels(request.target))
    {
    }

    ImportResult run();

private:
    bool reporting() const { return m_request.report; }
    // Notes a skipped line for the report and changes no count; the caller must still pass over
    // the line. With always set, the note is made even when the request asked for no report.
    void reject(int line, const QString &text, bool always = false)
    {
        if (always || reporting())
            m_rejected << QStringLiteral("%1行目　%2").arg(line).arg(text);
    }
    // Pairs columns, labels and mapping by position, so the column list must be in the order of
    // the labels. An unmapped field gets column 0, which refusalText() leaves out.
    Captions captions(const TableDef &table, const QStringList &columns) const
    {
        Captions h;
        for (qsizetype i = 0; i < columns.size() && i < m_labels.size(); ++i)
            if (const ColumnDef *c = table.column(columns[i]))
                h.insert(c->name, {m_labels[i], i < m_request.mapping.size() ? std::max(0, m_request.mapping[i]) : 0});
        return h;
    }

    // The row's version column stamped, as the gateway stamps the rows it writes.
    Record &stamped(Record &r) const
    {
        // A negative index means the table has no version column. The rows of one import share
        // m_stamp, taken when the Importer is made.
        const int v = m_gateway->versionColumn();
        if (v >= 0)
            r.setValue(v, m_stamp);
        return r;
    }
    const CsvFileLine *nextLine();
    void prepareCodeList();
    void prepareHowto();
    void preparePartners(bool customer);
    void prepareFoods();
    void prepareGoods();
    void prepareZip();
    void insert(const QString &table, const QStringList &columns, const QVariantList &params);

    Db &m_db;
    const ImportRequest &m_request;
    LineSource &m_source;
    const ImportProgress &m_progress;
    int m_total;
    QStringList m_labels;
    bool m_zip = false;
    int m_first = 0;
    CsvFileLine m_line;
    int m_read = 0;        // lines read, the header included
    qsizetype m_width = 0; // the items of the first line
    int m_pieces = 0;
    int m_shown = -1;      // the progress last shown, in thousandths
    // New rows go into the table as each piece of the file is checked, inside the import's one
    // transaction: a later refusal rolls them back with everything else.
    std::unique_ptr<DbTransaction> m_tx;
    // Declared after m_tx and so destroyed before it, which keeps the order right when an
    // exception other than a Refusal leaves run().
    std::unique_ptr<DbBulkInsert> m_insert;
    int m_inserted = 0;
    std::vector<Pending> m_updates;
    QDateTime m_stamp = QDateTime::currentDateTime();
    QStringList m_rejected;
    std::unique_ptr<RecordGateway> m_gateway;
};

// The next line the target reads (the header is passed over), once its shape is checked: every
// line has the items of the first, and the first line read has the mapped columns.
const CsvFileLine *Importer::nextLine()
{
    for (;;) {
        if (!m_source.next(m_line))
            return nullptr;
        ++m_read;
        const qsizetype count = m_line.items.size();
        if (m_read == 1) {
            m_width = count;
            // prepareZip() reads the items up to index 8 without testing, so nine are needed.
            // Checking the first line is enough, because later lines must have the same number.
            if (m_zip && count < 9)
                throw Refusal{m_line.line, 0, QStringLiteral("郵便番号データの項目が足りません（%1個）。").arg(count)};
        } else if (count != m_width) {
            // Points at the first item that is missing or too many: with 5 items expected, a line
            // of 3 gives column 4 and a line of 7 gives column 6.
            throw Refusal{m_line.line, int(std::min(count, m_width)) + 1,
                          QStringLiteral("項目の数（%1）が1行目の項目の数（%2）と違います。").arg(count).arg(m_width)};
        }
        // A heading line has gone through the shape check by now and has set the expected width,
        // but it is not handed to the target.
        if (m_read <= m_first)
            continue;
        // Done once, on the first data line, since the other lines are held to the same width. It
        // lets LineFields read a mapped item without a missing one passing for an empty one.
        if (m_read == m_first + 1 && !m_zip)
            for (qsizetype row = 0; row < m_labels.size() && row < m_request.mapping.size(); ++row) {
                const int c = m_request.mapping[row];
                if (c > count)
                    throw Refusal{m_line.line, c,
                                  QStringLiteral("「%1」の桁%2の項目がありません（項目は%3個です）。")
                                      .arg(m_labels[row])
                                      .arg(c)
                                      .arg(count)};
            }
        // The rows of the pieces before go to the database before this piece's are checked.
        if (m_source.pieces() != m_pieces) {
            // Finishing the bulk insert here sends the rows of earlier pieces on; insert() opens a
            // new one at the next accepted row. On the first line the number differs as well, but
            // no insert is open yet.
            m_pieces = m_source.pieces();
            if (m_insert) {
                m_insert->finish();
                m_insert.reset();
            }
        }
        if (m_progress && m_total > 0) {
            const int done = std::min(m_line.line, m_total);
            const int shown = int(qint64(done) * 1000 / m_total);
            if (shown != m_shown) {
                m_shown = shown;
                m_progress(done, m_total);
            }
        }
        // Points at m_line, which the next call overwrites; callers must be done with the line by
        // then.
        return &m_line;
    }
}

// Handles the code lists and the note lists. Existing rows are not changed: a code already in the
// table, or seen earlier in the file, is skipped.
void Importer::prepareCodeList()
{
    const CodeListColumns cols = codeListColumns(m_request.target);
    const TableDef &table = m_gateway->table();
    const QString code = QString::fromLatin1(cols.code);
    TextSet seen = existingTexts(m_db, table.name, code);
    const bool note = cols.name == nullptr;
    const Captions caps = captions(table, note ? QStringList{code} : QStringList{code, QString::fromLatin1(cols.name)});
    Record base = m_gateway->newRecord(m_request.today);
    NewRow r(stamped(base), caps);
    const int codeColumn = r.index(code);
    const int nameColumn = note ? -1 : r.index(QString::fromLatin1(cols.name));
    while (const CsvFileLine *line = nextLine()) {
        const LineFields f(*line, m_request.mapping, m_labels);
        const QString value = f.text(0);
        // A malformed code costs just its own line here, whereas LineFields::code() in the partner
        // and material registers refuses the file.
        if (!note && !IsHalfWidthAlnum(value)) {
            reject(f.number(), QStringLiteral("コード（不正）"));
            continue;
        }
        r.start(f.number());
        r.set(codeColumn, value);
        if (!note && f.mapped(1))
            r.set(nameColumn, f.text(1));
        const QVariantList &params = r.params();
        // Tested after the values were set, so a value that breaks a column rule refuses the file
        // even on a line that would have been skipped as a duplicate. The other registers keep the
        // same order.
        if (seen.contains(value)) {
            reject(f.number(), note ? QStringLiteral("エラー") : QStringLiteral("重複"));
            continue;
        }
        seen.insert(value);
        insert(table.name, r.columns(), params);
    }
}

// Renames payment methods that exist and adds none. Rows without a name and numbers 300 to 399 are
// not loaded, so lines for them are rejected. Changes gather in the records of the map: if a
// number occurs twice, the later name wins and the row is written once.
void Importer::prepareHowto()
{
    std::map<qint64, Record> shown;
    DbQuery q(m_db, QStringLiteral("SELECT HowtoNo FROM HowToTo WHERE HowtoName IS NOT NULL AND HowtoName <> '' "
                                   "AND (HowtoNo < 300 OR HowtoNo > 399) ORDER BY HowtoNo"));
    q.exec();
    QList<qint64> numbers;
    while (q.next())
        numbers << q.int64(0);
    q.finish();
    // The numbers are collected and the query is finished before the gateway loads the records
    // over the same connection.
    for (qint64 n : numbers)
        if (std::optional<Record> r = m_gateway->load(QVariant::fromValue<qint64>(n)))
            shown.emplace(n, *r);
    const Captions caps = captions(m_gateway->table(), {QStringLiteral("HowtoNo"), QStringLiteral("HowtoName")});
    QSet<qint64> touched;
    while (const CsvFileLine *line = nextLine()) {
        const LineFields f(*line, m_request.mapping, m_labels);
        const std::optional<qint64> number = ParseInteger(f.text(0).trimmed());
        if (!number || shown.find(*number) == shown.end()) {
            // Reported even when the request asks for no report.
            reject(f.number(), QStringLiteral("ｺｰﾄﾞ範囲外"), true);
            continue;
        }
        Record &r = shown.find(*number)->second;
        if (f.mapped(1))
            r.setValue(QStringLiteral("HowtoName"), f.text(1));
        // The returned values are not needed. The call is there for its checks, so that a name the
        // column cannot take refuses the file with this line's number, before any update is run.
        checkRecord(r, caps, f.number());
        touched.insert(*number);
    }
    for (qint64 n : numbers)
        if (touched.contains(n))
            m_updates.push_back({0, shown.find(n)->second});
}

// Adds customers or suppliers whose name is not yet registered. Lookups and company settings are
// read up front, because the connection belongs to the bulk insert once rows are being added.
void Importer::preparePartners(bool customer)
{
    const TableDef &table = m_gateway->table();
    const FoundInfoRow company = ReadFoundInfo(m_db);
    const QString nameColumn = customer ? QStringLiteral("CustomerName") : QStringLiteral("SupplierName");
    TextSet names = existingTexts(m_db, table.name, nameColumn);
    const QHash<QString, QVariant> classes =
        namesToCodes(m_db, customer ? QStringLiteral("ClsCusto") : QStringLiteral("ClsSuppl"), QStringLiteral("Code"),
                     QStringLiteral("ClsName"));
    const QHash<QString, QVariant> employees = customer
        ? namesToCodes(m_db, QStringLiteral("Employee"), QStringLiteral("Code"), QStringLiteral("Name"))
        : QHash<QString, QVariant>();
    // Leaves out the same numbers 300 to 399 as prepareHowto(), so a partner naming one of those
    // methods refuses the file as not registered.
    const QHash<QString, QVariant> methods = namesToCodes(
        m_db,
        QStringLiteral("(SELECT HowtoNo, HowtoName FROM HowToTo WHERE HowtoNo < 300 OR HowtoNo > 399) h"),
        QStringLiteral("HowtoNo"), QStringLiteral("HowtoName"));
    const std::vector<PartnerField> &fields = partnerFields();
    QStringList columns;
    for (const PartnerField &pf : fields)
        if (customer || pf.supplierColumn)
            columns << QString::fromLatin1(customer ? pf.customerColumn : pf.supplierColumn);
    const Captions caps = captions(table, columns);
    const QString requiredText = customer ? QStringLiteral("得意先名") : QStringLiteral("仕入先名");
    // Unmapped fields take the company's defaults, the same on every row.
    Record base = m_gateway->newRecord(m_request.today);
    // Must come before NewRow takes its copy of the record. Only unmapped fields get the company's
    // default: a mapped column with an empty item stores NULL.
    for (int row = 0; row < columns.size(); ++row) {
        const PartnerField &pf = fields[size_t(row)];
        if (!(row < m_request.mapping.size() && m_request.mapping[row] >= 1) && pf.def != Default::None)
            base.setValue(columns[row], QVariant::fromValue<qint64>(companyDefault(company, pf.def, customer)));
    }
    NewRow r(stamped(base), caps);
    std::vector<int> index;
    // Unmapped columns are not announced to NewRow, so those with neither a fresh value nor a
    // default drop out of the insert. The -1 is not used as an index, since the loop below passes
    // over unmapped rows.
    for (int row = 0; row < columns.size(); ++row)
        index.push_back(row < m_request.mapping.size() && m_request.mapping[row] >= 1 ? r.index(columns[row]) : -1);

    while (const CsvFileLine *line = nextLine()) {
        const LineFields f(*line, m_request.mapping, m_labels);
        const QString name = f.text(1);
        if (name.isEmpty()) {
            reject(f.number(), requiredText + QStringLiteral("（必須）"));
            continue;
        }
        r.start(f.number());
        for (int row = 0; row < columns.size(); ++row) {
            if (!f.mapped(row))
                continue;
            const PartnerField &pf = fields[size_t(row)];
            const int column = index[size_t(row)];
            switch (pf.kind) {
            case Kind::Text:
                r.set(column, f.text(row));
                break;
            case Kind::Code:
                r.set(column, f.code(row));
                break;
            case Kind::Cls:
                r.set(column, f.lookup(row, classes));
                break;
            case Kind::Emp:
                r.set(column, f.lookup(row, employees));
                break;
            case Kind::Howto: {
                // The looked-up number is bound as a 64-bit integer whatever type the query gave
                // it; an empty item stays NULL.
                const QVariant v = f.lookup(row, methods);
                r.set(column, v.isValid() ? QVariant::fromValue<qint64>(v.toLongLong()) : QVariant());
                break;
            }
            case Kind::Coded:
                r.set(column, f.listed(row, *pf.codes));
                break;
            case Kind::Int:
                r.set(column, f.integer(row));
                break;
            case Kind::Money:
                r.set(column, f.money(row));
                break;
            }
        }
        if (names.contains(name)) {
            reject(f.number(), requiredText + QStringLiteral("（重複）"));
            continue;
        }
        names.insert(name);
        insert(table.name, r.columns(), r.params());
    }
}

// Adds materials whose name is not yet registered, using the field numbers of FoodLabels. The tax
// flag falls back to the request's setting when unmapped, and the two stock flags to false, so
// these three are set on every accepted line.
void Importer::prepareFoods()
{
    const TableDef &table = m_gateway->table();
    TextSet names = existingTexts(m_db, QStringLiteral("FoodsPri"), QStringLiteral("FoodsName"));
    const QHash<QString, QVariant> suppliers =
        namesToCodes(m_db, QStringLiteral("Supplier"), QStringLiteral("ID"), QStringLiteral("SupplierName"));
    const QHash<QString, QVariant> cls1 =
        namesToCodes(m_db, QStringLiteral("ClsFoods1"), QStringLiteral("Code"), QStringLiteral("ClsName"));
    const QHash<QString, QVariant> cls2 =
        namesToCodes(m_db, QStringLiteral("ClsFoods2"), QStringLiteral("Code"), QStringLiteral("ClsName"));
    const QHash<QString, QVariant> storages =
        namesToCodes(m_db, QStringLiteral("Storage"), QStringLiteral("Code"), QStringLiteral("StorageName"));
    const QStringList columns{QStringLiteral("SupplierID"), QStringLiteral("FoodsNo"),  QStringLiteral("FoodsName"),
                              QStringLiteral("Number"),     QStringLiteral("Unit"),     QStringLiteral("Price"),
                              QStringLiteral("TaxChk"),     QStringLiteral("SiireUnit"), QStringLiteral("Yield"),
                              QStringLiteral("Taxation"),   QStringLiteral("TekiZai"),  QStringLiteral("Memo"),
                              QStringLiteral("ClsLCode"),   QStringLiteral("ClsMCode"), QStringLiteral("StorageCode"),
                              QStringLiteral("Ingr1"),      QStringLiteral("Ingr2"),    QStringLiteral("Ingr3"),
                              QStringLiteral("Ingr4"),      QStringLiteral("Ingr5"),    QStringLiteral("Ingr6"),
                              QStringLiteral("NoStkFlg"),   QStringLiteral("MarkFlg0")};
    const Captions caps = captions(table, columns);
    Record base = m_gateway->newRecord(m_request.today);
    NewRow newRow(stamped(base), caps);
    std::vector<int> index;
    // All fields are announced, unlike in preparePartners(), because the flags are set without a
    // mapping. Other unmapped columns go into the insert with their fresh value.
    for (const QString &column : columns)
        index.push_back(newRow.index(column));
    while (const CsvFileLine *line = nextLine()) {
        const LineFields f(*line, m_request.mapping, m_labels);
        const QString name = f.text(2);
        if (name.isEmpty()) {
            reject(f.number(), QStringLiteral("材料名（必須）"));
            continue;
        }
        newRow.start(f.number());
        // Shorthands for this line: set() turns a field number into the column index, while text()
        // and lookup() leave an unmapped field at its fresh value.
        auto set = [&](int field, const QVariant &v) { newRow.set(index[size_t(field)], v); };
        auto lookup = [&](int row, const QHash<QString, QVariant> &map) {
            if (f.mapped(row))
                set(row, f.lookup(row, map));
        };
        auto text = [&](int row) {
            if (f.mapped(row))
                set(row, f.text(row));
        };
        if (f.mapped(0)) {
            const QVariant id = f.lookup(0, suppliers);
            set(0, id.isValid() ? QVariant::fromValue<qint64>(id.toLongLong()) : QVariant());
        }
        if (f.mapped(1))
            set(1, f.code(1));
        text(2);
        if (f.mapped(3))
            set(3, f.real(3));
        text(4);
        if (f.mapped(5))
            set(5, f.money(5));
        set(6, f.mapped(6) ? f.flag(6) : m_request.foodTaxIncluded);
        text(7);
        if (f.mapped(8)) {
            // A mapped but empty yield becomes 100 percent, not NULL. An unmapped one keeps what
            // the fresh record has.
            const QVariant yield = f.real(8);
            set(8, yield.isValid() ? yield : QVariant(100.0));
        }
        if (f.mapped(9))
            set(9, f.taxation(9));
        if (f.mapped(10))
            set(10, f.real(10));
        text(11);
        lookup(12, cls1);
        lookup(13, cls2);
        lookup(14, storages);
        // The six nutrition fields, Ingr1 to Ingr6, are read as exact decimals like amounts.
        for (int row = 15; row <= 20; ++row)
            if (f.mapped(row))
                set(row, f.money(row));
        set(21, f.mapped(21) && f.flag(21));
        set(22, f.mapped(22) && f.flag(22));
        if (names.contains(name)) {
            reject(f.number(), QStringLiteral("材料名（重複）"));
            continue;
        }
        names.insert(name);
        insert(table.name, newRow.columns(), newRow.params());
    }
}

// Adds goods whose name is not yet registered, using the field numbers of GoodsLabels. As with
// materials, the tax flag comes from the request when no column is mapped to it.
void Importer::prepareGoods()
{
    const TableDef &table = m_gateway->table();
    TextSet names = existingTexts(m_db, QStringLiteral("CostMast"), QStringLiteral("CostName"));
    const QHash<QString, QVariant> classes =
        namesToCodes(m_db, QStringLiteral("ClsMenu"), QStringLiteral("BunruiNo"), QStringLiteral("BunruiName"));
    const QHash<QString, QVariant> divisions =
        namesToCodes(m_db, QStringLiteral("ClsDish"), QStringLiteral("KubunNo"), QStringLiteral("KubunName"));
    const QStringList columns{QStringLiteral("GoodsFlg"), QStringLiteral("GoodsNo"),  QStringLiteral("CostName"),
                              QStringLiteral("BunruiNo"), QStringLiteral("KubunNo"),  QStringLiteral("Genka"),
                              QStringLiteral("Price"),    QStringLiteral("TaxFlg"),   QStringLiteral("TourokuDate"),
                              QStringLiteral("Unit"),     QStringLiteral("Taxation")};
    const Captions caps = captions(table, columns);
    Record base = m_gateway->newRecord(m_request.today);
    // Three flags that no field of the file feeds, the same on every new row; they are set before
    // NewRow copies and checks the record.
    base.setValue(QStringLiteral("HiHanbai"), false);
    base.setValue(QStringLiteral("NoStkFlg"), false);
    base.setValue(QStringLiteral("SauceCk"), false);
    NewRow row(stamped(base), caps);
    std::vector<int> index;
    for (const QString &column : columns)
        index.push_back(row.index(column));
    while (const CsvFileLine *line = nextLine()) {
        const LineFields f(*line, m_request.mapping, m_labels);
        const QString name = f.text(2);
        if (name.isEmpty()) {
            reject(f.number(), QStringLiteral("商品名（必須）"));
            continue;
        }
        row.start(f.number());
        auto set = [&](int field, const QVariant &v) { row.set(index[size_t(field)], v); };
        if (f.mapped(0))
            set(0, f.flag(0));
        if (f.mapped(1)) {
            // A number below 1 counts as no number: 12 is kept, while 0 and -3 become NULL instead
            // of refusing the file.
            const QVariant no = f.integer(1);
            set(1, no.isValid() && no.toLongLong() >= 1 ? no : QVariant());
        }
        set(2, name);
        if (f.mapped(3))
            set(3, f.lookup(3, classes));
        if (f.mapped(4))
            set(4, f.lookup(4, divisions));
        if (f.mapped(5))
            set(5, f.money(5));
        if (f.mapped(6))
            set(6, f.money(6));
        set(7, f.mapped(7) ? f.flag(7) : m_request.goodsTaxIncluded);
        // An unmapped or empty date takes the request's day. Text that is no date has already
        // refused the file inside date().
        const QDate date = f.mapped(8) ? f.date(8, m_request.today) : QDate();
        set(8, date.isValid() ? date : m_request.today);
        if (f.mapped(9))
            set(9, f.text(9));
        if (f.mapped(10))
            set(10, f.taxation(10));
        if (names.contains(name)) {
            reject(f.number(), QStringLiteral("商品名（重複）"));
            continue;
        }
        names.insert(name);
        insert(table.name, row.columns(), row.params());
    }
}

// Works on fixed positions of the line without mapping, gateway or fresh record: items 3, 7, 8 and
// 9 are the code, prefecture, city and town. Each of the four columns is bound on every row, so
// the column list stays the same.
void Importer::prepareZip()
{
    const TableDef &table = *FindTable(QStringLiteral("ZipDic"));
    const ColumnDef &zip = *table.column(QStringLiteral("ZipCode"));
    const ColumnDef &a0 = *table.column(QStringLiteral("Address0"));
    const ColumnDef &a1 = *table.column(QStringLiteral("Address1"));
    const ColumnDef &a2 = *table.column(QStringLiteral("Address2"));
    // The dictionary starts empty; the delete goes with the transaction when the file is refused.
    m_db.exec(QStringLiteral("DELETE FROM ZipDic"));
    // Starts empty, unlike in the other routines, because the old rows have just been deleted;
    // only repeats within the file count.
    TextSet seen;
    while (const CsvFileLine *l = nextLine()) {
        const QStringList &items = l->items;
        const int line = l->line;
        const QString code = items[2];
        // A bad code refuses the whole file, which also brings the deleted dictionary back through
        // the rollback.
        if (!IsHalfWidthAlnum(code) || code.isEmpty())
            throw Refusal{line, 3, QStringLiteral("郵便番号「%1」は半角英数字ではありません。").arg(code)};
        // Place names too long for their column are cut instead of refusing the file. A town left
        // empty, also by the replaced text, is bound as NULL further down.
        const QString town = items[8] == NotListed ? QString() : cutToBytes(items[8], a2.length);
        QVariantList row;
        // Follows the item being checked, counted from 1, so that the catch below can name the
        // right column of the file.
        int column = 3;
        try {
            row << ColumnParam(table, zip, code, QStringLiteral("郵便番号"));
            column = 7;
            row << ColumnParam(table, a0, cutToBytes(items[6], a0.length), QStringLiteral("都道府県"));
            column = 8;
            row << ColumnParam(table, a1, cutToBytes(items[7], a1.length), QStringLiteral("市区町村"));
            column = 9;
            row << ColumnParam(table, a2, town.isEmpty() ? QVariant() : QVariant(town), QStringLiteral("町域"));
        } catch (const DbError &e) {
            throw Refusal{line, column, e.message()};
        }
        // Where several towns share a code, the first line is kept and the later ones are reported
        // as duplicates.
        if (seen.contains(code)) {
            reject(line, QStringLiteral("重複"));
            continue;
        }
        seen.insert(code);
        insert(table.name, {zip.name, a0.name, a1.name, a2.name}, row);
    }
}

void Importer::insert(const QString &table, const QStringList &columns, const QVariantList &params)
{
    // Nothing else uses the connection until the insert is finished: lookups are read before the
    // first line, updates after the last.
    if (!m_insert)
        m_insert = std::make_unique<DbBulkInsert>(m_db, table, columns, BulkSending::Overlapped);
    // The columns are taken when the bulk insert is opened and ignored while it stays open, so a
    // routine must pass the same list for each of its rows.
    m_insert->add(params);
    ++m_inserted;
}

ImportResult Importer::run()
{
    ImportResult result;
    m_zip = m_request.target == ImportTarget::ZipDic;
    // Zip data has no heading line, whatever the request says.
    m_first = !m_zip && m_request.firstLineIsHeader ? 1 : 0;
    if (m_progress)
        m_progress(0, m_total);
    // A file writes more pages in its transaction than the default cache holds.
    const SqliteWorkSettings work(m_db);
    m_tx = std::make_unique<DbTransaction>(m_db);
    try {
        // The zip dictionary is written without a gateway, so its routine must not use m_gateway;
        // the other targets depend on it.
        if (!m_zip)
            m_gateway = std::make_unique<RecordGateway>(m_db, QString::fromLatin1(Targets[int(m_request.target)].table));
        switch (m_request.target) {
        case ImportTarget::HowToTo: prepareHowto(); break;
        case ImportTarget::Customer: preparePartners(true); break;
        case ImportTarget::Supplier: preparePartners(false); break;
        case ImportTarget::FoodsPri: prepareFoods(); break;
        case ImportTarget::CostMast: prepareGoods(); break;
        case ImportTarget::ZipDic: prepareZip(); break;
        default: prepareCodeList(); break;
        }
    } catch (const Refusal &r) {
        // Nothing of the file stays: the rows written so far go with the transaction.
        m_insert.reset();
        // The bulk insert has been dropped first, as it writes on the same connection within this
        // transaction.
        m_tx.reset();
        result.errorLine = r.line;
        result.errorColumn = r.column;
        result.error = refusalText(r);
        return result;
    }
    // Rows still waiting in the bulk insert must be written before the updates use the connection
    // and before the commit.
    if (m_insert)
        m_insert->finish();
    for (Pending &p : m_updates)
        m_gateway->update(p.record);
    m_tx->commit();
    // Lines read include the heading and the rejected ones. With 10 lines, one heading and 2
    // duplicates, lines is 10 and stored is 7. For payment methods, stored counts the rows changed
    // and not the lines.
    result.lines = m_read;
    result.stored = int(m_inserted + m_updates.size());
    if (m_progress)
        m_progress(m_total, m_total);
    result.report << ImportCountText(result);
    // Listed so that the difference between lines read and rows stored can be accounted for in the
    // report.
    if (m_first == 1 && m_read > 0)
        result.report << QStringLiteral("1行目　見出し");
    result.report << m_rejected;
    result.ok = true;
    return result;
}

// The lines of a file as a text editor counts them, for the progress.
int countLines(QIODevice &device)
{
    qint64 lines = 0;
    // Starting with a line end makes an empty file count 0 lines. A last line without one is added
    // after the loop: "a\nb" has one line end and counts 2.
    char last = '\n';
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(block.data(), block.size());
        if (got <= 0)
            break;
        lines += std::count(block.constData(), block.constData() + got, '\n');
        last = block[got - 1];
    }
    if (last != '\n')
        ++lines;
    // The reader uses the same device afterwards and has to start at the beginning again.
    device.seek(0);
    return int(std::min<qint64>(lines, std::numeric_limits<int>::max()));
}

} // namespace

QStringList ImportTargetNames()
{
    QStringList names;
    for (const TargetText &t : Targets)
        names << QString::fromUtf16(t.name);
    return names;
}

QString ImportTargetName(ImportTarget target)
{
    return QString::fromUtf16(Targets[int(target)].name);
}

// A label's position is the row number used in the mapping and in the prepare routines. The zip
// dictionary has no labels, as its columns are fixed.
QStringList ImportFieldLabels(ImportTarget target)
{
    switch (target) {
    case ImportTarget::Customer:
    case ImportTarget::Supplier: {
        const bool customer = target == ImportTarget::Customer;
        QStringList labels;
        for (const PartnerField &f : partnerFields())
            if (customer || f.supplierLabel)
                labels << QString::fromUtf16(customer ? f.customerLabel : f.supplierLabel);
        return labels;
    }
    case ImportTarget::FoodsPri: return FoodLabels;
    case ImportTarget::CostMast: return GoodsLabels;
    case ImportTarget::ZipDic: return {};
    default: {
        const CodeListColumns c = codeListColumns(target);
        if (!c.name)
            return {QString::fromUtf16(c.codeLabel)};
        return {QString::fromUtf16(c.codeLabel),
                target == ImportTarget::HowToTo ? QStringLiteral("入出金方法") : ImportTargetName(target)};
    }
    }
}

// The row without which a line cannot be stored: the name for partners, materials and goods, the
// code or note for the lists. -1 means there is no mapping to check.
int RequiredFieldRow(ImportTarget target)
{
    switch (target) {
    case ImportTarget::Customer:
    case ImportTarget::Supplier: return 1;
    case ImportTarget::FoodsPri:
    case ImportTarget::CostMast: return 2;
    case ImportTarget::ZipDic: return -1;
    default: return 0;
    }
}

// Meant for the mapping as a whole, before an import. The label is filled in only on a false
// result, and may be nullptr.
bool CheckRequiredColumns(ImportTarget target, const ImportMapping &mapping, QString *label)
{
    const int row = RequiredFieldRow(target);
    if (row < 0)
        return true;
    if (row < mapping.size() && mapping[row] >= 1)
        return true;
    if (label)
        *label = ImportFieldLabels(target).value(row);
    return false;
}

ImportResult ImportLines(Db &db, const ImportRequest &request, const QList<CsvFileLine> &lines,
                         const ImportProgress &progress)
{
    ListSource source(lines);
    // The total is the last line's own number and not the size of the list, since nextLine()
    // measures progress by line numbers, which can run ahead of the count.
    Importer importer(db, request, source, progress, lines.isEmpty() ? 0 : lines.last().line);
    return importer.run();
}

ImportResult ImportRows(Db &db, const ImportRequest &request, const ImportProgress &progress)
{
    QFile file(request.fileName);
    // A file that cannot be opened is reported with no line or column, before the database is
    // touched.
    if (!file.open(QIODevice::ReadOnly)) {
        ImportResult failed;
        failed.error = QStringLiteral("ファイル「%1」を読めません。（%2）").arg(request.fileName, file.errorString());
        return failed;
    }
    // Counting reads the file once more from end to end, so it is done only when someone listens
    // to the progress.
    const int total = progress ? countLines(file) : 0;
    FileSource source(file, request.pieceBytes);
    Importer importer(db, request, source, progress, total);
    return importer.run();
}

ImportPreview PreviewFile(const QString &fileName)
{
    ImportPreview preview;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        preview.error = QStringLiteral("ファイル「%1」を読めません。（%2）").arg(fileName, file.errorString());
        return preview;
    }
    // The whole file is read, a piece at a time, so that a file that cannot be imported says so now.
    CsvReader reader(file);
    CsvFileLine line;
    // Keeps the first five lines for display; the rest are read just to find errors. What is found
    // is what the reader itself reports: item counts and values are checked during the import.
    while (reader.next(line))
        if (preview.lines.size() < 5)
            preview.lines << line.items;
    if (reader.failed()) {
        // Lines read before the error are dropped, so the caller gets either a preview or a
        // message, not both.
        preview.lines.clear();
        preview.error = reader.error().text;
    }
    return preview;
}

// Lines read come first, then rows stored: 10 and 7 give "10 件中 7件のデータを取り込みました。".
QString ImportCountText(const ImportResult &result)
{
    return QStringLiteral("%1 件中 %2件のデータを取り込みました。").arg(result.lines).arg(result.stored);
}
