#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// The one routine through which every confirmation, warning and error reaches the user. The
// program installs a sink that shows a message box; tests install ScriptedMessages, which answers
// from a script and records every message.
enum class MsgKind { Warning, Information, Error, Question };
// YesNoDefaultNo: Yes and No with No as the default button (a question whose Yes is dangerous).
enum class MsgButtons { Ok, YesNo, OkCancel, YesNoDefaultNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

MsgAnswer ShowMessage(MsgKind kind, MsgButtons buttons, const QString &text);

inline void ShowWarning(const QString &text) { ShowMessage(MsgKind::Warning, MsgButtons::Ok, text); }
inline void ShowInformation(const QString &text) { ShowMessage(MsgKind::Information, MsgButtons::Ok, text); }
inline void ShowError(const QString &text) { ShowMessage(MsgKind::Error, MsgButtons::Ok, text); }

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) = 0;
};

// Installs a sink and gives back the one it replaced. Without a sink, messages go to the standard
// error stream and are answered with Ok, or with No and Cancel for questions.
MessageSink *SetMessageSink(MessageSink *sink);

struct RecordedMessage {
    MsgKind kind;
    MsgButtons buttons;
    QString text;
};

// Answers messages from a queue (when the queue is empty: Ok, Yes for Yes/No, No where No is the
// default button) and records them.
// Installs itself for its lifetime.
class ScriptedMessages : public MessageSink {
public:
    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    void answer(MsgAnswer a) { m_answers.push_back(a); }
    const std::vector<RecordedMessage> &messages() const { return m_messages; }
    QStringList texts() const;
    QString last() const { return m_messages.empty() ? QString() : m_messages.back().text; }
    void clear() { m_messages.clear(); m_answers.clear(); }

    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override;

private:
    MessageSink *m_previous = nullptr;
    std::deque<MsgAnswer> m_answers;
    std::vector<RecordedMessage> m_messages;
};
