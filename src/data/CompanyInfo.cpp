/*
 * Supplies the choice lists and phrases of the company dialog and saves the edited company data to
 * the FoundInfo table. The lists are built afresh on each call and hold no state. Saving is driven
 * by one column list: it is matched against the known FoundInfo members to build a mapping, kept
 * for the rest of the run, which copies those columns from the caller's row into a record. The
 * record gateway then updates or inserts that record inside a transaction.
 */
#include "data/CompanyInfo.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Record.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"

#include <optional>
#include <stdexcept>

namespace {

QStringList texts(std::initializer_list<const char16_t *> items)
{
    QStringList out;
    for (const char16_t *s : items)
        out << QString::fromUtf16(s);
    return out;
}

// Ignores case, so the column list and the member table may differ in capitals. Gives nullptr for
// a column without a member, which dialogMapping turns into an exception.
const FoundInfoMember *member(const QString &column)
{
    for (const FoundInfoMember &m : FoundInfoMembers()) {
        if (column.compare(QLatin1String(m.column), Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

// The members of the columns the company dialog edits.
const RecordMapping<FoundInfoRow> &dialogMapping()
{
    // Built at the first save and reused. If building throws, the static stays uninitialised and
    // the next call tries again.
    static const RecordMapping<FoundInfoRow> mapping = [] {
        std::vector<FoundInfoMember> members;
        for (const QString &c : CompanyDialogColumns()) {
            const FoundInfoMember *m = member(c);
            // A column name that matches no member is a programming mistake; stopping here keeps
            // it from being silently left out of every save.
            if (!m)
                throw std::logic_error("unknown FoundInfo column");
            members.push_back(*m);
        }
        return RecordMapping<FoundInfoRow>(*FindTable(QStringLiteral("FoundInfo")), std::move(members));
    }();
    return mapping;
}

} // namespace

QStringList NutrientNames()
{
    return texts({u"エネルギー", u"水分", u"タンパク質", u"脂質", u"炭水化物", u"灰分", u"ナトリウム", u"カリウム",
                  u"カルシウム", u"マグネシウム", u"リン", u"鉄", u"亜鉛", u"銅", u"マンガン", u"ヨウ素", u"セレン",
                  u"クロム", u"モリブデン", u"ビタミン", u"脂肪酸", u"コレステロール", u"食物繊維", u"食塩相当量"});
}

// Paired with NutrientNames by position, so both lists must change together: index 0 is エネルギー in
// kcal, index 15 ヨウ素 in μg, index 21 コレステロール in mg.
QStringList NutrientUnits()
{
    return texts({u"kcal", u"g", u"g", u"g", u"g", u"g", u"mg", u"mg", u"mg", u"mg", u"mg", u"mg", u"mg", u"mg", u"mg",
                  u"μg", u"μg", u"μg", u"μg", u"μg", u"g", u"mg", u"g", u"g"});
}

QStringList StartMonthNames()
{
    QStringList out;
    // Index 3 gives "4月", the entry for StartMonth 4.
    for (int m = 1; m <= 12; ++m)
        out << QString::number(m) + QStringLiteral("月");
    return out;
}

// The order carries meaning: the index is the deal kind that TermShadingFor takes, 0 being cash.
QStringList SalesDealKindNames()
{
    return texts({u"現金販売", u"掛（都度請求）", u"掛（締め請求）"});
}

QStringList PurchaseDealKindNames()
{
    return texts({u"現金仕入", u"掛（都度支払）", u"掛（締め支払）"});
}

// Since the index is what gets stored, 締後 is 7; an entry inserted before it would change the
// meaning of values already saved.
QStringList PayMonthNames()
{
    return texts({u"当月", u"翌月", u"翌々月", u"３ヶ月", u"４ヶ月", u"５ヶ月", u"６ヶ月", u"締後"});
}

QStringList TaxModeNames()
{
    return texts({u"税込", u"税抜(伝票計)", u"税抜(請求時)"});
}

QStringList RoundingNames()
{
    return texts({u"四捨五入", u"切り捨て", u"切り上げ"});
}

QStringList BusinessKindNames()
{
    return texts({u"第一種事業", u"第二種事業", u"第三種事業", u"第四種事業", u"第五種事業"});
}

QStringList InvoiceUpperMessages()
{
    return texts({u"毎度ありがとうございます。", u"下記の通り御請求致します。", u"毎度ありがとうございます。下記の通り御請求致します。",
                  u"下記の通りご請求申し上げます。"});
}

QStringList InvoiceLowerMessages()
{
    return texts({u"毎度ありがとうございます。", u"下記の通りご請求申し上げます。",
                  u"毎度ありがとうございます。下記の通りご請求致します。"});
}

QStringList DeliveryMessages()
{
    return texts({u"毎度ありがとうございます。", u"下記の通り納品致しましたのでご査収下さい。",
                  u"毎度ありがとうございます。下記の通り納品致しましたのでご査収下さい。"});
}

QStringList OrderMessages()
{
    return texts({u"下記の通り注文致します。"});
}

QStringList ReducedRateNotes()
{
    return texts({u"注）※は軽減税率対象であることを示します。", u"注）※は軽減税率（８％）適用商品"});
}

// A deal kind other than 0 and 1, including one out of range, leaves every flag false, so nothing
// is shaded.
TermShading TermShadingFor(int dealKind)
{
    TermShading s;
    if (dealKind == 0) {
        s.closingDay = s.payMonth = s.payDay = s.payMethod = true;
    } else if (dealKind == 1) {
        s.closingDay = true;
    }
    return s;
}

std::vector<PayMethod> ReadNamedPayMethods(Db &db)
{
    std::vector<PayMethod> out;
    // The fields below are read by position and must follow the order of this SELECT. Only NULL
    // names are filtered out; the ORDER BY gives the code order.
    DbQuery q(db, QStringLiteral("SELECT HowtoNo, Bunrui, HowtoName FROM HowToTo WHERE (HowtoName IS NOT NULL) ORDER BY HowtoNo"));
    q.exec();
    while (q.next())
        out.push_back(PayMethod{q.integer(0), q.text(1), q.text(2)});
    return out;
}

// Decides what a save writes: a column missing here is never copied from the row, and one added
// here needs a member in FoundInfoMembers or the save throws std::logic_error.
const QStringList &CompanyDialogColumns()
{
    static const QStringList columns = {
        QStringLiteral("StoreNo"),     QStringLiteral("StoreName"),   QStringLiteral("Companny"),    QStringLiteral("Person"),
        QStringLiteral("ZipCode"),     QStringLiteral("Address0"),    QStringLiteral("Address1"),    QStringLiteral("Address2"),
        QStringLiteral("Tel"),         QStringLiteral("Fax"),         QStringLiteral("StartMonth"),  QStringLiteral("GenkaBeam1"),
        QStringLiteral("GenkaBeam2"),  QStringLiteral("Beam1End"),    QStringLiteral("Purcform_H"),  QStringLiteral("Bundleday_H"),
        QStringLiteral("Paymoon_H"),   QStringLiteral("Payday_H"),    QStringLiteral("Howtopay_H"),  QStringLiteral("Taxjob_H"),
        QStringLiteral("TaxFrac_H"),   QStringLiteral("Purcform_S"),  QStringLiteral("Bundleday_S"), QStringLiteral("Paymoon_S"),
        QStringLiteral("Payday_S"),    QStringLiteral("Howtopay_S"),  QStringLiteral("Taxjob_S"),    QStringLiteral("TaxFrac_S"),
        QStringLiteral("SeikyuM1"),    QStringLiteral("SeikyuM2"),    QStringLiteral("SeikyuF1"),    QStringLiteral("SeikyuF2"),
        QStringLiteral("NouhinM1"),    QStringLiteral("NouhinM2"),    QStringLiteral("HachuM1"),     QStringLiteral("HachuM2"),
        QStringLiteral("HachuKin"),    QStringLiteral("A1"),          QStringLiteral("A2"),          QStringLiteral("A3"),
        QStringLiteral("A4"),          QStringLiteral("A5"),          QStringLiteral("A6"),          QStringLiteral("A7"),
        QStringLiteral("A8"),          QStringLiteral("B1"),          QStringLiteral("B2"),          QStringLiteral("B3"),
        QStringLiteral("B4"),          QStringLiteral("B5"),          QStringLiteral("B6"),          QStringLiteral("B7"),
        QStringLiteral("B8"),          QStringLiteral("Flg2"),        QStringLiteral("TaxDate"),     QStringLiteral("RegNumber"),
        QStringLiteral("ReduTaxNote"), QStringLiteral("FreeInt"),     QStringLiteral("FukaFormat"),  QStringLiteral("StoreCodeFlg"),
        QStringLiteral("AreaCodeFlg"), QStringLiteral("StockFlg"),    QStringLiteral("prefcode"),    QStringLiteral("citycode"),
        QStringLiteral("Flg1"),
    };
    return columns;
}

void SaveFoundInfo(Db &db, const FoundInfoRow &row)
{
    // Opened before the row is looked up, so that the lookup and the write belong to one
    // transaction; an exception on the way leaves before the commit.
    DbTransaction tx(db);
    RecordGateway gateway(db, QStringLiteral("FoundInfo"));
    // The company row is the first one; a database without it gets one.
    std::optional<Record> current;
    {
        DbQuery first(db, QStringLiteral("SELECT RecordID FROM FoundInfo ORDER BY RecordID LIMIT 1"));
        if (first.first()) {
            // The id is copied out before finish() ends the query, which is done before the
            // gateway uses the same connection.
            const qint64 recordId = first.int64(0);
            first.finish();
            current = gateway.load(recordId);
        }
    }
    // Starting from the loaded record keeps the columns outside the dialog as they are stored. The
    // row to update is chosen by the query above, not by anything in the caller's row.
    Record record = current ? *current : gateway.newRecord();
    dialogMapping().write(row, record);
    if (current)
        gateway.update(record);
    else
        gateway.insert(record);
    tx.commit();
}
