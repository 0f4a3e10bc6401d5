/*
 * Loads, copies, saves and deletes stock in/out slips, turns their lines into journal rows, and
 * looks up the foods a line can hold. A slip under edit carries both its editable state and the
 * header record and lines as they were read; that pair tells a new slip from a stored one and
 * exposes changes made by another seat. Saving and deleting run their checks and questions first,
 * then open a transaction, repeat the cleared-period check, write the header, compare the lines,
 * and only then touch lines and journal. InOutMovesOf skips the same lines as the save does, so
 * ShipDetl and the journal hold matching rows.
 */
#include "stock/InOutSlipService.h"

#include "common/ClearedPeriod.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "ledger/SlipQuestions.h"
#include "ledger/TradeSlip.h"

#include <cmath>
#include <limits>

namespace {

const QString ShipMastTable = QStringLiteral("ShipMast");
const QString ShipDetlTable = QStringLiteral("ShipDetl");
const QString InOutCard = QString::fromUtf16(StockMoveKind::InOut);

// A quantity beyond this many purchase units is taken for a typing slip.
constexpr double QuantityLimit = 1e9;

// The lookup result is dereferenced unchecked, so the schema must define this table, and the
// columns that inputRefusal looks up in it by name.
const TableDef &shipMast()
{
    return *FindTable(ShipMastTable);
}

const TableDef &shipDetl()
{
    return *FindTable(ShipDetlTable);
}

const QHash<QString, QString> &headCaptions()
{
    static const QHash<QString, QString> captions{{QStringLiteral("EditAdju"), QStringLiteral("入出庫先")},
                                                  {QStringLiteral("Memo"), QStringLiteral("備考")}};
    return captions;
}

// Text that is no number counts as 0 here. SaveInOutSlip runs inputRefusal first, so the fallback
// does not turn a mistyped quantity into a stored 0.
double quantityOf(const QString &text)
{
    return InOutQuantity(text).value_or(0.0);
}

// The first input the columns or the journal cannot take: its message naming row and field.
std::optional<QString> inputRefusal(const InOutSlip &slip)
{
    // CheckColumnText reports an unfit text by raising DbError. Catching it here turns it into an
    // ordinary refusal, shown as a warning like the other checks instead of as a database failure.
    try {
        const TableDef &mast = shipMast();
        CheckColumnText(mast, *mast.column(QStringLiteral("EditAdju")), slip.EditAdju, QStringLiteral("入出庫先"));
        CheckColumnText(mast, *mast.column(QStringLiteral("Memo")), slip.Memo, QStringLiteral("備考"));
        const TableDef &detl = shipDetl();
        for (const InOutLine &l : slip.lines) {
            const QString row = QStringLiteral("%1行目").arg(l.ItemNo);
            // Lines without a food are checked too, although the save later leaves them out.
            if (l.ItemNo < 1 || l.ItemNo > 65535)
                return QStringLiteral("明細の行番号が正しくありません（%1）。").arg(l.ItemNo);
            const struct {
                const QString &text;
                QString field;
            } quantities[] = {{l.Arrival, QStringLiteral("入庫")}, {l.Shipment, QStringLiteral("出庫")}};
            for (const auto &q : quantities) {
                const std::optional<double> v = InOutQuantity(q.text);
                if (!v)
                    return QStringLiteral("%1の%2「%3」は数値ではありません。").arg(row, q.field, q.text.trimmed());
                // The product is tested as well because the journal holds content units: 2,000,000
                // units of 1,000 pass the first test but give 2,000,000,000 and are refused.
                // Negative quantities within the limit pass.
                if (std::fabs(*v) > QuantityLimit || std::fabs(*v * l.Number) > QuantityLimit)
                    return QStringLiteral("%1の%2「%3」は大きすぎます。").arg(row, q.field, q.text.trimmed());
            }
            CheckColumnText(detl, *detl.column(QStringLiteral("EditShip")), l.EditShip, row + QStringLiteral("の摘要"));
        }
    } catch (const DbError &e) {
        return e.message();
    }
    return std::nullopt;
}

// A date on or before the cleared-up-to date: the two-line warning, and true.
bool refusesClearedDate(Db &db, const QDate &date)
{
    QDate cleared = date;
    if (!IsInDeletedPeriod(db, cleared))
        return false;
    ShowWarning(ClearedPeriodRefusal(cleared, u"\n"));
    return true;
}

// The stored lines of slip id with their foods as they are now.
QList<InOutLine> readLines(Db &db, qint64 id)
{
    // The left join keeps a line whose food is gone from FoodsPri. An inner join would hide it,
    // and the next save, which rewrites the lines from those loaded, would remove it from
    // ShipDetl.
    DbQuery q(db, QStringLiteral("SELECT D.ItemNo, D.FoodsID, D.Arrival, D.Shipment, D.EditShip, F.FoodsNo, F.FoodsName, "
                                 "F.Number, F.Unit, F.SiireUnit FROM ShipDetl D LEFT JOIN FoodsPri F ON F.ID = D.FoodsID "
                                 "WHERE D.ID = ? ORDER BY D.ItemNo"),
              Kept);
    q.bind(0, id).exec();
    QList<InOutLine> lines;
    while (q.next()) {
        InOutLine l;
        l.ItemNo = q.integer(0);
        l.FoodsID = q.integer(1);
        l.Arrival = FormatFloat(q.real(2));
        l.Shipment = FormatFloat(q.real(3));
        l.EditShip = q.text(4);
        l.FoodsNo = q.text(5);
        l.FoodsName = q.text(6);
        l.Number = q.real(7);
        l.Unit = q.text(8);
        l.SiireUnit = q.text(9);
        lines << l;
    }
    return lines;
}

// The stored lines of slip id are still those read with it (the foods' own columns aside).
bool linesUnchanged(Db &db, qint64 id, const QList<InOutLine> &asRead)
{
    // Both sides come from readLines, so quantities compare as equally formatted texts and the
    // order by ItemNo lets rows be matched by position. The foods' own columns stay out because
    // renaming a food does not change the slip.
    const QList<InOutLine> now = readLines(db, id);
    if (now.size() != asRead.size())
        return false;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const InOutLine &a = now[i];
        const InOutLine &b = asRead[i];
        if (a.ItemNo != b.ItemNo || a.FoodsID != b.FoodsID || a.Arrival != b.Arrival || a.Shipment != b.Shipment
            || a.EditShip != b.EditShip)
            return false;
    }
    return true;
}

// Within a save's or delete's transaction, once the header row is written (and so held on a
// server): raises ChangedByOther when the lines are no longer those read with the header.
void refuseChangedLines(Db &db, qint64 id, const QList<InOutLine> &asRead)
{
    if (!linesUnchanged(db, id, asRead))
        throw DbError(DbErrorKind::ChangedByOther, QStringLiteral("入出庫明細(ShipDetl)が別のユーザーによって変更されました。"));
}

} // namespace

std::optional<double> InOutQuantity(const QString &text)
{
    // Blank text must be caught before parsing: it is a valid 0, whereas no value means that the
    // text is refused.
    if (text.trimmed().isEmpty())
        return 0.0;
    return ParseFloat(text);
}

QList<StockMove> InOutMovesOf(const InOutSlip &slip)
{
    QList<StockMove> moves;
    for (const InOutLine &l : slip.lines) {
        if (l.FoodsID <= 0)
            continue;
        StockMove m;
        m.ItemNo = l.ItemNo;
        m.FoodsID = l.FoodsID;
        // Contents 1.2345 x quantity 0.5 is 0.61725, posted as 0.6173. inOutRows in the journal
        // rebuild uses the same formula; change both together, or a rebuild would give other
        // figures than the save.
        m.NumberL = RoundUpTo(4, l.Number * quantityOf(l.Arrival));
        m.NumberR = RoundUpTo(4, l.Number * quantityOf(l.Shipment));
        m.OutInFlag = true;
        m.WillDate = slip.ShipDate;
        m.DueDate = slip.ShipDate;
        m.CardNo = slip.ShipNo;
        moves << m;
    }
    return moves;
}

namespace {

// foodLine reads these columns by position, so the list and its indexes must change together. The
// closing blank lets callers append their WHERE clause.
const QString FoodColumns = QStringLiteral("SELECT ID, FoodsNo, FoodsName, Number, Unit, SiireUnit FROM FoodsPri ");

InOutLine foodLine(const DbQuery &q)
{
    // ItemNo stays 0 here. The caller has to give the line its grid row before a save, because
    // inputRefusal rejects numbers below 1.
    InOutLine l;
    l.FoodsID = q.integer(0);
    l.FoodsNo = q.text(1);
    l.FoodsName = q.text(2);
    l.Number = q.real(3);
    l.Unit = q.text(4);
    l.SiireUnit = q.text(5);
    return l;
}

} // namespace

std::optional<InOutLine> FoodForCode(Db &db, const QString &code, int codeno)
{
    const QString typed = code.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    if (codeno != 0) {
        // Should several foods share a code, the one with the lowest ID is taken.
        DbQuery q(db, FoodColumns + QStringLiteral("WHERE FoodsNo = ? ORDER BY ID"));
        q.bind(0, typed);
        if (q.first())
            return foodLine(q);
        return std::nullopt;
    }
    const std::optional<qint64> id = ParseInteger(typed);
    // The range is checked before narrowing to int; otherwise a typed 4294967297 could wrap to 1
    // and bring up an unrelated food.
    if (!id || *id <= 0 || *id > std::numeric_limits<int>::max())
        return std::nullopt;
    return FoodForLine(db, int(*id));
}

std::optional<InOutLine> FoodForLine(Db &db, int foodsId)
{
    DbQuery q(db, FoodColumns + QStringLiteral("WHERE ID = ?"));
    q.bind(0, foodsId);
    if (q.first())
        return foodLine(q);
    return std::nullopt;
}

QList<InOutLine> MarkedFoods(Db &db)
{
    DbQuery q(db, FoodColumns + QStringLiteral("WHERE MarkFlg0 = 1 ORDER BY FoodsNo COLLATE ja, ID"));
    q.exec();
    QList<InOutLine> out;
    while (q.next())
        out << foodLine(q);
    return out;
}

QString ContentsText(double number, const QString &unit)
{
    // The widths are minimums: a longer number or unit is not cut but pushes the text wider.
    return QStringLiteral("%1 %2").arg(FormatFloat(number), 6).arg(unit, -4);
}

InOutSlipEdit CopyInOutSlip(const InOutSlip &shown, const QDate &today)
{
    // asRead and linesAsRead stay empty, which makes SaveInOutSlip insert a new slip; the zero
    // ShipNo makes it draw a new number.
    InOutSlipEdit edit;
    edit.slip = shown;
    edit.slip.ID = 0;
    edit.slip.ShipNo = 0;
    edit.slip.ShipDate = today;
    return edit;
}

std::optional<InOutSlipEdit> LoadInOutSlip(Db &db, qint64 id)
{
    RecordGateway heads(db, shipMast());
    std::optional<Record> head = heads.load(id);
    if (!head)
        return std::nullopt;
    InOutSlipEdit edit;
    // The whole record is kept, not just the fields shown: a later save starts from it, so columns
    // the slip does not carry keep their values.
    edit.asRead = head;
    InOutSlip &s = edit.slip;
    s.ID = head->int64(QStringLiteral("ID"));
    s.ShipNo = head->int64(QStringLiteral("ShipNo"));
    s.ShipDate = head->date(QStringLiteral("ShipDate"));
    s.EditAdju = head->text(QStringLiteral("EditAdju"));
    s.Memo = head->text(QStringLiteral("Memo"));
    s.lines = readLines(db, id);
    edit.linesAsRead = s.lines;
    return edit;
}

bool SaveInOutSlip(Db &db, InOutSlipEdit &edit)
{
    const InOutSlip &slip = edit.slip;
    try {
        if (slip.EditAdju.trimmed().isEmpty()) {
            ShowWarning(QStringLiteral("入出庫先の入力が必要です。"));
            return false;
        }
        if (!slip.ShipDate.isValid()) {
            ShowWarning(QStringLiteral("入出庫日を入力して下さい。"));
            return false;
        }
        // A stored slip of the cleared period stays as it is, even when given a later date.
        const auto afterCleared = [&] {
            // The short circuit shows at most one warning: the stored date is looked at only when
            // the new date has passed.
            return !refusesClearedDate(db, slip.ShipDate)
                && !(edit.asRead && refusesClearedDate(db, edit.asRead->date(QStringLiteral("ShipDate"))));
        };
        if (!afterCleared())
            return false;
        if (const std::optional<QString> refusal = inputRefusal(slip)) {
            ShowWarning(*refusal);
            return false;
        }
        // Asked after the refusals, so the user is not questioned about a slip that could not be
        // stored anyway.
        if (!ConfirmsStockTake(db, slip.ShipDate))
            return false;

        const bool stockKeeping = ReadFoundInfo(db).StockFlg;
        const bool isNew = !edit.asRead;
        DbTransaction tx(db);
        // Again inside the transaction: a data clear may have run since the check above.
        if (!afterCleared()) {
            tx.rollback();
            return false;
        }
        // A stored slip passes the number from its record as read, so a different ShipNo in the
        // edited slip has no effect.
        const std::optional<qint64> number = AssignSlipNumber(db, ShipMastTable, isNew ? slip.ShipNo : edit.asRead->int64(QStringLiteral("ShipNo")));
        if (!number)
            throw DbError(DbErrorKind::Other, QStringLiteral("伝票番号を採番できませんでした。"));

        RecordGateway heads(db, shipMast());
        heads.setCaptions(headCaptions());
        Record record = isNew ? heads.newRecord() : *edit.asRead;
        record.set(QStringLiteral("ShipNo"), *number);
        record.set(QStringLiteral("ShipDate"), slip.ShipDate);
        record.set(QStringLiteral("EditAdju"), slip.EditAdju);
        record.set(QStringLiteral("Memo"), slip.Memo);
        qint64 id = 0;
        if (isNew) {
            heads.insert(record);
            id = record.int64(QStringLiteral("ID"));
        } else {
            heads.update(record);
            id = record.int64(QStringLiteral("ID"));
            // Another seat may have saved other lines under the same header.
            refuseChangedLines(db, id, edit.linesAsRead);
            // Must follow the comparison above: with the lines already deleted, any slip that had
            // lines would look changed by another seat.
            DbQuery(db, QStringLiteral("DELETE FROM ShipDetl WHERE ID = ?")).bind(0, id).exec();
        }

        // The lines together: one round trip to a server for up to 32 of them.
        RecordGateway details(db, shipDetl());
        QList<Record> lineRecords;
        for (const InOutLine &l : slip.lines) {
            // Skipped rows leave gaps in ItemNo: foods in grid rows 1 and 3 are stored as 1 and 3,
            // which keeps their places in the grid.
            if (l.FoodsID <= 0)
                continue;
            Record r(details.table());
            r.set(QStringLiteral("ID"), id);
            r.set(QStringLiteral("ItemNo"), l.ItemNo);
            r.set(QStringLiteral("FoodsID"), l.FoodsID);
            // Stored in purchase units as typed; only the journal rows are converted to content
            // units.
            r.set(QStringLiteral("Arrival"), quantityOf(l.Arrival));
            r.set(QStringLiteral("Shipment"), quantityOf(l.Shipment));
            r.set(QStringLiteral("EditShip"), l.EditShip);
            lineRecords << std::move(r);
        }
        details.insertAll(lineRecords);

        // InOutMovesOf copies ShipNo into each journal row, and a new slip still holds 0 there, so
        // the assigned number goes into this copy first.
        InOutSlip stored = slip;
        stored.ID = id;
        stored.ShipNo = *number;
        const QList<StockMove> moves = stockKeeping ? InOutMovesOf(stored) : QList<StockMove>();
        if (isNew)
            AddStockMoves(db, InOutCard, id, moves);
        else
            ReplaceStockMoves(db, InOutCard, id, moves);
        // Read back rather than copied from the slip: a quantity typed with blanks around it would
        // differ from its stored form and make the next save report a change by another seat.
        QList<InOutLine> storedLines = readLines(db, id);
        tx.commit();
        // The edit is altered only after the commit, so after a failed save it still describes
        // what was read and can be saved again. With asRead set, the next save updates this slip
        // instead of inserting a second one.
        edit.slip.ID = id;
        edit.slip.ShipNo = *number;
        edit.asRead = record;
        edit.linesAsRead = std::move(storedLines);
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool DeleteInOutSlip(Db &db, const InOutSlipEdit &edit)
{
    if (!edit.asRead) {
        ShowWarning(QStringLiteral("削除するレコードがありません。"));
        return false;
    }
    try {
        // A slip of the cleared period is neither changed nor deleted.
        const QDate stored = edit.asRead->date(QStringLiteral("ShipDate"));
        // The date as read decides, not the one in the edited slip, so changing the date on screen
        // does not make an old slip deletable.
        if (refusesClearedDate(db, stored))
            return false;
        if (!AsksToDeleteSlip(true))
            return false;
        Record record = *edit.asRead;
        const qint64 id = record.int64(QStringLiteral("ID"));
        DbTransaction tx(db);
        // A clear may have run while the question was open.
        if (refusesClearedDate(db, stored)) {
            tx.rollback();
            return false;
        }
        RecordGateway heads(db, shipMast());
        // The header goes first, so the row is held while the lines are compared; the comparison
        // in turn has to precede their deletion.
        heads.remove(record);
        refuseChangedLines(db, id, edit.linesAsRead);
        DbQuery(db, QStringLiteral("DELETE FROM ShipDetl WHERE ID = ?")).bind(0, id).exec();
        DeleteStockMoves(db, InOutCard, id);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
