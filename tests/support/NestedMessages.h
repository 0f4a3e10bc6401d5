#pragma once

#include "common/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Answers messages as ScriptedMessages does (Ok; Yes or No from a queue, else Yes, or No where it is
// the default) and
// records them, but as a message box would be: while it is "shown", another window is active (the
// focus leaves the window it was in) and a nested event loop runs what is pending, timers and
// deferred deletions included. A caller that opens a message while Qt is in the middle of an
// editor's commit or close fails here as it would in the program.
class NestedMessages : public MessageSink {
public:
    NestedMessages() : m_previous(SetMessageSink(this)) {}
    ~NestedMessages() override { SetMessageSink(m_previous); }
    NestedMessages(const NestedMessages &) = delete;
    NestedMessages &operator=(const NestedMessages &) = delete;

    void answer(MsgAnswer a) { m_answers << a; }
    QStringList texts() const { return m_texts; }
    QString last() const { return m_texts.isEmpty() ? QString() : m_texts.last(); }
    void clear()
    {
        m_texts.clear();
        m_answers.clear();
    }

    MsgAnswer show(MsgKind, MsgButtons buttons, const QString &text) override
    {
        m_texts << text;
        QPointer<QWidget> was = QApplication::activeWindow();
        {
            QWidget box;
            box.setWindowTitle(QStringLiteral("message"));
            box.show();
            QApplication::setActiveWindow(&box);
            QEventLoop loop;
            int rounds = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (++rounds >= 3)
                    loop.quit();
            });
            tick.start(0);
            loop.exec();
        }
        if (was)
            QApplication::setActiveWindow(was);
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (buttons == MsgButtons::YesNoDefaultNo)
            return MsgAnswer::No;
        return buttons == MsgButtons::OkCancel ? MsgAnswer::Ok : MsgAnswer::Yes;
    }

private:
    MessageSink *m_previous;
    QStringList m_texts;
    QList<MsgAnswer> m_answers;
};
