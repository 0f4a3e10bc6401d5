// Reading and writing customers through the record layer.
#include "masters/Customer.h"

#include "data/DbTransaction.h"
#include "data/InUse.h"
#include "data/RecordGateway.h"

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

CustomerRow rowOf(const Record &record)
{
    CustomerRow row = mapping().read(record);
    row.ID = record.int64(QStringLiteral("ID"));
    row.LastDate = record.timestamp(QStringLiteral("LastDate"));
    row.stored = std::make_shared<const Record>(record);
    return row;
}

const QList<Reference> &customerUses()
{
    static const QList<Reference> uses = {
        {QStringLiteral("SaleMast"), QStringLiteral("CustomerID")},
        {QStringLiteral("MInnMast"), QStringLiteral("CustomerID")},
    };
    return uses;
}

} // namespace

std::optional<CustomerRow> LoadCustomer(Db &db, qint64 id)
{
    RecordGateway gateway(db, customerTable());
    if (std::optional<Record> record = gateway.load(QVariant(id)))
        return rowOf(*record);
    return std::nullopt;
}

void SaveCustomer(Db &db, CustomerRow &row)
{
    RecordGateway gateway(db, customerTable());
    gateway.setCaptions(captions());
    Record record = row.stored ? *row.stored : gateway.newRecord();
    mapping().write(row, record);
    DbTransaction tx(db);
    if (row.stored)
        gateway.update(record);
    else
        gateway.insert(record);
    tx.commit();
    row = rowOf(record);
}

bool IsCustomerUsed(Db &db, qint64 id)
{
    return !FindUses(db, customerUses(), QVariant(id)).isEmpty();
}

DeleteResult DeleteCustomer(Db &db, const CustomerRow &row)
{
    if (!row.stored)
        throw std::invalid_argument("DeleteCustomer: a customer that was never stored");
    DbTransaction tx(db);
    if (IsCustomerUsed(db, row.ID))
        return DeleteResult::InUse;
    RecordGateway gateway(db, customerTable());
    Record record = *row.stored;
    gateway.remove(record);
    tx.commit();
    return DeleteResult::Deleted;
}
