#pragma once

#include "common/Messages.h"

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
