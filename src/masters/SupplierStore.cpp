// Reading and writing suppliers through the record layer.
#include "masters/Supplier.h"

#include "masters/RegisterStore.h"

namespace {

const TableDef &supplierTable()
{
    static const TableDef *table = FindTable(QStringLiteral("Supplier"));
    return *table;
}

// The columns the register edits; ID and LastDate come from the database.
const RecordMapping<SupplierRow> &mapping()
{
    static const RecordMapping<SupplierRow> m(supplierTable(), {
        {"SupplierNo", &SupplierRow::SupplierNo}, {"SupplierName", &SupplierRow::SupplierName},
        {"ClsCode", &SupplierRow::ClsCode},       {"Companny", &SupplierRow::Companny},
        {"Person", &SupplierRow::Person},         {"Title", &SupplierRow::Title},
        {"ZipCode", &SupplierRow::ZipCode},       {"Address0", &SupplierRow::Address0},
        {"Address1", &SupplierRow::Address1},     {"Address2", &SupplierRow::Address2},
        {"Tel", &SupplierRow::Tel},               {"Fax", &SupplierRow::Fax},
        {"eMail", &SupplierRow::eMail},           {"Fix_0", &SupplierRow::Fix_0},
        {"Fix_1", &SupplierRow::Fix_1},           {"Fix_2", &SupplierRow::Fix_2},
        {"Fix_3", &SupplierRow::Fix_3},           {"Fix2Uses", &SupplierRow::Fix2Uses},
        {"Fix21", &SupplierRow::Fix21},           {"Fix22", &SupplierRow::Fix22},
        {"Fix23", &SupplierRow::Fix23},           {"Fix_4", &SupplierRow::Fix_4},
        {"Taxjob", &SupplierRow::Taxjob},         {"TaxFrac", &SupplierRow::TaxFrac},
        {"FirstClaim", &SupplierRow::FirstClaim}, {"Memo", &SupplierRow::Memo},
    });
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    return {
        {QStringLiteral("SupplierNo"), QStringLiteral("仕入先コード")}, {QStringLiteral("SupplierName"), QStringLiteral("仕入先名")},
        {QStringLiteral("Companny"), QStringLiteral("会社名")},        {QStringLiteral("Person"), QStringLiteral("担当者")},
        {QStringLiteral("Title"), QStringLiteral("敬称")},             {QStringLiteral("ZipCode"), QStringLiteral("郵便番号")},
        {QStringLiteral("Address0"), QStringLiteral("都道府県")},      {QStringLiteral("Address1"), QStringLiteral("住所")},
        {QStringLiteral("Address2"), QStringLiteral("建物名")},        {QStringLiteral("Tel"), QStringLiteral("電話番号")},
        {QStringLiteral("Fax"), QStringLiteral("FAX番号")},            {QStringLiteral("eMail"), QStringLiteral("E-Mail")},
        {QStringLiteral("Memo"), QStringLiteral("備考")},              {QStringLiteral("FirstClaim"), QStringLiteral("開始掛残高")},
    };
}

const QList<Reference> &supplierUses()
{
    static const QList<Reference> uses = {
        {QStringLiteral("FoodsPri"), QStringLiteral("SupplierID")},
        {QStringLiteral("SireMast"), QStringLiteral("SupplierID")},
        {QStringLiteral("MOutMast"), QStringLiteral("SupplierID")},
        {QStringLiteral("BuysClMat"), QStringLiteral("SupplierID")},
    };
    return uses;
}

const RegisterStore<SupplierRow> &store()
{
    static const RegisterStore<SupplierRow> s{supplierTable(), mapping(), captions(), supplierUses()};
    return s;
}

} // namespace

std::optional<SupplierRow> LoadSupplier(Db &db, qint64 id)
{
    return store().load(db, id);
}

void SaveSupplier(Db &db, SupplierRow &row)
{
    store().save(db, row);
}

bool IsSupplierUsed(Db &db, qint64 id)
{
    return store().used(db, id);
}

DeleteResult DeleteSupplier(Db &db, const SupplierRow &row)
{
    return store().remove(db, row);
}
