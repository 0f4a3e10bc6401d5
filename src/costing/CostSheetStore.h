#pragma once

#include "data/Lookups.h"

#include "costing/CostSheet.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Db;

// Cost sheets in the database: a sheet (CostMast) with its lines (CostDetl) loaded, saved and
// deleted as a whole, each save and delete one transaction. Rows are read and written through the
// record layer, so every text is checked against its column and a sheet that another seat saved or
// deleted since it was loaded is refused (DbError kind ChangedByOther), never overwritten.

inline constexpr char16_t CostNameRequiredText[] = u"商品名が必要です。";
inline constexpr char16_t BunruiRequiredText[] = u"商品分類（メニュー）が必要です。";
// A portioned sheet is used by the portion: without portions its cost per portion would be 0.
inline constexpr char16_t PortionsRequiredText[] = u"仕上容量には0より大きい数値を入力して下さい。";
inline constexpr char16_t UsedByOtherSheetsQuestion[] = u"他の調書で使用しています。よろしいですか。";
inline constexpr char16_t UsedAsComponentText[] = u"原価調書で使用しているため削除できません。";
inline constexpr char16_t UsedElsewhereText[] = u"伝票で使用しているため削除できません。";

// The sheet with its lines in the order of their rows; nullopt when there is no such sheet.
std::optional<CostSheetRecord> LoadCostSheet(Db &db, int costNo);

// Whether another sheet uses the sheet as a component (a line of kind above 1 names it).

// Whether a sales line names the sheet.
bool IsUsedInSales(Db &db, int costNo);

struct SheetSaveResult {
    enum class Status {
        Saved,   // written; the record holds the sheet's number and stamp
        Refused, // nothing written; message says why (a warning)
        Ask,     // nothing written; ask message (warning, Yes/No) and save again confirmed on Yes
    };
    Status status = Status::Saved;
    QString message;
};

// Saves the sheet with its lines: a new sheet (CostNo 0) is inserted and gets its number, an
// existing one must still be as it was loaded (its LastDate). Refused with a message, nothing
// written: an empty name or menu class; a text that does not fit its column, naming the field and,
// for a line, its row; a component line that would make the sheet contain itself, at any depth.
// A sheet that other sheets use asks UsedByOtherSheetsQuestion first unless confirmed. A portioned
// sheet without portions is saved with 1. Lines without an item (FoodsID 0) are left out; each line
// keeps its row as ItemNo. The old lines are replaced in the same transaction. Database failures
// (ChangedByOther among them) raise DbError after everything was rolled back; the record is changed
// only by a successful save.
SheetSaveResult SaveCostSheet(Db &db, CostSheetRecord &record, bool confirmedUsedByOthers = false);

// Why sheet costNo may not be deleted: UsedAsComponentText when another sheet uses it,
// UsedElsewhereText when a sales line or the sales forecast names it; empty when it may.
QString CostSheetDeleteRefusal(Db &db, int costNo);

// Deletes the sheet and its lines in one transaction after checking, inside it, that nothing uses
// it: the refusal's message, or empty when deleted. The sheet must still be as it was loaded
// (loadedStamp, its LastDate), else DbError ChangedByOther.
QString DeleteCostSheet(Db &db, int costNo, const QDateTime &loadedStamp);
