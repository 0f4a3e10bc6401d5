#pragma once

#include "common/Messages.h"
#include "data/DataModule.h"

#include <QString>

#include <exception>
#include <functional>
#include <vector>
#include <optional>
#include <utility>

class Db;

// The edit state of a register or slip window: browsing the stored record, inserting a new one, or
// editing the stored one.
enum class EditState { Browse, Insert, Edit };

// The word the status bar shows for a state: "新規", "変更", nothing while browsing, and "参照"
// whenever the user may not write.
QString EditStateWord(EditState state, bool readOnly);

// The first check that refuses a record: the message and the field to bring forward (the column's
// name, which the window maps to its control). A refusal without a message shows nothing: the
// user was already asked (and answered No) or told why.
struct Refusal {
    QString message;
    QString field;
    bool operator==(const Refusal &) const = default;
};

enum class SaveResult {
    Saved,   // stored; the session browses the stored record
    Refused, // a check refused it (its message was shown); nothing was written
    Failed,  // the database refused it (its message was shown); nothing was written
};

// What a delete of a stored record came to: deleted, or kept because other rows use it.
enum class DeleteResult { Deleted, InUse };

// An item of a code list offered by a drop-down (a class, an employee): the stored code and the
// name shown.
struct CodeChoice {
    QString code;
    QString name;
};

// The choices a statement selects as (code, name), in its order. Raises DbError.
std::vector<CodeChoice> ReadCodeChoices(Db &db, const QString &sql);

// The text of the question asked before an edited record is left.
inline const QString SavePendingQuestion = QStringLiteral("編集中のデータを保存しますか？");

// One record of a window as it was read and as it is being edited. Row is a plain struct with ==.
// A session starts editing at the first change, never while it is read-only (no write right), and
// leaves editing by a save, a cancel, or browsing another record.
template <typename Row> class EditSession {
public:
    // The checks of a save in their order: the first refusal, or nothing.
    using Check = std::function<std::optional<Refusal>(const Row &row)>;
    // Writes the row in one transaction and fills in what the database gives it (identity, time
    // stamp); raises on failure, having written nothing.
    using Store = std::function<void(Row &row)>;

    EditState state() const { return m_state; }
    bool editing() const { return m_state != EditState::Browse; }
    bool inserting() const { return m_state == EditState::Insert; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // A record is shown: a stored one, or the one being inserted.
    bool hasRecord() const { return m_hasRecord || m_state == EditState::Insert; }
    // The record as the window shows it.
    const Row &current() const { return m_current; }
    // The record as it was read (while inserting: the stored record shown before).
    const Row &original() const { return m_original; }
    // The record differs from what was read (a new record always does).
    bool dirty() const { return m_state == EditState::Insert || !(m_current == m_original); }

    // Shows a stored record; any edit is dropped.
    void browse(const Row &row)
    {
        m_original = m_current = row;
        m_hasRecord = true;
        m_state = EditState::Browse;
    }
    // Shows nothing (an empty list).
    void browseNothing()
    {
        m_original = m_current = Row();
        m_hasRecord = false;
        m_state = EditState::Browse;
    }

    // Starts a new record from `defaults`; false when the user may not write.
    bool insert(const Row &defaults)
    {
        if (m_readOnly)
            return false;
        m_current = defaults;
        m_state = EditState::Insert;
        return true;
    }
    // Starts editing the record shown; true when it is already being edited; false when the user
    // may not write or no record is shown.
    bool edit()
    {
        if (m_state != EditState::Browse)
            return true;
        if (m_readOnly || !m_hasRecord)
            return false;
        m_state = EditState::Edit;
        return true;
    }
    // Changes the record, starting the edit first; false (nothing changed) when it cannot start.
    template <typename F> bool change(F &&apply)
    {
        if (!edit())
            return false;
        std::forward<F>(apply)(m_current);
        return true;
    }
    // Drops the edit: the record as read is shown again (after an insert, the one shown before).
    void cancel()
    {
        m_current = m_original;
        m_state = EditState::Browse;
    }

    // Saves the record being inserted or edited: the checks first (the first refusal is shown as a
    // warning and handed back in `refusal`; one without a message was told already, as a question
    // answered No), then the store. A failed store is shown through the
    // shared post-error handler and leaves the session as it was, still editing.
    SaveResult save(const Check &check, const Store &store, Refusal *refusal = nullptr)
    {
        if (!editing())
            return SaveResult::Saved;
        if (check) {
            if (std::optional<Refusal> r = check(m_current)) {
                if (!r->message.isEmpty())
                    ShowMessage(MsgKind::Warning, MsgButtons::Ok, r->message);
                if (refusal)
                    *refusal = std::move(*r);
                return SaveResult::Refused;
            }
        }
        Row row = m_current;
        try {
            store(row);
        } catch (const std::exception &e) {
            TablePostError(e, {});
            return SaveResult::Failed;
        }
        browse(row);
        return SaveResult::Saved;
    }

private:
    Row m_original{};
    Row m_current{};
    bool m_hasRecord = false;
    bool m_readOnly = false;
    EditState m_state = EditState::Browse;
};

// Whether a window may leave the record of `session` (moving, adding, changing page, closing): at
// once when the server was lost or nothing is being edited; otherwise the user is asked
// "編集中のデータを保存しますか？" (warning, Yes and No): Yes gives what `save` gives (a refused or
// failed save keeps the edit), No drops the edit.
template <typename Row>
bool ConfirmSavePending(EditSession<Row> &session, bool serverLost, const std::function<bool()> &save)
{
    if (serverLost || !session.editing())
        return true;
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion) == MsgAnswer::Yes)
        return save();
    session.cancel();
    return true;
}
