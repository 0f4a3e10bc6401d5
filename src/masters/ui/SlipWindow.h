#pragma once

#include "masters/ui/RegisterWindow.h"

#include <QString>

#include <functional>

class QDialog;
class StringGrid;

// The frame the slip windows share (sales, stock in/out, stock-take): a register window whose record
// is one slip, a header and a grid of lines, held by the window itself rather than an edit session.
// A new slip window derives from it; a list or figure screen takes widgets/ui/ChildWindow instead,
// a register masters/ui/RegisterWindow. It
// keeps the slip's edit state, runs the session's side of the register frame the same way for
// every slip (the question before an edited slip is left, cancel, the key, the slip page on a
// field, the edit started by the first change), the delete and the save around the slip's own
// store, and follows the rules of every child window (widgets/ui/ChildWindow.h): its frame opens
// maximised and closes with it, and its display period is its status text.
class TSlipWindow : public TRegisterWindow {
    Q_OBJECT
public:
    using TRegisterWindow::TRegisterWindow;

    // Tests answer the window's dialogs through this instead of a modal loop.
    std::function<int(QDialog &)> dialogRunner;

protected:
    // What each slip window supplies: its line grid, the ID of the slip shown, the layout of its
    // grids and the empty, disabled slip page.
    virtual StringGrid *linesGrid() const = 0;
    virtual qint64 slipID() const = 0;
    virtual void layoutGrids() = 0;
    virtual void clearSlipPage() = 0;

    EditState sessionState() const override { return m_state; }
    bool confirmLeave(bool serverLost) override;
    bool sessionReadOnly() const override { return m_readOnly; }
    bool sessionHasRecord() const override { return m_hasRecord || m_state == EditState::Insert; }
    bool startEdit() override { return beginEdit(); }
    void cancelRecord() override;
    QVariant recordKey() const override;
    bool recordUsed() override { return false; }
    bool removeRecord() override { return false; }
    void focusField(const QString &column) override;
    void listRead() override { updateNavigation(); }

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Starts the edit of the slip shown; false when the user may not write or no slip is shown.
    bool beginEdit();
    // Stores the slip being inserted or edited: `store` writes it (under the wait cursor) and
    // answers whether it was stored; `adopt` then takes the stored slip into the page. True when
    // stored, or when nothing was being edited.
    bool storeSlip(const std::function<bool(Db &)> &store, const std::function<void()> &adopt);
    // "削除": a slip never stored is dropped after `question`; a stored one goes through `remove`
    // and the list is read again.
    void deleteSlip(const QString &question, const std::function<bool(Db &)> &remove);
    // The list of the display period ([Whole] oBetween): when the choice differs from the one the list
    // was opened with, the list is opened again on `sql` with `params` of the period's first day, the
    // last slip is chosen and the period is shown in the main status bar. The first day goes to
    // `start` (when given); false when the choice has not changed.
    bool reopenForPeriod(const QString &sql, const std::function<QVariantList(const QDate &)> &params,
                         QDate *start = nullptr);
    // Runs a dialog of the window (through dialogRunner when set).
    int runDialog(QDialog &dialog);
    // "オプション": the options dialog on its first page, after any pending save is settled; true
    // when the user accepted it, so that the window shows the options again.
    bool runOptionsDialog();

    EditState m_state = EditState::Browse;
    bool m_readOnly = false;
    bool m_hasRecord = false;
    // Set while the page is being filled, so that the controls' change signals edit nothing.
    bool m_showing = false;
    QString m_periodText;
    int m_periodChoice = -1; // the display period the list was opened with

private:
    bool m_maximized = false;
};
