#pragma once

#include "common/Messages.h"

#include <QString>
#include <QStringList>

#include <functional>

// Answers Ok, or Yes to a question, and records the texts. The first time the question of a later
// stock-take is asked ("…棚卸しが行われています…") it runs `meanwhile` first: what another seat does
// while this seat's question is open, after its save's first checks and before its transaction.
class Meanwhile : public MessageSink {
public:
    Meanwhile() { m_previous = SetMessageSink(this); }
    ~Meanwhile() override { SetMessageSink(m_previous); }
    MsgAnswer show(MsgKind, MsgButtons buttons, const QString &text) override
    {
        texts << text;
        if (text.contains(QStringLiteral("棚卸しが行われています")) && meanwhile) {
            const std::function<void()> now = std::move(meanwhile);
            meanwhile = nullptr;
            now();
        }
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    std::function<void()> meanwhile;
    QStringList texts;

private:
    MessageSink *m_previous = nullptr;
};
