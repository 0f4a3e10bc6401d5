#pragma once

#include "data/Record.h"

#include <QHash>
#include <QString>

#include <vector>

// What the customer and the supplier registers keep alike: the class, the address block, the
// terms of condition 1 and 2, the usual method, the tax mode and rounding, the opening balance and
// the remark, under the same column names in `Customer` and `Supplier`.

// The shared columns of a partner row type (CustomerRow, SupplierRow), after the side's own.
template <typename Row> std::vector<RecordMember<Row>> WithPartnerColumns(std::vector<RecordMember<Row>> own)
{
    const std::vector<RecordMember<Row>> shared = {
        {"ClsCode", &Row::ClsCode},   {"Companny", &Row::Companny},     {"Person", &Row::Person},
        {"Title", &Row::Title},       {"ZipCode", &Row::ZipCode},       {"Address0", &Row::Address0},
        {"Address1", &Row::Address1}, {"Address2", &Row::Address2},     {"Tel", &Row::Tel},
        {"Fax", &Row::Fax},           {"eMail", &Row::eMail},           {"Fix_0", &Row::Fix_0},
        {"Fix_1", &Row::Fix_1},       {"Fix_2", &Row::Fix_2},           {"Fix_3", &Row::Fix_3},
        {"Fix2Uses", &Row::Fix2Uses}, {"Fix21", &Row::Fix21},           {"Fix22", &Row::Fix22},
        {"Fix23", &Row::Fix23},       {"Fix_4", &Row::Fix_4},           {"Taxjob", &Row::Taxjob},
        {"TaxFrac", &Row::TaxFrac},   {"FirstClaim", &Row::FirstClaim}, {"Memo", &Row::Memo},
    };
    own.insert(own.end(), shared.begin(), shared.end());
    return own;
}

// The captions of the detail page's fields both registers have, named when a value is refused,
// with the side's code and name captions ("得意先コード", "得意先名").
QHash<QString, QString> PartnerCaptions(const QString &noColumn, const QString &noCaption, const QString &nameColumn,
                                        const QString &nameCaption);
