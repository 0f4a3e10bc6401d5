/*
 * Builds the table from column name to on-screen caption that the customer and supplier registers
 * share, with the code and name columns supplied by the caller.
 */
#include "masters/PartnerColumns.h"

QHash<QString, QString> PartnerCaptions(const QString &noColumn, const QString &noCaption, const QString &nameColumn,
                                        const QString &nameCaption)
{
    // Keys are the database column names, spelled exactly as stored. Columns such as ClsCode,
    // Taxjob and the Fix_ terms get no caption here.
    return {
        {noColumn, noCaption},                                  {nameColumn, nameCaption},
        {QStringLiteral("Companny"), QStringLiteral("会社名")},   {QStringLiteral("Person"), QStringLiteral("担当者")},
        {QStringLiteral("Title"), QStringLiteral("敬称")},        {QStringLiteral("ZipCode"), QStringLiteral("郵便番号")},
        {QStringLiteral("Address0"), QStringLiteral("都道府県")}, {QStringLiteral("Address1"), QStringLiteral("住所")},
        {QStringLiteral("Address2"), QStringLiteral("建物名")},   {QStringLiteral("Tel"), QStringLiteral("電話番号")},
        {QStringLiteral("Fax"), QStringLiteral("FAX番号")},       {QStringLiteral("eMail"), QStringLiteral("E-Mail")},
        {QStringLiteral("Memo"), QStringLiteral("備考")},         {QStringLiteral("FirstClaim"), QStringLiteral("開始掛残高")},
    };
}
