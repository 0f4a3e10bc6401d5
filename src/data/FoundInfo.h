#pragma once

#include "common/Tax.h"
#include "data/Db.h"
#include "data/Record.h"

#include <QDate>
#include <QString>

#include <vector>

// The company-information row (table FoundInfo), every column under its own name. A NULL column
// reads as the column's default of the schema (StartMonth 1, closing days 31, TaxDate 2019-10-01,
// the nutrient names ...), or as 0, "", false or an invalid date where it has none.
struct FoundInfoRow {
    qint64 RecordID = 0; // 0 when the table holds no row
    QString StoreNo;
    QString StoreName;
    QString Companny;
    QString Person;
    QString ZipCode;
    QString Address0;
    QString Address1;
    QString Address2;
    QString Tel;
    QString Fax;
    QString eMail;
    bool SeikyuuCheck = false;
    int StartMonth = 0;
    int Accounts = 0;
    int Possession = 0;
    int Purcform_S = 0;
    int Bundleday_S = 0;
    int Paymoon_S = 0;
    int Payday_S = 0;
    int Howtopay_S = 0;
    int Taxjob_S = 0;
    int TaxFrac_S = 0;
    int Purcform_H = 0;
    int Bundleday_H = 0;
    int Paymoon_H = 0;
    int Payday_H = 0;
    int Howtopay_H = 0;
    int Taxjob_H = 0;
    int TaxFrac_H = 0;
    QString Calendar;
    int GenkaBeam1 = 0;
    int GenkaBeam2 = 0;
    int Beam1End = 0;
    int Beam2End = 0;
    QString SeikyuM1;
    QString SeikyuM2;
    QString SeikyuF1;
    QString SeikyuF2;
    QString Password;
    QString HachuM1;
    QString HachuM2;
    QString NouhinM1;
    QString NouhinM2;
    bool HachuCheck = false;
    bool HachuKin = false;
    int CycleDate_S = 0;
    int CycleDate_H = 0;
    int Beam1 = 0;
    int Beam2 = 0;
    QString FukaFormat;
    bool AreaCodeFlg = false;
    bool StoreCodeFlg = false;
    QString DbName;
    QDate InstDate;
    QDate DelDate;
    bool StockFlg = false;
    QDate UpDate;
    int FreeInt = 0;
    double FreeFlt = 0;
    QString FreeStr;
    bool FreeBol = false;
    int FreeInta = 0;
    double FreeFlta = 0;
    QString FreeStra;
    bool FreeBola = false;
    QString prefcode;
    QString citycode;
    bool Flg1 = false;
    bool Flg2 = false;
    bool Flg3 = false;
    bool Flg4 = false;
    QString A1;
    QString A2;
    QString A3;
    QString A4;
    QString A5;
    QString A6;
    QString A7;
    QString A8;
    QString B1;
    QString B2;
    QString B3;
    QString B4;
    QString B5;
    QString B6;
    QString B7;
    QString B8;
    QDate HistDate;
    QDate TaxDate;
    QDate ADate;
    QString RegNumber;
    QString ReduTaxNote;
};

// One member of FoundInfoRow and the column it holds, for code that reads or writes whole rows.
using FoundInfoField = RecordField<FoundInfoRow>;
using FoundInfoMember = RecordMember<FoundInfoRow>;
// Every column of FoundInfo with its member, in the table's column order.
const std::vector<FoundInfoMember> &FoundInfoMembers();

// A row of nothing but the schema's defaults (the install date left empty).
FoundInfoRow DefaultFoundInfo();
// The company row: the one with the lowest RecordID; DefaultFoundInfo() when there is none.
// Raises DbError.
FoundInfoRow ReadFoundInfo(Db &db);

// "SELECT <column> FROM FoundInfo ORDER BY RecordID LIMIT 1": one column of the company row (none
// when the table is empty), for a read of its own or a subquery of a statement that reads more.
QString CompanyColumnSelect(const QString &column);

// The calendar of the company row (`FoundInfo.TaxDate` of its first row; the default when empty).
// Raises DbError when the table cannot be read.
TaxCalendar LoadTaxCalendar(Db &db);
