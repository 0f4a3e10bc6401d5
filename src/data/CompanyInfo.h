#pragma once

#include "data/FoundInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

class Db;

// What the company-information dialog offers and writes: its fixed choice lists, the named payment
// methods, and the save of the columns it edits.

// The 24 nutrient names offered for the nutrient labels, and the unit that goes with each.
QStringList NutrientNames();
QStringList NutrientUnits();

// Choice lists; a combo box stores its item index.
QStringList StartMonthNames();       // "1月" .. "12月" (StartMonth = index + 1)
QStringList SalesDealKindNames();    // "現金販売", "掛（都度請求）", "掛（締め請求）"
QStringList PurchaseDealKindNames(); // "現金仕入", "掛（都度支払）", "掛（締め支払）"
QStringList PayMonthNames();         // "当月" .. "６ヶ月", "締後"
QStringList TaxModeNames();          // "税込", "税抜(伝票計)", "税抜(請求時)"
QStringList RoundingNames();         // "四捨五入", "切り捨て", "切り上げ"
QStringList BusinessKindNames();     // "第一種事業" .. "第五種事業"

// Phrases offered by the editable drop-downs of the printed messages.
QStringList InvoiceUpperMessages();  // SeikyuM1
QStringList InvoiceLowerMessages();  // SeikyuM2
QStringList DeliveryMessages();      // NouhinM1, NouhinM2
QStringList OrderMessages();         // HachuM1
QStringList ReducedRateNotes();      // ReduTaxNote

// Which term boxes of one side are shown grey for a deal kind: cash (0) greys all four, per
// delivery (1) only the closing day, by closing (2) none. The boxes stay editable.
struct TermShading {
    bool closingDay = false;
    bool payMonth = false;
    bool payDay = false;
    bool payMethod = false;
};
TermShading TermShadingFor(int dealKind);

// A payment method that has a name (HowToTo with HowtoName set), in code order.
struct PayMethod {
    int HowtoNo = 0;
    QString Bunrui;
    QString HowtoName;
};
std::vector<PayMethod> ReadNamedPayMethods(Db &db);

// The columns of FoundInfo that the company dialog edits.
const QStringList &CompanyDialogColumns();

// Writes the columns the company dialog edits from row into the company row, in one transaction
// (a database without the row gets one), through the record gateway: the column rules of the
// schema apply (a closing day, payment day or payment method of 0 stores NULL; texts must fit
// their columns). A value that does not fit, or any database failure, raises DbError and leaves the
// row as it was.
void SaveFoundInfo(Db &db, const FoundInfoRow &row);
