/*
 * Reads the company row into a FoundInfoRow by way of one list that pairs each column's name with
 * a pointer to its member. The list gives both the SELECT and the unpacking their order, so result
 * column i belongs to entry i. The schema's defaults are laid down first, and the values found are
 * written over them through the same assign(). The tax calendar takes a shorter way: a statement
 * of one column, without the list or the schema's defaults.
 */
#include "data/FoundInfo.h"

#include "data/DbQuery.h"
#include "data/Schema.h"

#include <stdexcept>

const std::vector<FoundInfoMember> &FoundInfoMembers()
{
// The name is spelled once and serves as both the column's text and the member pointer, so
// renaming a member also changes the column asked for.
#define M(name) FoundInfoMember{#name, &FoundInfoRow::name}
    static const std::vector<FoundInfoMember> members = {
        M(RecordID),    M(StoreNo),     M(StoreName),   M(Companny),    M(Person),      M(ZipCode),
        M(Address0),    M(Address1),    M(Address2),    M(Tel),         M(Fax),         M(eMail),
        M(SeikyuuCheck), M(StartMonth), M(Accounts),    M(Possession),  M(Purcform_S),  M(Bundleday_S),
        M(Paymoon_S),   M(Payday_S),    M(Howtopay_S),  M(Taxjob_S),    M(TaxFrac_S),   M(Purcform_H),
        M(Bundleday_H), M(Paymoon_H),   M(Payday_H),    M(Howtopay_H),  M(Taxjob_H),    M(TaxFrac_H),
        M(Calendar),    M(GenkaBeam1),  M(GenkaBeam2),  M(Beam1End),    M(Beam2End),    M(SeikyuM1),
        M(SeikyuM2),    M(SeikyuF1),    M(SeikyuF2),    M(Password),    M(HachuM1),     M(HachuM2),
        M(NouhinM1),    M(NouhinM2),    M(HachuCheck),  M(HachuKin),    M(CycleDate_S), M(CycleDate_H),
        M(Beam1),       M(Beam2),       M(FukaFormat),  M(AreaCodeFlg), M(StoreCodeFlg), M(DbName),
        M(InstDate),    M(DelDate),     M(StockFlg),    M(UpDate),      M(FreeInt),     M(FreeFlt),
        M(FreeStr),     M(FreeBol),     M(FreeInta),    M(FreeFlta),    M(FreeStra),    M(FreeBola),
        M(prefcode),    M(citycode),    M(Flg1),        M(Flg2),        M(Flg3),        M(Flg4),
        M(A1),          M(A2),          M(A3),          M(A4),          M(A5),          M(A6),
        M(A7),          M(A8),          M(B1),          M(B2),          M(B3),          M(B4),
        M(B5),          M(B6),          M(B7),          M(B8),          M(HistDate),    M(TaxDate),
        M(ADate),       M(RegNumber),   M(ReduTaxNote),
    };
#undef M
    return members;
}

namespace {

// Sets a member from a value read from the database (or a default of the schema).
void assign(FoundInfoRow &row, const FoundInfoField &field, const QVariant &v)
{
    // The lambda is instantiated for each pointer type the variant can hold. With if constexpr
    // only the branch of that member's type is compiled; the others would not be assignable to it.
    // A type without a branch of its own falls to toBlob at the end.
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(row.*member)>;
            if constexpr (std::is_same_v<T, QString>)
                row.*member = DbValue::toText(v);
            else if constexpr (std::is_same_v<T, int>)
                row.*member = DbValue::toInt(v);
            else if constexpr (std::is_same_v<T, bool>)
                row.*member = DbValue::toBool(v);
            else if constexpr (std::is_same_v<T, double>)
                row.*member = DbValue::toReal(v);
            else if constexpr (std::is_same_v<T, QDate>)
                row.*member = v.typeId() == QMetaType::QDate ? v.toDate() : DbValue::toDate(v);
            else if constexpr (std::is_same_v<T, qint64>)
                row.*member = DbValue::toInt64(v);
            else if constexpr (std::is_same_v<T, Currency>)
                row.*member = v.typeId() == qMetaTypeId<Currency>() ? v.value<Currency>() : DbValue::toMoney(v);
            else if constexpr (std::is_same_v<T, QDateTime>)
                row.*member = DbValue::toTimestamp(v);
            else if constexpr (std::is_same_v<T, QTime>)
                row.*member = DbValue::toTime(v);
            else
                row.*member = DbValue::toBlob(v);
        },
        field);
}

const TableDef &foundInfoTable()
{
    const TableDef *t = FindTable(QStringLiteral("FoundInfo"));
    if (!t)
        throw std::logic_error("FoundInfo is not in the schema");
    return *t;
}

} // namespace

// Only defaults of kind Value are laid in. A column with another kind of default, or one the
// schema does not describe, keeps the initial value its member has in the struct.
FoundInfoRow DefaultFoundInfo()
{
    FoundInfoRow row;
    const TableDef &t = foundInfoTable();
    for (const FoundInfoMember &m : FoundInfoMembers()) {
        const ColumnDef *c = t.column(QString::fromLatin1(m.column));
        if (c && c->defaultKind == DefaultKind::Value)
            assign(row, m.field, c->defaultValue);
    }
    return row;
}

FoundInfoRow ReadFoundInfo(Db &db)
{
    QStringList columns;
    for (const FoundInfoMember &m : FoundInfoMembers())
        columns << SqlName(QString::fromLatin1(m.column));
    DbQuery q(db, QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM FoundInfo ORDER BY RecordID LIMIT 1"), Kept);
    FoundInfoRow row = DefaultFoundInfo();
    if (!q.first())
        return row;
    const std::vector<FoundInfoMember> &members = FoundInfoMembers();
    for (int i = 0; i < int(members.size()); ++i) {
        // Skipped before assign(), which would overwrite the default with the conversion of a
        // NULL: a NULL StartMonth thus stays 1, not 0.
        if (q.isNull(i))
            continue; // the default stays
        assign(row, members[std::size_t(i)].field, q.value(i));
    }
    return row;
}

// The column goes into the text as it stands, not through SqlName, so the caller passes it in the
// form the statement needs.
QString CompanyColumnSelect(const QString &column)
{
    return QStringLiteral("SELECT %1 FROM FoundInfo ORDER BY RecordID LIMIT 1").arg(column);
}

// With no row the calendar is built from an invalid QDate, and what date then applies is left to
// TaxCalendar.
TaxCalendar LoadTaxCalendar(Db &db)
{
    DbQuery q(db, CompanyColumnSelect(QStringLiteral("TaxDate")), Kept);
    return TaxCalendar(q.first() ? q.date(0) : QDate());
}
