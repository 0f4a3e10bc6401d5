// Reading and writing customers through the record layer.
#include "masters/Customer.h"

#include "masters/RegisterStore.h"

namespace {

const TableDef &customerTable()
{
    static const TableDef *table = FindTable(QStringLiteral("Customer"));
    return *table;
}

// The columns the register edits; ID and LastDate come from the database.
const RecordMapping<CustomerRow> &mapping()
{
    static const RecordMapping<CustomerRow> m(customerTable(), {
        {"CustomerNo", &CustomerRow::CustomerNo},   {"CustomerName", &CustomerRow::CustomerName},
        {"ClsCode", &CustomerRow::ClsCode},         {"Companny", &CustomerRow::Companny},
        {"Person", &CustomerRow::Person},           {"Title", &CustomerRow::Title},
        {"ZipCode", &CustomerRow::ZipCode},         {"Address0", &CustomerRow::Address0},
        {"Address1", &CustomerRow::Address1},       {"Address2", &CustomerRow::Address2},
        {"Tel", &CustomerRow::Tel},                 {"Fax", &CustomerRow::Fax},
        {"eMail", &CustomerRow::eMail},             {"ClaimCustID", &CustomerRow::ClaimCustID},
        {"Fix_0", &CustomerRow::Fix_0},             {"Fix_1", &CustomerRow::Fix_1},
        {"Fix_2", &CustomerRow::Fix_2},             {"Fix_3", &CustomerRow::Fix_3},
        {"Fix2Uses", &CustomerRow::Fix2Uses},       {"Fix21", &CustomerRow::Fix21},
        {"Fix22", &CustomerRow::Fix22},             {"Fix23", &CustomerRow::Fix23},
        {"Fix_4", &CustomerRow::Fix_4},             {"Taxjob", &CustomerRow::Taxjob},
        {"TaxFrac", &CustomerRow::TaxFrac},         {"FirstClaim", &CustomerRow::FirstClaim},
        {"EmpCode", &CustomerRow::EmpCode},         {"Memo", &CustomerRow::Memo},
    });
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    return {
        {QStringLiteral("CustomerNo"), QStringLiteral("得意先コード")}, {QStringLiteral("CustomerName"), QStringLiteral("得意先名")},
        {QStringLiteral("Companny"), QStringLiteral("会社名")},        {QStringLiteral("Person"), QStringLiteral("担当者")},
        {QStringLiteral("Title"), QStringLiteral("敬称")},             {QStringLiteral("ZipCode"), QStringLiteral("郵便番号")},
        {QStringLiteral("Address0"), QStringLiteral("都道府県")},      {QStringLiteral("Address1"), QStringLiteral("住所")},
        {QStringLiteral("Address2"), QStringLiteral("建物名")},        {QStringLiteral("Tel"), QStringLiteral("電話番号")},
        {QStringLiteral("Fax"), QStringLiteral("FAX番号")},            {QStringLiteral("eMail"), QStringLiteral("E-Mail")},
        {QStringLiteral("Memo"), QStringLiteral("備考")},              {QStringLiteral("FirstClaim"), QStringLiteral("開始掛残高")},
    };
}

const QList<Reference> &customerUses()
{
    static const QList<Reference> uses = {
        {QStringLiteral("SaleMast"), QStringLiteral("CustomerID")},
        {QStringLiteral("MInnMast"), QStringLiteral("CustomerID")},
    };
    return uses;
}

const RegisterStore<CustomerRow> &store()
{
    static const RegisterStore<CustomerRow> s{customerTable(), mapping(), captions(), customerUses()};
    return s;
}

} // namespace

std::optional<CustomerRow> LoadCustomer(Db &db, qint64 id)
{
    return store().load(db, id);
}

void SaveCustomer(Db &db, CustomerRow &row)
{
    store().save(db, row);
}

bool IsCustomerUsed(Db &db, qint64 id)
{
    return store().used(db, id);
}

DeleteResult DeleteCustomer(Db &db, const CustomerRow &row)
{
    return store().remove(db, row);
}
