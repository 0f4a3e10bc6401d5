/*
 * Reads issued closings and their lines, works out the running balance, marks closings as done and
 * cancels them. ClosingMarks gathers the user's changes in m_pending and writes them in save().
 * Two things guard them: named locks, and a time stamp in Cardtbl that shows whether the data
 * changed since the list was read. The order is noteListRead with the list, lock before changing,
 * toggle, then save or cancel. CancelClosings works on the same ClosingMarks object, so a deletion
 * moves the stamp and drops the pending marks of the deleted closings.
 */
#include "ledger/IssuedClosings.h"

#include "common/Messages.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/LockService.h"

#include <QSet>

#include <algorithm>

QString PartnerNoColumn(const ClosingRunSide &side)
{
    return side.side == PartnerSide::Customer ? QStringLiteral("CustomerNo") : QStringLiteral("SupplierNo");
}

namespace {

// The table and column names of a side are fixed texts of the program, never user values.
QString headerSelect(const ClosingRunSide &s)
{
    // readHeader takes these columns by position, so the two must change together. The LEFT JOIN
    // keeps a closing whose partner row is gone, with an empty name.
    return QStringLiteral("SELECT M.ID, M.%1, P.%2, M.SimeDate, M.SihaDate, M.ZenClaim, M.%3, M.Kurikosi, "
                          "M.ConPrice, M.ConTax, M.ConTotal, M.ConClaim, M.%4 FROM %5 M LEFT JOIN %6 P ON P.ID = M.%1 ")
        .arg(s.partnerColumn, s.partnerNameColumn, s.paidColumn, s.doneFlagColumn, s.closingMast, s.partnerTable);
}

QString headerOrder(const ClosingRunSide &s)
{
    // The ID comes last so that closings equal in both dates and partner still have a fixed order.
    return QStringLiteral(" ORDER BY M.SimeDate, M.SihaDate, M.%1, M.ID").arg(s.partnerColumn);
}

IssuedClosing readHeader(const DbQuery &q)
{
    IssuedClosing c;
    c.ID = q.int64(0);
    c.partnerId = q.int64(1);
    c.partnerName = q.text(2);
    c.SimeDate = q.date(3);
    c.SihaDate = q.date(4);
    c.ZenClaim = q.money(5);
    c.payments = q.money(6);
    c.Kurikosi = q.money(7);
    c.ConPrice = q.money(8);
    c.ConTax = q.money(9);
    c.ConTotal = q.money(10);
    c.ConClaim = q.money(11);
    c.flag = q.boolean(12);
    return c;
}

QList<IssuedClosing> readHeaders(DbQuery &q)
{
    QList<IssuedClosing> out;
    q.exec();
    while (q.next())
        out << readHeader(q);
    return out;
}

} // namespace

QList<IssuedClosing> ListClosings(Db &db, const ClosingRunSide &side, const QDate &from, qint64 partnerId)
{
    QString sql = headerSelect(side) + QStringLiteral("WHERE M.SimeDate >= ?");
    // The same test guards the clause here and the bind below; if they differed, the values would
    // not match the question marks.
    if (partnerId > 0)
        sql += QStringLiteral(" AND M.%1 = ?").arg(side.partnerColumn);
    DbQuery q(db, sql + headerOrder(side));
    q.bind(0, from);
    if (partnerId > 0)
        q.bind(1, partnerId);
    return readHeaders(q);
}

QList<IssuedClosing> ListClosingsBetween(Db &db, const ClosingRunSide &side, const QDate &from, const QDate &to,
                                         qint64 partnerId)
{
    QString sql = headerSelect(side) + QStringLiteral("WHERE M.SimeDate >= ? AND M.SimeDate <= ?");
    if (partnerId > 0)
        sql += QStringLiteral(" AND M.%1 = ?").arg(side.partnerColumn);
    DbQuery q(db, sql + headerOrder(side));
    q.bind(0, from).bind(1, to);
    if (partnerId > 0)
        q.bind(2, partnerId);
    return readHeaders(q);
}

// Gives the text only: the caller binds the start date first and, with onePartner, the partner
// second. The columns stand in another order than in headerSelect, so readHeader cannot read these
// rows. The aliases give both sides the same column names.
QString ClosingListSql(const ClosingRunSide &side, bool onePartner)
{
    QString sql = QStringLiteral("SELECT M.ID, M.SimeDate, M.SihaDate, M.ZenClaim, M.%1 AS Payments, M.Kurikosi, "
                                 "M.ConPrice, M.ConTax, M.ConTotal, M.ConClaim, M.%2 AS Flag, M.%3 AS PartnerID, "
                                 "P.%4 AS PartnerName FROM %5 M LEFT JOIN %6 P ON P.ID = M.%3 WHERE M.SimeDate >= ?")
                      .arg(side.paidColumn, side.doneFlagColumn, side.partnerColumn, side.partnerNameColumn,
                           side.closingMast, side.partnerTable);
    if (onePartner)
        sql += QStringLiteral(" AND M.%1 = ?").arg(side.partnerColumn);
    return sql + headerOrder(side);
}

std::optional<IssuedClosing> LoadClosing(Db &db, const ClosingRunSide &side, qint64 id)
{
    DbQuery q(db, headerSelect(side) + QStringLiteral("WHERE M.ID = ?"));
    q.bind(0, id);
    if (!q.first())
        return std::nullopt;
    return readHeader(q);
}

QList<ClosingRunLine> LoadClosingLines(Db &db, const ClosingRunSide &side, qint64 id)
{
    // An empty date sorts first on both engines (SQLite puts NULL first, PostgreSQL last).
    DbQuery q(db, QStringLiteral("SELECT Date, Card, CardID, ItemNo, CardNo, %1, %2, Number, Unit, Price, SubTotal "
                                 "FROM %3 WHERE ID = ? "
                                 "ORDER BY CASE WHEN Date IS NULL THEN 0 ELSE 1 END, Date, Card, CardNo, ItemNo")
                      .arg(side.closingCodeColumn, side.closingNameColumn, side.closingDetl));
    q.bind(0, id);
    q.exec();
    QList<ClosingRunLine> out;
    while (q.next()) {
        ClosingRunLine l;
        l.date = q.date(0);
        // Missing dates and those up to 30 December 1899 all become that one day, so that later
        // tests for equal dates, as in the statement's same-slip check, see a single value.
        if (IsZeroDate(l.date))
            l.date = QDate(1899, 12, 30);
        // Card is read as text; toInt gives 0 for one that is no number.
        l.kind = q.text(1).trimmed().toInt();
        l.cardId = q.int64(2);
        l.itemNo = q.integer(3);
        l.cardNo = q.int64(4);
        l.code = q.int64(5);
        l.name = q.text(6);
        l.number = q.real(7);
        l.unit = q.text(8);
        l.price = q.money(9);
        l.subTotal = q.money(10);
        out << l;
    }
    return out;
}

bool IsZeroDate(const QDate &date)
{
    return !date.isValid() || date <= QDate(1899, 12, 30);
}

// The limit is exact: 8999 counts and 9000 does not, and above it only the three numbers named
// here do.
bool AddsToBalance(int itemNo)
{
    return itemNo <= 8999 || itemNo == 9111 || itemNo == 9201 || itemNo == 9222;
}

bool IsRateBreakdown(int itemNo)
{
    switch (itemNo) {
    case 9102:
    case 9103:
    case 9112:
    case 9113:
    case 9202:
    case 9203:
        return true;
    default:
        return false;
    }
}

// Starts from ZenClaim, adds the slip and tax lines that AddsToBalance accepts and subtracts
// payments. With ZenClaim 1000, a slip of two goods lines of 200 and 100 and a payment of 500, the
// sums are 1200, 1300 and 800; the 1200 is then blanked, because the slip goes on in the next
// line. Only neighbouring lines are compared, so the lines of one slip must stand together, as
// LoadClosingLines sorts them within a date.
QList<ClosingDetailRow> RunningBalance(const ClosingRunSide &side, const IssuedClosing &closing,
                                       const QList<ClosingRunLine> &lines)
{
    QList<ClosingDetailRow> rows;
    Currency balance = closing.ZenClaim;
    QString previousKey;
    for (const ClosingRunLine &line : lines) {
        ClosingDetailRow row;
        row.line = line;
        row.showDate = !IsZeroDate(line.date);
        if (line.kind == ClosingLineKind::Slip || line.kind == ClosingLineKind::Tax) {
            row.kind = side.slipWord;
            if (AddsToBalance(line.itemNo))
                balance = balance + line.subTotal;
        } else if (line.kind == ClosingLineKind::Payment) {
            row.kind = side.paymentWord;
            balance = balance - line.subTotal;
        } else {
            row.showAmount = false; // the carry-forward line
        }
        // A carry-forward line shows the opening amount and leaves the running sum untouched.
        row.balance = line.kind == ClosingLineKind::CarryForward ? closing.ZenClaim : balance;
        // The kind is part of the key because a slip and a payment may bear the same number. The
        // slash keeps kind 1 with number 23 apart from kind 12 with number 3.
        const QString key = QString::number(line.kind) + u'/' + QString::number(line.cardNo);
        if (!rows.isEmpty() && key == previousKey) {
            row.showDate = false;
            // Moves the visible balance down to the slip's latest goods line. A following line
            // numbered 9000 or above leaves the row before it as it is.
            if (line.itemNo < 9000)
                rows.last().balance.reset();
        }
        // None of these numbers passes AddsToBalance, so the sum has not moved and the cell stays
        // empty.
        if (IsRateBreakdown(line.itemNo))
            row.balance.reset();
        previousKey = key;
        rows << row;
    }
    return rows;
}

bool HasLockRow(Db &db, const QString &tableName)
{
    DbQuery q(db, QStringLiteral("SELECT ID FROM Cardtbl WHERE TableName = ?"));
    q.bind(0, tableName);
    return q.first();
}

// With several rows of one name the lowest ID is read; StampLockRow updates them all, so that row
// moves too. Without a row the result is an invalid QDateTime.
QDateTime ReadLockStamp(Db &db, const QString &tableName)
{
    DbQuery q(db, QStringLiteral("SELECT LastTime FROM Cardtbl WHERE TableName = ? ORDER BY ID LIMIT 1"));
    q.bind(0, tableName);
    return q.first() ? q.timestamp(0) : QDateTime();
}

void StampLockRow(Db &db, const QString &tableName)
{
    // The time comes from this program's own clock. lock() tests stamps only for being different,
    // not for being later.
    DbQuery(db, QStringLiteral("UPDATE Cardtbl SET LastTime = ? WHERE TableName = ?"))
        .bind(0, QDateTime::currentDateTime())
        .bind(1, tableName)
        .exec();
}

bool HasLockRow(Db &db, const ClosingRunSide &side)
{
    return HasLockRow(db, side.closingMast);
}

QDateTime ReadLockStamp(Db &db, const ClosingRunSide &side)
{
    return ReadLockStamp(db, side.closingMast);
}

ClosingMarks::ClosingMarks(Db &db, const ClosingRunSide &side) : m_db(db), m_side(side) {}

// Pending marks that were not saved are lost here. The catch is needed because destructors are
// noexcept by default, and an exception leaving one would end the program.
ClosingMarks::~ClosingMarks()
{
    try {
        release();
    } catch (...) {
        // The connection is gone, and its lock with it.
    }
}

QString ClosingMarks::lockName() const
{
    // The same lock the side's closing run holds while it issues.
    return m_side.lockName.isEmpty() ? QStringLiteral("Cardtbl/") + m_side.closingMast : m_side.lockName;
}


// The stamp must belong to the list being shown: taken later than the list was read, it would hide
// a change made in between.
void ClosingMarks::noteListRead()
{
    m_seenStamp = ReadLockStamp(m_db, m_side);
    m_seenRead = true;
}

// Repeated calls while the lock is held return Taken at once, without a second tryLock or a new
// look at the stamp.
ClosingMarks::LockResult ClosingMarks::lock()
{
    if (m_locked)
        return LockResult::Taken;
    if (!HasLockRow(m_db, m_side))
        return LockResult::NoRow;
    if (!m_db.locks().tryLock(lockName())) {
        ShowWarning(QStringLiteral("別のユーザーがこのページを編集中です。"));
        return LockResult::Busy;
    }
    // Set as soon as the lock is held, so that the destructor still releases it if a later step
    // throws.
    m_locked = true;
    // Tells a closing run why the side's lock is held (best effort: the side's lock is what counts).
    m_marksLocked = m_db.locks().tryLock(ClosingMarksLockName(m_side));
    // Compared only after the lock is taken; before it, another user could still save between the
    // comparison and the lock.
    if (m_seenRead && ReadLockStamp(m_db, m_side) != m_seenStamp) {
        release();
        ShowWarning(QStringLiteral("別のユーザーによって修正あるいは削除されました。表示データを更新します。"));
        return LockResult::Changed;
    }
    return LockResult::Taken;
}

// m_pending keeps only values that differ from the stored one. With stored false, the first toggle
// inserts true; the second finds true shown, arrives back at false and removes the entry, so
// save() has nothing to write for it.
void ClosingMarks::toggle(qint64 id, bool stored)
{
    const bool now = !shown(id, stored);
    if (now == stored)
        m_pending.remove(id);
    else
        m_pending.insert(id, now);
}

bool ClosingMarks::shown(qint64 id, bool stored) const
{
    return m_pending.value(id, stored);
}

void ClosingMarks::stamp()
{
    StampLockRow(m_db, m_side.closingMast);
}

void ClosingMarks::save()
{
    if (!m_pending.isEmpty()) {
        DbTransaction tx(m_db);
        stamp();
        // Many marks cost a few statements: the closings to mark and to unmark, some hundred IDs
        // to a statement.
        constexpr int Chunk = 500;
        // One statement sets one value, so the marks to set and those to clear go in separate
        // passes. A pass without IDs runs no statement.
        for (const bool value : {true, false}) {
            QList<qint64> ids;
            for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
                if (it.value() == value)
                    ids << it.key();
            std::sort(ids.begin(), ids.end());
            // 1200 IDs make three statements of 500, 500 and 200.
            for (qsizetype from = 0; from < ids.size(); from += Chunk) {
                const qsizetype n = std::min<qsizetype>(Chunk, ids.size() - from);
                QStringList marks(n, QStringLiteral("?"));
                DbQuery q(m_db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID IN (%3)")
                                    .arg(m_side.closingMast, m_side.doneFlagColumn, marks.join(u',')));
                // Parameter 0 is the new value, which is why the IDs start at 1.
                q.bind(0, value);
                for (qsizetype i = 0; i < n; ++i)
                    q.bind(int(i + 1), ids[from + i]);
                q.exec();
            }
        }
        tx.commit();
        // Reached only after the commit: if an update throws, the marks stay pending and the lock
        // stays held, so the save can be tried again.
        m_pending.clear();
        noteListRead(); // this seat's own change, read while it still holds the lock
    }
    release();
}

void ClosingMarks::forget(const QList<qint64> &ids)
{
    for (qint64 id : ids)
        m_pending.remove(id);
}

void ClosingMarks::cancel()
{
    m_pending.clear();
    release();
}

// Does nothing when the lock is not held, so save, cancel and the destructor may follow one
// another. The locks are given back in the reverse of the order they were taken.
void ClosingMarks::release()
{
    if (m_locked) {
        m_locked = false;
        if (m_marksLocked) {
            m_marksLocked = false;
            m_db.locks().unlock(ClosingMarksLockName(m_side));
        }
        m_db.locks().unlock(lockName());
    }
}

// Collects the closing and all of the same partner's closings dated on or after it. With closings
// at the end of January, February and March, cancelling February's takes March's too. marked
// counts those among them already flagged as done.
std::optional<CancelPlan> PlanCancel(Db &db, const ClosingRunSide &side, qint64 id)
{
    const std::optional<IssuedClosing> closing = LoadClosing(db, side, id);
    if (!closing)
        return std::nullopt;
    CancelPlan plan;
    plan.partnerId = closing->partnerId;
    plan.from = closing->SimeDate;
    DbQuery q(db, QStringLiteral("SELECT ID, %1 FROM %2 WHERE SimeDate >= ? AND %3 = ? ORDER BY SimeDate, SihaDate, ID")
                      .arg(side.doneFlagColumn, side.closingMast, side.partnerColumn));
    q.bind(0, plan.from).bind(1, plan.partnerId);
    q.exec();
    while (q.next()) {
        plan.ids << q.int64(0);
        if (q.boolean(1))
            ++plan.marked;
    }
    return plan;
}

// Plans twice: the first plan only tells which partner to lock, the second decides what is
// deleted. The side's lock is not taken here, so the caller must already hold it through marks.
CancelResult CancelClosings(Db &db, ClosingMarks &marks, qint64 id, int *removed)
{
    // Zeroed first, so that each early return reports nothing removed.
    if (removed)
        *removed = 0;
    const ClosingRunSide &side = marks.side();
    std::optional<CancelPlan> plan = PlanCancel(db, side, id);
    if (!plan)
        return CancelResult::Gone;
    // The closing run of the partner holds its account alone while it issues; so does this.
    PartnerLock partner(db, side.side, {plan->partnerId}, PartnerLockMode::Sole);
    if (!partner.acquired())
        return CancelResult::PartnerBusy;
    DbTransaction tx(db);
    // Read again inside the transaction: the list the user saw may be older than the data.
    plan = PlanCancel(db, side, id);
    // The closing may have been deleted between the two reads; nothing has been written at this
    // point.
    if (!plan)
        return CancelResult::Gone;
    DbQuery header(db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(side.closingMast));
    DbQuery lines(db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(side.closingDetl));
    for (qint64 each : plan->ids) {
        header.bind(0, each).exec();
        lines.bind(0, each).exec();
    }
    // Stamped in the same transaction as the deletes, so that the new stamp and the missing rows
    // become visible to others together.
    marks.stamp();
    tx.commit();
    marks.noteListRead(); // this seat's own change, read while it still holds the lock
    // Pending marks of closings that remain stay pending under the lock; without any the lock ends.
    marks.forget(plan->ids);
    // With nothing pending, cancel() has no marks to discard and only releases the lock.
    if (!marks.hasPending())
        marks.cancel();
    if (removed)
        *removed = int(plan->ids.size());
    return CancelResult::Cancelled;
}
