#pragma once

#include "common/Currency.h"
#include "print/PrintSettings.h"
#include "purchasing/PurchaseList.h"

#include <QDate>
#include <QList>
#include <QString>

class Db;
class TPrevX;

// The purchase slip's reports, drawn on the page canvas: the order sheet of one slip
// ("普通紙Ａ４（発注書）") and the list of the slips of a period ("普通紙Ａ４（仕入伝票一覧表）").

// A quantity as the order sheet prints it: up to three decimals, trailing zeros dropped, a leading
// zero before the point ("0.25", "2", "1.333").
QString OrderQuantityText(double quantity);

struct OrderSheetData {
    // The supplier
    QString supplierName;
    QString supplierTitle;
    QString supplierZip;
    QString supplierAddress0;
    QString supplierAddress1;
    QString supplierAddress2;
    QString supplierCompany;
    QString supplierPerson;
    QString supplierTel;
    // The business (the company row)
    QString storeNo;
    QString storeName;
    QString company;
    QString zip;
    QString address0;
    QString address1;
    QString address2;
    QString tel;
    QString person;
    bool areaCodeFlg = false;  // the prefecture before the address
    bool storeCodeFlg = false; // the store number before the slip number
    QString numberFormat;      // FukaFormat
    QString orderMessage;      // HachuM1
    QString defaultNote;       // HachuM2
    bool noPrices = false;     // HachuKin
    // The slip
    qint64 slipNo = 0;
    QDate orderDate;
    QDate arrivalDate;
    QString note;
    int taxMode = 0;
    Currency sumTotal;
    Currency tax;
    Currency total;
    struct Line {
        QString code; // FoodsNo
        QString name;
        double quantity = 0;
        QString unit; // SiireUnit
        Currency price;
        Currency amount;
    };
    QList<Line> lines;
    int codeno = 0; // [Whole] codeno: 0 the name alone, 1 an 8-byte code before it, 2 a 13-byte one
};

// The lines of a stored slip with the supplier's and the company's data. Raises DbError; nothing
// when there is no such slip.
std::optional<OrderSheetData> LoadOrderSheetData(Db &db, qint64 slipId, int codeno);

// Draws the order sheet: 30 lines a page in "ＭＳ ゴシック", the totals on page 1 and "-----" on
// later pages, no prices when the company prints without them; a slip without lines gives one
// blank sheet. True.
bool DrawOrderSheet(TPrevX &canvas, const PrintSettings &settings, const OrderSheetData &data);

// Draws the list of the given slips, 40 rows a page; False without slips.
bool DrawPurchaseSlipList(TPrevX &canvas, const PrintSettings &settings, const QString &storeNo,
                          const QString &storeName, const QList<PurchaseListRow> &rows,
                          const QDate &today = QDate::currentDate());
// The same for the slips whose order date lies in the dialog's period, read from the database.
bool PrintPurchaseSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings,
                           const QDate &today = QDate::currentDate());
