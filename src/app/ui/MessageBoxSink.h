#pragma once

#include "common/Messages.h"

#include <QString>

#include <utility>

class QFontMetrics;
class QMessageBox;
class QPushButton;

// The property of a dialog that a request to end the program leaves open (true): set on the box
// of a question about unsaved work.
inline constexpr char KeptOnEndRequest[] = "keptOnEndRequest";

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
