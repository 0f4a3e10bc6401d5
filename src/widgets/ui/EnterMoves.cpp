/*
 * Turns Enter in the controls under a panel into a move to another control. One event filter,
 * shared by the panel's focusable children, settles what was typed in the control that got the key
 * and only then calls the move, so the callback finds the finished value. A text or date that is
 * refused ends the key without a move.
 */
#include "widgets/ui/EnterMoves.h"

#include "widgets/ui/DateBox.h"
#include "widgets/ui/TextBox.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

class EnterMover : public QObject {
public:
    // The panel is the parent and deletes the filter with itself.
    EnterMover(QWidget *panel, std::function<void(bool)> move) : QObject(panel), m_move(std::move(move)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return QObject::eventFilter(watched, event);
        if (const auto *combo = qobject_cast<QComboBox *>(watched); combo && combo->view()->isVisible())
            return QObject::eventFilter(watched, event);
        // A text the box cannot hold: the box says so and keeps the text to be corrected.
        if (const auto *edit = qobject_cast<QLineEdit *>(watched); edit && !TextRuleRefusal(edit).isEmpty())
            return QObject::eventFilter(watched, event);
        // A DateBox is a QAbstractSpinBox too, so it has to be asked for first; the branch below
        // would go on to the move even after a refused date.
        if (auto *box = qobject_cast<DateBox *>(watched)) {
            if (!box->finishTyping())
                return true; // refused: the box stays for the date to be typed again
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(watched)) {
            // The key is swallowed below and never reaches the spin box, so its typed text is
            // turned into its value here.
            spin->interpretText();
        }
        m_move(!(key->modifiers() & Qt::ShiftModifier));
        return true;
    }

private:
    std::function<void(bool)> m_move;
};

} // namespace

void MoveOnEnterWithin(QWidget *panel, std::function<void(bool next)> move)
{
    auto *mover = new EnterMover(panel, std::move(move));
    for (QWidget *w : panel->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus)
            w->installEventFilter(mover);
}
