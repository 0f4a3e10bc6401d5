/*
 * Checks, stores, loads, deletes and lists payment slips, and supplies the partner terms and
 * closing history shown beside them. Table and column names come from the PaymentSlipSide and are
 * put into the SQL text, while IDs and dates are bound as values. A save or delete first checks
 * without locks, then takes the partner lock, opens a transaction and repeats the checks another
 * seat could have overturned, and only then writes. The header record kept in the edit ties these
 * steps together: it tells a new slip from a stored one and lets changes by other seats be
 * noticed.
 */
#include "ledger/PaymentSlip.h"

#include "common/ClearedPeriod.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/SlipNumbers.h"
#include "ledger/ClosingQueries.h"
#include "ledger/SlipQuestions.h"
#include "ledger/SlipStamp.h"

namespace {

// In the order of the class index, which is also the order of PaymentSums::byClass: class 2 (codes
// 301..315) goes to Howto300.
const QString HowtoColumns[5] = {QStringLiteral("Howto100"), QStringLiteral("Howto200"), QStringLiteral("Howto300"),
                                 QStringLiteral("Howto400"), QStringLiteral("Howto500")};

bool partnerExists(Db &db, const PaymentSlipSide &side, qint64 partnerId)
{
    if (partnerId <= 0)
        return false;
    DbQuery q(db, QStringLiteral("SELECT ID FROM %1 WHERE ID = ?").arg(side.partnerTable));
    q.bind(0, partnerId);
    return q.first();
}

// False, with its message, when the date lies within the cleared-up-to period.
bool afterClearedDate(Db &db, const QDate &slipDate)
{
    QDate date = slipDate;
    if (!IsInDeletedPeriod(db, date))
        return true;
    ShowWarning(ClearedPeriodRefusal(date, u"\r\n"));
    return false;
}

// A code cell as the stored method number; nothing when it is no whole number of the column.
std::optional<int> codeOf(const PaymentLine &line)
{
    // The text is trimmed and must then be a whole number within the bounds: " 101 " gives 101,
    // while "-1" and "32768" give nothing.
    const std::optional<qint64> v = ParseInteger(line.code.trimmed());
    if (!v || *v < 0 || *v > 32767)
        return std::nullopt;
    return int(*v);
}

std::optional<Currency> amountOf(const PaymentLine &line)
{
    // An empty cell is an amount of zero and no error, so a line with only a code passes the
    // checks and is stored with Money 0.
    const QString t = line.amount.trimmed();
    if (t.isEmpty())
        return Currency();
    return Currency::parse(t);
}

// The due date to store: NULL (an invalid date) for an empty cell.
QDate dueDateOf(const PaymentLine &line)
{
    // A text that is no date also comes out invalid, just as an empty cell does. passesChecks
    // therefore looks at the cell's text too before it refuses, otherwise a mistyped date would be
    // stored as NULL.
    return StrToDateSafe(line.dueDate.trimmed());
}

// Checks 1 to 7 of the save; false when one refuses, its message shown.
bool passesChecks(Db &db, const PaymentSlipSide &side, const PaymentSlip &slip)
{
    // The order of the checks decides which single message the user sees. The partner and the date
    // come first because the closing check at the end searches with both.
    if (!partnerExists(db, side, slip.partnerId)) {
        ShowWarning(side.noPartnerMessage);
        return false;
    }
    if (!slip.date.isValid()) {
        ShowWarning(QStringLiteral("日付の入力が必要です。"));
        return false;
    }
    if (!SlipDateAccepted(QStringLiteral("日付"), slip.date) || !afterClearedDate(db, slip.date))
        return false;
    if (slip.rows.size() > PaymentSlipRows) {
        ShowWarning(QStringLiteral("明細は%1行までです。").arg(PaymentSlipRows));
        return false;
    }
    bool anyCode = false;
    for (const PaymentLine &l : slip.rows)
        anyCode = anyCode || l.hasCode();
    if (!anyCode && !side.noCodeMessage.isEmpty()) {
        ShowWarning(side.noCodeMessage);
        return false;
    }
    // insertLines passes over rows without a code, so values typed into such a row would vanish
    // without a word if they were not refused here.
    for (const PaymentLine &l : slip.rows) {
        if (!l.hasCode() && l.hasValues()) {
            ShowWarning(side.valueWithoutCodeMessage);
            return false;
        }
    }
    // insertLines dereferences codeOf and amountOf without testing them, and relies on this loop
    // having refused every coded row where either gives nothing. Rows without a code are not
    // looked at, since they are not stored. The message counts rows from 1.
    for (qsizetype i = 0; i < slip.rows.size(); ++i) {
        const PaymentLine &l = slip.rows[i];
        if (!l.hasCode())
            continue;
        if (!codeOf(l)) {
            ShowWarning(QStringLiteral("%1行目の方法コードが正しくありません。").arg(i + 1));
            return false;
        }
        if (!amountOf(l)) {
            ShowWarning(QStringLiteral("%1行目の金額が正しくありません。").arg(i + 1));
            return false;
        }
    }
    for (const PaymentLine &l : slip.rows) {
        if (l.hasCode() && !l.dueDate.trimmed().isEmpty() && !dueDateOf(l).isValid()) {
            ShowWarning(QStringLiteral("手形期日の日付形式が不正です。"));
            return false;
        }
    }
    // An early answer before any lock is taken. SavePaymentSlip asks again inside the transaction,
    // and that second answer is the one that counts.
    if (FindClosingOnOrAfter(db, side, slip.partnerId, slip.date)) {
        ShowWarning(side.closedAfterMessage);
        return false;
    }
    return true;
}

// Sets only the columns the slip edits and leaves the others in the record as they were. The ID is
// not set here: a stored header already carries it, and a new one gets it from the insert.
void writeHead(const PaymentSlipSide &side, const PaymentSlip &slip, const PaymentSums &sums, Record &r)
{
    r.set(QStringLiteral("CardNo"), slip.CardNo);
    r.set(side.dateColumn, slip.date);
    r.set(side.partnerColumn, slip.partnerId);
    r.set(QStringLiteral("SumMoney"), sums.SumMoney);
    for (int c = 0; c < 5; ++c)
        r.set(HowtoColumns[c], sums.byClass[c]);
    r.set(QStringLiteral("Memo"), slip.memo);
}

void deleteLines(Db &db, const PaymentSlipSide &side, qint64 id)
{
    DbQuery(db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(side.detlTable)).bind(0, id).exec();
}

// ItemNo is the row's position and not a running count, so gaps survive: codes in rows 1 and 3 are
// stored as ItemNo 1 and 3, and LoadPaymentSlip puts them back into the same rows. The rows must
// have passed passesChecks.
void insertLines(Db &db, const PaymentSlipSide &side, qint64 id, const QList<PaymentLine> &rows)
{
    RecordGateway lines(db, side.detlTable);
    lines.setCaptions({{QStringLiteral("TegataNo"), QStringLiteral("手形No.")}});
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PaymentLine &l = rows[i];
        if (!l.hasCode())
            continue;
        Record r(lines.table());
        r.set(QStringLiteral("ID"), id);
        r.set(QStringLiteral("ItemNo"), qint64(i + 1));
        r.set(QStringLiteral("HowtoNo"), qint64(*codeOf(l)));
        r.set(QStringLiteral("Money"), *amountOf(l));
        r.set(QStringLiteral("TegataNo"), l.noteNo);
        r.set(QStringLiteral("TegataDate"), dueDateOf(l));
        lines.insert(r);
    }
}

// Fills the header fields only; LoadPaymentSlip adds the rows.
PaymentSlip slipOf(const PaymentSlipSide &side, const Record &r)
{
    PaymentSlip s;
    s.ID = r.int64(QStringLiteral("ID"));
    s.CardNo = r.int64(QStringLiteral("CardNo"));
    s.date = r.date(side.dateColumn);
    s.partnerId = r.int64(side.partnerColumn);
    s.memo = r.text(QStringLiteral("Memo"));
    return s;
}

} // namespace

// Each class covers 15 codes from its first one. For 215, class 1 starts at 201 and ends at 215,
// so the result is 1; 216 lies between two classes and gives -1.
int PayMethodClassOf(int howtoNo)
{
    for (int c = 0; c < 5; ++c) {
        const int first = (c + 1) * 100 + 1;
        if (howtoNo >= first && howtoNo <= first + 14)
            return c;
    }
    return -1;
}

QString PayMethodClassWord(int classIndex)
{
    static const char16_t *const words[] = {u"現金", u"振込", u"手数料", u"手形", u"その他"};
    // The bounds test lets callers pass the -1 of PayMethodClassOf straight in without reading
    // outside the array.
    return classIndex >= 0 && classIndex < 5 ? QString::fromUtf16(words[classIndex]) : QString();
}

// Skips the same rows as insertLines, so the header's total covers exactly the lines that are
// stored. With 1000 under code 101 and 500 under code 116, SumMoney is 1500 and byClass[0] is
// 1000; the five class sums may thus add up to a different figure than the total.
PaymentSums SumPaymentLines(const QList<PaymentLine> &rows)
{
    PaymentSums sums;
    for (const PaymentLine &l : rows) {
        if (!l.hasCode())
            continue;
        const Currency amount = StrToCurrSafe(l.amount.trimmed());
        sums.SumMoney += amount;
        const int c = PayMethodClassOf(StrToIntSafe(l.code.trimmed()));
        if (c >= 0)
            sums.byClass[c] += amount;
    }
    return sums;
}

std::optional<PaymentSlipEdit> LoadPaymentSlip(Db &db, const PaymentSlipSide &side, qint64 id)
{
    std::optional<Record> record = LoadSlipHead(db, side.mastTable, side.detlTable, id);
    if (!record)
        return std::nullopt;
    PaymentSlipEdit edit;
    // Must come before the next line, which moves the record away.
    edit.slip = slipOf(side, *record);
    edit.asRead = std::move(record);
    DbQuery q(db, QStringLiteral("SELECT ItemNo, HowtoNo, Money, TegataNo, TegataDate FROM %1 WHERE ID = ? "
                                 "ORDER BY ItemNo")
                      .arg(side.detlTable));
    q.bind(0, id).exec();
    while (q.next()) {
        const int row = q.integer(0);
        // ItemNo serves as an index below, so a number outside 1..99 is passed over.
        if (row < 1 || row > PaymentSlipRows)
            continue;
        // Pads the rows that were not stored: with ItemNo 1 and 4, the list grows to four rows and
        // rows 2 and 3 stay empty.
        while (edit.slip.rows.size() < row)
            edit.slip.rows << PaymentLine{};
        PaymentLine &l = edit.slip.rows[row - 1];
        l.code = QString::number(q.integer(1));
        l.amount = q.money(2).toString();
        l.noteNo = q.text(3);
        const QDate due = q.date(4);
        // Slips of older versions hold the zero date for "no due date".
        l.dueDate = due.isValid() && due > QDate(1899, 12, 30) ? ShortDateText(due) : QString();
    }
    return edit;
}

std::optional<QDate> FindClosingOnOrAfter(Db &db, const PaymentSlipSide &side, qint64 partnerId, const QDate &date)
{
    return LatestClosingFrom(db, side.closingMast, side.partnerColumn, partnerId, date);
}

bool IsPaymentSlipClosed(Db &db, const PaymentSlipSide &side, qint64 slipId)
{
    // The ID alone is not enough, because the kind in Card tells which sort of slip CardID refers
    // to.
    DbQuery q(db, QStringLiteral("SELECT ID FROM %1 WHERE Card = '3' AND CardID = ? LIMIT 1").arg(side.closingDetl));
    q.bind(0, slipId);
    return q.first();
}

// Everything is done on a copy of the slip, and edit is changed only after the commit, so a
// refused or failed save leaves the user's input and the header as read untouched. Exceptions from
// the lock, the checks or the writes all end in the one handler, which reports them and returns
// false.
bool SavePaymentSlip(Db &db, const PaymentSlipSide &side, PaymentSlipEdit &edit)
{
    try {
        PaymentSlip slip = edit.slip;
        // A stored slip of the cleared period stays as it is, even when given a later date.
        const auto storedAfterCleared = [&] { return !edit.asRead || afterClearedDate(db, edit.asRead->date(side.dateColumn)); };
        if (!passesChecks(db, side, slip) || !storedAfterCleared())
            return false;
        // Trailing empty rows are no lines.
        while (!slip.rows.isEmpty() && slip.rows.last().isEmpty())
            slip.rows.removeLast();
        const PaymentSums sums = SumPaymentLines(slip.rows);
        const bool isNew = !edit.asRead;
        const qint64 oldPartner = isNew ? 0 : edit.asRead->int64(side.partnerColumn);

        // Moving a slip from partner 5 to partner 8 changes both accounts, so both are locked. For
        // a new slip the old partner is 0, which the lock leaves out, and an unchanged partner
        // given twice is locked once.
        PartnerLock lock(db, side.side, {slip.partnerId, oldPartner}, PartnerLockMode::Shared);
        lock.raiseWhenBusy(side.partnerTable);
        // Declared after the lock and so destroyed before it: on every way out the transaction
        // object is gone before the partner's account is released.
        DbTransaction tx(db);
        // The partner and the cleared-up-to date again, now that a delete of the partner or a
        // clear of old slips can no longer run meanwhile.
        if (!partnerExists(db, side, slip.partnerId)) {
            tx.rollback();
            ShowWarning(side.partnerGoneMessage);
            return false;
        }
        if (!afterClearedDate(db, slip.date) || !storedAfterCleared()) {
            tx.rollback();
            return false;
        }
        if (!isNew) {
            // The ID comes from the header as read, so the closed check, the update and the line
            // changes all concern the same stored row.
            slip.ID = edit.asRead->int64(QStringLiteral("ID"));
            // Asked only now because a closing holds the partner's lock alone: while this shared
            // lock is held, no closing of the partner can take the slip in between this answer and
            // the commit.
            if (IsPaymentSlipClosed(db, side, slip.ID)) {
                tx.rollback();
                ShowWarning(side.heldChangeMessage);
                return false;
            }
        }
        // A closing may have been issued since the checks.
        if (FindClosingOnOrAfter(db, side, slip.partnerId, slip.date)) {
            tx.rollback();
            ShowWarning(side.closedAfterMessage);
            return false;
        }
        // A slip without a number gets one only here, after the refusals above, so a refused save
        // does not ask for one.
        const std::optional<qint64> number = AssignSlipNumber(db, side.mastTable, slip.CardNo);
        if (!number)
            throw DbError(DbErrorKind::Other, QStringLiteral("伝票番号を採番できませんでした。"));
        slip.CardNo = *number;

        // The header as it was read names the row: changed or deleted by another seat meanwhile,
        // the update raises ChangedByOther.
        RecordGateway heads(db, side.mastTable);
        heads.setCaptions({{QStringLiteral("Memo"), QStringLiteral("備考")}});
        // A change starts from the header as read and not from an empty record, which keeps the
        // columns writeHead does not set and gives the update the earlier state to compare with.
        Record record = isNew ? heads.newRecord() : *edit.asRead;
        writeHead(side, slip, sums, record);
        if (isNew) {
            heads.insert(record);
            // The insert puts the new ID into the record, and the lines need it as their key.
            slip.ID = record.int64(QStringLiteral("ID"));
        } else {
            heads.update(record);
            // Must run before deleteLines: once the old lines are gone, there is nothing left to
            // compare with those that were read.
            CheckSlipLinesAsRead(db, side.detlTable, *edit.asRead);
            deleteLines(db, side, slip.ID);
        }
        insertLines(db, side, slip.ID, slip.rows);
        // Taken after the new lines are in. With the old stamp, the next save of the same edit
        // would take its own lines for another seat's change.
        record.setPartsStamp(SlipLinesStamp(db, side.detlTable, slip.ID));
        tx.commit();

        edit.slip.ID = slip.ID;
        edit.slip.CardNo = slip.CardNo;
        // From here on the edit counts as a stored slip, so saving it again updates this row and
        // does not insert a second one.
        edit.asRead = std::move(record);
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

// Goes the way of the save: cleared date, question, lock, transaction, the checks again, then the
// writes. The edit itself is not changed, so after a true result it still holds the deleted slip,
// and the caller has to drop it.
bool DeletePaymentSlip(Db &db, const PaymentSlipSide &side, const PaymentSlipEdit &edit)
{
    try {
        // A slip of the cleared period is neither changed nor deleted.
        if (edit.asRead && !afterClearedDate(db, edit.asRead->date(side.dateColumn)))
            return false;
        // The dereference below relies on a false answer here when there is no stored slip.
        if (!AsksToDeleteSlip(edit.asRead.has_value()))
            return false;
        Record record = *edit.asRead;
        const qint64 id = record.int64(QStringLiteral("ID"));
        // Locked only after the question is answered, so a dialog left open does not keep a
        // closing of the partner waiting.
        PartnerLock lock(db, side.side, {record.int64(side.partnerColumn)}, PartnerLockMode::Shared);
        lock.raiseWhenBusy(side.partnerTable);
        DbTransaction tx(db);
        // A clear may have run while the question was open.
        if (!afterClearedDate(db, edit.asRead->date(side.dateColumn))) {
            tx.rollback();
            return false;
        }
        if (IsPaymentSlipClosed(db, side, id)) {
            tx.rollback();
            ShowWarning(side.heldDeleteMessage);
            return false;
        }
        RecordGateway heads(db, side.mastTable);
        heads.remove(record);
        // The header is already removed at this point, but if the lines turn out to be changed,
        // the exception skips the commit.
        CheckSlipLinesAsRead(db, side.detlTable, *edit.asRead);
        deleteLines(db, side, id);
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

// The closed mark comes from EXISTS and not from a join, so a slip appears once however many
// closing lines name it. The LEFT JOIN keeps slips whose partner is no longer registered.
QList<PaymentListRow> ListPaymentSlips(Db &db, const PaymentSlipSide &side, const QDate &from, const QDate &to)
{
    // The results are read by position below: columns 6 to 10 are the class sums, 11 the memo and
    // 12 the closed mark. A column added in the middle shifts them all. "WHERE 1 = 1" lets each
    // date condition begin with AND.
    QString sql = QStringLiteral("SELECT M.ID, M.%1, M.CardNo, M.%2, P.%3, M.SumMoney, M.Howto100, M.Howto200, "
                                 "M.Howto300, M.Howto400, M.Howto500, M.Memo, "
                                 "CASE WHEN EXISTS (SELECT 1 FROM %4 D WHERE D.Card = '3' AND D.CardID = M.ID) "
                                 "THEN 1 ELSE 0 END "
                                 "FROM %5 M LEFT JOIN %6 P ON P.ID = M.%2 WHERE 1 = 1")
                      .arg(side.dateColumn, side.partnerColumn, side.partnerNameColumn, side.closingDetl,
                           side.mastTable, side.partnerTable);
    if (from.isValid())
        sql += QStringLiteral(" AND M.%1 >= :From").arg(side.dateColumn);
    if (to.isValid())
        sql += QStringLiteral(" AND M.%1 <= :To").arg(side.dateColumn);
    sql += QStringLiteral(" ORDER BY M.%1, M.CardNo, M.ID").arg(side.dateColumn);
    DbQuery q(db, sql);
    // The same tests as above, because a placeholder exists in the SQL only when its date is
    // valid.
    if (from.isValid())
        q.bind(QStringLiteral(":From"), from);
    if (to.isValid())
        q.bind(QStringLiteral(":To"), to);
    q.exec();
    QList<PaymentListRow> rows;
    while (q.next()) {
        PaymentListRow r;
        r.ID = q.int64(0);
        r.date = q.date(1);
        r.CardNo = q.int64(2);
        r.partnerId = q.int64(3);
        r.partnerName = q.text(4);
        r.SumMoney = q.money(5);
        for (int c = 0; c < 5; ++c)
            r.byClass[c] = q.money(6 + c);
        r.memo = q.text(11);
        r.closed = q.integer(12) != 0;
        rows << r;
    }
    return rows;
}

QList<PartnerChoice> ReadPartnerChoices(Db &db, const PaymentSlipSide &side)
{
    // Sorted as text under the Japanese collation; the ID settles the order of partners with equal
    // numbers.
    DbQuery q(db, QStringLiteral("SELECT ID, %1, %2 FROM %3 ORDER BY %1 COLLATE ja, ID")
                      .arg(side.partnerNoColumn, side.partnerNameColumn, side.partnerTable));
    q.exec();
    QList<PartnerChoice> out;
    while (q.next())
        out << PartnerChoice{q.int64(0), q.text(1), q.text(2)};
    return out;
}

// A code above 100 that belongs to no class, such as 116, shows empty brackets before its name,
// and a code without a row in HowToTo shows the brackets alone.
QString UsualMethodText(Db &db, int howtoNo)
{
    if (howtoNo <= 100)
        return QStringLiteral("----");
    DbQuery q(db, QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = ?"));
    q.bind(0, howtoNo);
    const QString name = q.first() ? q.text(0) : QString();
    return QStringLiteral("［") + PayMethodClassWord(PayMethodClassOf(howtoNo)) + QStringLiteral("］") + name;
}

// The texts for "no information" are set first, so an early return or an unknown deal kind leaves
// them standing, and the later steps overwrite only what they know.
PartnerTermsText PartnerTermsOf(Db &db, const PaymentSlipSide &side, qint64 partnerId)
{
    PartnerTermsText t;
    t.deal = QStringLiteral("情報なし");
    t.closing = t.due = t.method = QStringLiteral("----");
    DbQuery q(db, QStringLiteral("SELECT Fix_0, Fix_1, Fix_2, Fix_3, Fix_4 FROM %1 WHERE ID = ?").arg(side.partnerTable));
    q.bind(0, partnerId);
    if (partnerId <= 0 || !q.first())
        return t;
    // A missing deal kind becomes -1 and ends in the default branch, so that it is not mistaken
    // for kind 0, cash.
    const int deal = q.isNull(0) ? -1 : q.integer(0);
    const int closingDay = q.integer(1);
    const int month = q.integer(2);
    const int day = q.integer(3);
    // Filled before the deal kind is looked at, so the usual method is shown for every registered
    // partner.
    t.method = UsualMethodText(db, q.integer(4));
    const auto monthText = [](int m) -> QString {
        switch (m) {
        case 0: return QStringLiteral("今月　");
        case 1: return QStringLiteral("翌月　");
        case 2: return QStringLiteral("翌々月　");
        default: break;
        }
        if (m >= 3 && m <= 6)
            return QString::number(m) + QStringLiteral("ヶ月後　");
        return QStringLiteral("締後　");
    };
    // 31 stands for the last day of the month, whatever its length; values outside 1 to 31 show as
    // asterisks.
    const auto dayText = [](int d) -> QString {
        if (d >= 1 && d <= 30)
            return QString::number(d) + QStringLiteral("日");
        if (d == 31)
            return QStringLiteral("末日");
        return QStringLiteral("**日");
    };
    switch (deal) {
    // Cash deals have neither a closing nor a due date, so those two keep their dashes.
    case 0:
        t.deal = side.dealWords.value(0);
        break;
    case 1:
        t.deal = side.dealWords.value(1);
        t.closing = side.sameDayClosing;
        t.due = monthText(month) + dayText(day);
        break;
    case 2:
        t.deal = side.dealWords.value(2);
        t.closing = closingDay == 31 ? QStringLiteral("末日締") : QString::number(closingDay) + QStringLiteral("日締");
        t.due = monthText(month) + dayText(day);
        break;
    default:
        break;
    }
    return t;
}

QList<ClosingHistoryRow> LoadClosingHistory(Db &db, const PaymentSlipSide &side, qint64 partnerId)
{
    // The column order must match the field order of ClosingHistoryRow, which is filled by
    // position; two amounts swapped here would still compile.
    DbQuery q(db, QStringLiteral("SELECT SimeDate, SihaDate, ZenClaim, %1, ConTotal, ConClaim FROM %2 "
                                 "WHERE %3 = ? ORDER BY SimeDate, SihaDate, ID")
                      .arg(side.closingPaidColumn, side.closingMast, side.partnerColumn));
    q.bind(0, partnerId).exec();
    QList<ClosingHistoryRow> rows;
    while (q.next())
        rows << ClosingHistoryRow{q.date(0), q.date(1), q.money(2), q.money(3), q.money(4), q.money(5)};
    return rows;
}

Currency PasteAmount(HistoryPaste paste, const ClosingHistoryRow &closing, const QStringList &otherRows)
{
    switch (paste) {
    case HistoryPaste::Sales:
        return closing.ConTotal;
    case HistoryPaste::Balance:
        return closing.ConClaim;
    case HistoryPaste::BalanceLessOthers:
        break;
    }
    // The rest is not held at zero: with a balance of 10000, other rows of 3000 and 2000 leave
    // 5000, while a single row of 12000 leaves -2000.
    Currency rest = closing.ConClaim;
    for (const QString &cell : otherRows)
        if (!cell.trimmed().isEmpty())
            rest -= StrToCurrSafe(cell.trimmed());
    return rest;
}
