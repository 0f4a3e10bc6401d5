/*
 * Sends each message to the installed sink, or to standard error with the declining answer for a
 * question when there is none. The scripted sink below takes that place while it lives.
 */
#include "common/Messages.h"

#include <QStringList>

#include <cstdio>

namespace {
MessageSink *g_sink = nullptr;
}

MsgAnswer ShowMessage(MsgKind kind, MsgButtons buttons, const QString &text)
{
    if (g_sink)
        return g_sink->show(kind, buttons, text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo: return MsgAnswer::No;
    case MsgButtons::OkCancel: return MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}

MessageSink *SetMessageSink(MessageSink *sink)
{
    MessageSink *previous = g_sink;
    g_sink = sink;
    return previous;
}

// The destructor puts the replaced sink back, so nested instances must end in reverse order of
// construction.
ScriptedMessages::ScriptedMessages() : m_previous(SetMessageSink(this)) {}

ScriptedMessages::~ScriptedMessages()
{
    SetMessageSink(m_previous);
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const RecordedMessage &m : m_messages)
        out.append(m.text);
    return out;
}

MsgAnswer ScriptedMessages::show(MsgKind kind, MsgButtons buttons, const QString &text)
{
    m_messages.push_back({kind, buttons, text});
    if (!m_answers.empty()) {
        // Queued answers are not checked against the buttons: a queued Ok is returned even for a
        // Yes/No question.
        const MsgAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    if (buttons == MsgButtons::YesNoDefaultNo)
        return MsgAnswer::No;
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}
