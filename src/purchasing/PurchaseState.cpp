/*
 * Works out the next state of a slip from its present state and one event, without database or
 * window. ApplyPurchaseEvent changes a copy of the status and returns it with the edited flag and
 * a warning, so the caller's status stays as it was. AllLinesChecked is the test that moves a slip
 * between ordered and received, both for a toggled check and after a recalculation.
 */
#include "purchasing/PurchaseState.h"

namespace {

const QString OnHold = QString::fromUtf16(PurchaseCard::OnHold);
const QString Ordered = QString::fromUtf16(PurchaseCard::Ordered);
const QString Received = QString::fromUtf16(PurchaseCard::Received);

// Rows without a food keep their flag, so setting the checks never marks a blank row.
void setAllChecks(QList<PurchaseRowCheck> &rows, bool checked)
{
    for (PurchaseRowCheck &r : rows)
        if (r.hasFood)
            r.checked = checked;
}

} // namespace

QString NewSlipCard(int newOp)
{
    switch (newOp) {
    case 0: return OnHold;
    case 1: return Ordered;
    case 2: return Received;
    default: return QString();
    }
}

bool CheckForFilledRow(const QString &card)
{
    return card == Received;
}

bool AllLinesChecked(const QList<PurchaseRowCheck> &rows)
{
    // Stays false when no row has a food, so an empty grid does not count as fully checked.
    bool any = false;
    for (const PurchaseRowCheck &r : rows) {
        if (!r.hasFood)
            continue;
        if (!r.checked)
            return false;
        any = true;
    }
    return any;
}

PurchaseStatusChange ApplyPurchaseEvent(const PurchaseStatus &status, const PurchaseEvent &event)
{
    // The edited flag starts false and is set by a real change, so an event that does nothing
    // leaves the slip out of edit.
    PurchaseStatusChange change{status, false, QString()};
    PurchaseStatus &s = change.status;
    switch (event.kind) {
    case PurchaseEventKind::StatusButton:
        if (s.card == OnHold) {
            s.card = Ordered;
            change.edited = true;
        } else if (s.card == Ordered) {
            s.card = Received;
            setAllChecks(s.rows, true);
            change.edited = true;
        } else if (s.card == Received && (event.newOp == 0 || event.newOp == 1)) {
            // With newOp 2 or an unknown value the slip stays received; the test also keeps the
            // empty text of NewSlipCard out of card.
            s.card = NewSlipCard(event.newOp);
            setAllChecks(s.rows, false);
            change.edited = true;
        }
        break;
    case PurchaseEventKind::OrderSent:
        if (s.card == OnHold) {
            s.card = Ordered;
            change.edited = true;
        }
        break;
    case PurchaseEventKind::Recalculated:
        // A new slip stays received here even with unchecked lines.
        if (event.storedSlipEditing && s.card == Received && !AllLinesChecked(s.rows)) {
            s.card = Ordered;
            change.edited = true;
        }
        break;
    case PurchaseEventKind::ToggleCheck: {
        if (event.row < 0 || event.row >= s.rows.size())
            break;
        PurchaseRowCheck &row = s.rows[event.row];
        if (!row.hasFood) {
            row.checked = false;
            change.warning = QStringLiteral("未入力項目があります。");
            break;
        }
        if (s.card == OnHold) {
            if (event.checked)
                change.warning = QStringLiteral("保留伝票にチェックはできません。");
            // Takes the old check before it is cleared: a refused check on an unchecked row
            // changes nothing and is no edit.
            change.edited = row.checked;
            row.checked = false;
            break;
        }
        change.edited = row.checked != event.checked;
        row.checked = event.checked;
        // With two foods and one checked, checking the second makes an ordered slip received;
        // unchecking either then makes it ordered again.
        if (s.card == Ordered && AllLinesChecked(s.rows)) {
            s.card = Received;
            change.edited = true;
        } else if (s.card == Received && !AllLinesChecked(s.rows)) {
            s.card = Ordered;
            change.edited = true;
        }
        break;
    }
    }
    return change;
}
