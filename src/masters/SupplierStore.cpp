// Reading and writing suppliers through the record layer.
#include "masters/Supplier.h"

#include "masters/PartnerColumns.h"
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
    static const RecordMapping<SupplierRow> m(supplierTable(), WithPartnerColumns<SupplierRow>({
        {"SupplierNo", &SupplierRow::SupplierNo},
        {"SupplierName", &SupplierRow::SupplierName},
    }));
    return m;
}

// The captions of the detail page, named when a value is refused.
QHash<QString, QString> captions()
{
    return PartnerCaptions(QStringLiteral("SupplierNo"), QStringLiteral("仕入先コード"), QStringLiteral("SupplierName"), QStringLiteral("仕入先名"));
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
