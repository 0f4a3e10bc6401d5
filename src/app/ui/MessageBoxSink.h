#pragma once

#include "common/Messages.h"

#include <QString>

#include <utility>

class QFontMetrics;
class QMessageBox;
class QPushButton;

// The property of a message box that merely tells something (true: OK is its only button); only
// such a box may be closed by a request to end the program, once it has been shown for
// InformingBoxReadMs. Every other box asks, and only the user answers it.
inline constexpr char InformsOnly[] = "informsOnly";
// The property holding when the box was shown (MessageBoxClockMs).
inline constexpr char ShownAtMs[] = "shownAtMs";
inline constexpr qint64 InformingBoxReadMs = 3000;
// The property of a dialog that holds nothing the user would lose by its × (a maintenance tool
// between its jobs): a request to end the program closes it as its × does, once no work runs.
inline constexpr char HoldsNothingUnsaved[] = "holdsNothingUnsaved";
// A steady clock in milliseconds (not the wall clock: a clock set back changes nothing).
qint64 MessageBoxClockMs();

// Shows every message of the program in a message box above the active window.
class MessageBoxSink : public MessageSink {
public:
    MessageBoxSink();
    ~MessageBoxSink() override;
    MessageBoxSink(const MessageBoxSink &) = delete;
    MessageBoxSink &operator=(const MessageBoxSink &) = delete;

    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override;

private:
    MessageSink *m_previous = nullptr;
};

// The box of one message: icon, caption, text and buttons (the first and second button; the second
// is null for a box with OK alone). The text's lines are broken by MessageBoxLines for the box's
// width.
std::pair<QPushButton *, QPushButton *> SetUpMessageBox(QMessageBox &box, MsgKind kind, MsgButtons buttons,
                                                        const QString &text);

// The lines of a message as its box shows them. A message box wraps a line wider than it may grow
// at any character, in the middle of a word; so a line wider than `width` is broken here instead,
// after its last full stop, comma, question mark or space that still fits. A line without such a
// place stays whole.
QString MessageBoxLines(const QString &text, const QFontMetrics &metrics, int width);
