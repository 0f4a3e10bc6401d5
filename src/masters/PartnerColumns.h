#pragma once

#include "common/Currency.h"
#include "data/Record.h"

#include <QHash>
#include <QString>

#include <vector>

// What the customer and the supplier registers keep alike: the class, the address block, the
// terms of condition 1 and 2, the usual method, the tax mode and rounding, the opening balance and
// the remark, under the same column names in `Customer` and `Supplier`.

// The columns both partner rows hold, under the same names. A NULL number reads as 0, a NULL text
// as "". Fix_0 is the deal kind, Fix_1 .. Fix_3 the closing day, month and day of condition 1,
// Fix21 .. Fix23 those of condition 2 (used when Fix2Uses), Fix_4 the usual method
// (HowToTo.HowtoNo; 0 for none), Taxjob the tax mode and TaxFrac the rounding; FirstClaim is the
// opening balance (an empty box stores 0).
struct PartnerFields {
    QString ClsCode;
    QString Companny;
    QString Person;
    QString Title;
    QString ZipCode;
    QString Address0;
    QString Address1;
    QString Address2;
    QString Tel;
    QString Fax;
    QString eMail;
    int Fix_0 = 0;
    int Fix_1 = 0;
    int Fix_2 = 0;
    int Fix_3 = 0;
    bool Fix2Uses = false;
    int Fix21 = 0;
    int Fix22 = 0;
    int Fix23 = 0;
    int Fix_4 = 0;
    int Taxjob = 0;
    int TaxFrac = 0;
    Currency FirstClaim;
    QString Memo;

    bool operator==(const PartnerFields &) const = default;
};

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
