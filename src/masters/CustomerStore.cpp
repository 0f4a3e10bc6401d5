// Reading and writing customers through the record layer.
#include "masters/Customer.h"

#include "masters/PartnerColumns.h"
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
    static const RecordMapping<CustomerRow> m(customerTable(), WithPartnerColumns<CustomerRow>({
        {"CustomerNo", &CustomerRow::CustomerNo},
        {"CustomerName", &CustomerRow::CustomerName},
        {"ClaimCustID", &CustomerRow::ClaimCustID},
        {"EmpCode", &CustomerRow::EmpCode},
    }));
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    return PartnerCaptions(QStringLiteral("CustomerNo"), QStringLiteral("得意先コード"), QStringLiteral("CustomerName"), QStringLiteral("得意先名"));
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
