#include "app/ui/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

MessageBoxSink::MessageBoxSink() : m_previous(SetMessageSink(this)) {}

MessageBoxSink::~MessageBoxSink()
{
    SetMessageSink(m_previous);
}

MsgAnswer MessageBoxSink::show(MsgKind kind, MsgButtons buttons, const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    switch (kind) {
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("警告"));
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("情報"));
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("エラー"));
        break;
    case MsgKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("確認"));
        break;
    }
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    switch (buttons) {
    case MsgButtons::Ok:
        first = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(first);
        break;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
        first = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        second = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setEscapeButton(second);
        break;
    case MsgButtons::OkCancel:
        first = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        second = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setEscapeButton(second);
        break;
    }
    box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? second : first);
    box.exec();
    const bool firstChosen = box.clickedButton() == first;
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo: return firstChosen ? MsgAnswer::Yes : MsgAnswer::No;
    case MsgButtons::OkCancel: return firstChosen ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}
