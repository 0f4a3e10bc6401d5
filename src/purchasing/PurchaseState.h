#pragma once

#include <QList>
#include <QString>

// The state of a purchase slip (`SireMast.Card`) and the received checks of its lines move
// together: a slip becomes received when every line is checked and falls back to ordered when a
// line of a received slip is unchecked. One pure function gives every change; the window shows its
// result and keeps it as a pending edit until the next save.

namespace PurchaseCard {
inline constexpr char16_t OnHold[] = u"保留";   // not yet ordered
inline constexpr char16_t Ordered[] = u"発注";
inline constexpr char16_t Received[] = u"入荷";
} // namespace PurchaseCard

// The state of a new slip by [SiireSlip] NewOp: 0 "保留", 1 "発注", 2 "入荷"; empty otherwise.
QString NewSlipCard(int newOp);
// The received check of a row just filled with a food: checked exactly on a received slip.
bool CheckForFilledRow(const QString &card);

// A row of the line grid as the state rules see it.
struct PurchaseRowCheck {
    bool hasFood = false;
    bool checked = false;
    bool operator==(const PurchaseRowCheck &) const = default;
};

// True when at least one row has a food and every row with a food is checked.
bool AllLinesChecked(const QList<PurchaseRowCheck> &rows);

struct PurchaseStatus {
    QString card;
    QList<PurchaseRowCheck> rows; // the grid's rows in order
    bool operator==(const PurchaseStatus &) const = default;
};

enum class PurchaseEventKind {
    StatusButton, // the state button; newOp says where a received slip goes
    ToggleCheck,  // the check of row was set to checked
    Recalculated, // a recalculation; storedSlipEditing: a stored slip being edited
    OrderSent,    // the order sheet was printed or previewed, or the order mail sent
};

struct PurchaseEvent {
    PurchaseEventKind kind = PurchaseEventKind::StatusButton;
    int newOp = 2;
    int row = -1;       // ToggleCheck: index into rows
    bool checked = false;
    bool storedSlipEditing = false;
};

struct PurchaseStatusChange {
    PurchaseStatus status;
    bool edited = false; // the slip is put into edit state
    QString warning;     // a message to show (warning), empty for none
};

// The state table:
//   保留 --button--> 発注; 保留 --order sent--> 発注;
//   発注 --button--> 入荷 with every line checked; 発注 --last unchecked line checked--> 入荷;
//   入荷 --button--> by newOp: 0 保留, 1 発注, both with every check cleared; otherwise unchanged;
//   入荷 --a line unchecked, or a recalculation of a stored slip with a line unchecked--> 発注.
// A check toggled on a row without a food is cleared with "未入力項目があります。"; a check set
// on a slip on hold is cleared with "保留伝票にチェックはできません。". A slip that cannot be
// modified is never passed here.
PurchaseStatusChange ApplyPurchaseEvent(const PurchaseStatus &status, const PurchaseEvent &event);
