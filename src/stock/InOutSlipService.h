#pragma once

#include "data/Record.h"
#include "ledger/StockJournal.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Db;

// Stock in/out slips (入出庫伝票): write-offs, expired goods, transfers between stores and other
// movements that are neither purchases, sales nor stock-takes. The header lives in `ShipMast`, one
// line per grid row that holds a food in `ShipDetl` (ItemNo = the grid row), and, while stock
// keeping is on, one journal row of kind "4" per line (content units: contents per purchase unit x
// quantity, rounded up at four decimals; a line may carry both directions).
//
// Messages go through ShowMessage; database failures are shown by ReportDbError. A save or delete
// is one transaction: when it fails nothing is stored.

// One line as the slip grid holds it. Quantities are the texts typed, in purchase units (empty
// is 0); the food's figures are those the grid shows.
struct InOutLine {
    int ItemNo = 0; // the grid row, 1 ..
    int FoodsID = 0;
    QString FoodsNo;
    QString FoodsName;
    double Number = 0; // content units per purchase unit
    QString Unit;
    QString SiireUnit;
    QString Arrival;  // 入庫
    QString Shipment; // 出庫
    QString EditShip; // 摘要
    bool operator==(const InOutLine &) const = default;
};

struct InOutSlip {
    qint64 ID = 0;     // 0 for a new slip
    qint64 ShipNo = 0; // 0: the next number is drawn at save
    QDate ShipDate;
    QString EditAdju; // 入出庫先
    QString Memo;     // 備考
    QList<InOutLine> lines; // lines holding a food, by ItemNo
    bool operator==(const InOutSlip &) const = default;
};

// A slip being edited with its header row as it was read, so that the save can tell when another
// seat changed or deleted it meanwhile.
struct InOutSlipEdit {
    InOutSlip slip;
    std::optional<Record> asRead; // none for a new slip
    QList<InOutLine> linesAsRead; // the stored lines as read with the header
};

// The slip with internal number id, its lines by ItemNo, each with its food's code, name, contents
// and units of today (empty when the food is gone); nothing when there is no such slip. Raises
// DbError.
std::optional<InOutSlipEdit> LoadInOutSlip(Db &db, qint64 id);

// A quantity text of a line: empty (blanks) is 0; nothing when it is no number.
std::optional<double> InOutQuantity(const QString &text);

// The journal rows of a slip: one per line, NumberL and NumberR the contents x the quantities
// rounded up at four decimals (0 and 0 for a line without quantities), effective on the slip date,
// with the slip's number. Quantities that are no number count 0 (the save refuses them first).
QList<StockMove> InOutMovesOf(const InOutSlip &slip);

// ---- foods for the lines ----------------------------------------------------------------------------

// The food of a typed code: by FoodsNo when codeno is 1 or 2, by ID when 0; the line's food
// columns filled (ItemNo and the quantities left empty); nothing when no food has it. Raises
// DbError.
std::optional<InOutLine> FoodForCode(Db &db, const QString &code, int codeno);
// The food with this ID, as FoodForCode; nothing when it is gone. Raises DbError.
std::optional<InOutLine> FoodForLine(Db &db, int foodsId);
// The foods the bulk fill ("入出庫対象一括表示") lists: those marked MarkFlg0, by code then ID, each
// as a line without row and quantities. Raises DbError.
QList<InOutLine> MarkedFoods(Db &db);
// The contents text of the grid: the contents right-aligned in six places, a blank, the unit
// left-aligned in four ("  1000 g   ").
QString ContentsText(double number, const QString &unit);

// "コピー新規": the slip as a new one dated `today`, with the header texts and the lines of `shown`.
InOutSlipEdit CopyInOutSlip(const InOutSlip &shown, const QDate &today);

// Stores the slip. Checks first, in this order, and stops at the first that fails with its message
// (warning): a counterpart ("入出庫先の入力が必要です。"); the date, and a stored slip's own date,
// after the cleared-up-to date (the two-line warning of the cleared period); the texts within their columns and every quantity
// a number (the message names the row and the field); a stock-take after the slip date asks whether
// to go on (No ends the save). Then, in one transaction: the slip number (a new slip takes the next
// of the counter; a kept number raises the counter to it and never lowers it), the header and the
// lines (refused when another seat changed or deleted the slip or its lines since they were read),
// and the slip's journal
// rows replaced by the new ones while stock keeping is on, by none otherwise.
// True when stored: edit.slip then holds its ID and number and edit.asRead the stored header.
bool SaveInOutSlip(Db &db, InOutSlipEdit &edit);

// Deletes the slip shown, after "伝票を削除します。よろしいですか？" (Yes/No): header, lines and
// journal rows, whatever the stock-keeping switch, in one transaction; refused when the slip is
// dated on or before the cleared-up-to date (the save's message, before the question and again in
// the transaction), and when another seat changed or deleted its header or its lines since they
// were read. Without a stored slip: "削除するレコードがありません。".
// True when deleted.
bool DeleteInOutSlip(Db &db, const InOutSlipEdit &edit);
