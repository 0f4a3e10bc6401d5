/*
 * Shows the program's messages as modal boxes and turns the button pressed into an answer. show()
 * creates a box over the active window, SetUpMessageBox gives it icon, caption, buttons and text,
 * and MessageBoxLines breaks the text to the width messageLineWidth allows. The sink puts itself
 * in place when constructed and restores the sink it replaced when destroyed, so nested sinks must
 * go in reverse order of creation.
 */
#include "app/ui/MessageBoxSink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

// The timer starts at the first call, which therefore returns about 0; only the difference between
// two readings means something.
qint64 MessageBoxClockMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

MessageBoxSink::MessageBoxSink() : m_previous(SetMessageSink(this)) {}

MessageBoxSink::~MessageBoxSink()
{
    SetMessageSink(m_previous);
}

namespace {

bool breaksAfter(QChar c)
{
    static const QString marks = QStringLiteral("、。，．？！）」 　,.?!)");
    return marks.contains(c);
}

// The widest a line of a message may be before the box would wrap it itself: the box grows to
// half the screen (at most 500 px), less its icon and margins.
int messageLineWidth(const QMessageBox &box)
{
    // A 1920 px wide screen gives min(960, 500) - 120 = 380, an 800 px one 400 - 120 = 280.
    // Without any screen 1024 is assumed, which gives 380.
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    return std::min(screenWidth / 2, 500) - 120;
}

} // namespace

// Cuts each line at the last mark that fits, then goes on with the remainder. With a width of 100
// and characters 20 wide, "ab, cdefg" (180) fits up to "ab, c"; the last mark there is the space,
// so "ab," goes out trimmed and "cdefg", exactly 100, stays whole. Line breaks already in the text
// are kept, empty lines included.
QString MessageBoxLines(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        QString rest = line;
        while (metrics.horizontalAdvance(rest) > width) {
            int cut = -1;
            for (int i = 0; i < rest.size() - 1; ++i) {
                if (metrics.horizontalAdvance(rest.left(i + 1)) > width)
                    break;
                if (breaksAfter(rest.at(i)))
                    cut = i + 1;
            }
            // No mark fits: the remainder is left too wide, and leaving the loop here is what ends
            // it, since nothing would get shorter.
            if (cut <= 0)
                break;
            out << rest.left(cut).trimmed();
            rest = rest.mid(cut);
        }
        out << rest;
    }
    return out.join(u'\n');
}

std::pair<QPushButton *, QPushButton *> SetUpMessageBox(QMessageBox &box, MsgKind kind, MsgButtons buttons,
                                                        const QString &text)
{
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
    // CR LF becomes LF first, because MessageBoxLines splits at LF alone and would leave the CR at
    // the end of each line. The widths are measured in the box's own font.
    box.setText(MessageBoxLines(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), box.fontMetrics(),
                                messageLineWidth(box)));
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
    // Enter presses the default button, so YesNoDefaultNo differs from YesNo only here. Escape
    // takes the second button in both, the refusing one.
    box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? second : first);
    return {first, second};
}

MsgAnswer MessageBoxSink::show(MsgKind kind, MsgButtons buttons, const QString &text)
{
    QMessageBox box(QApplication::activeWindow());
    QPushButton *first = SetUpMessageBox(box, kind, buttons, text).first;
    if (buttons == MsgButtons::Ok)
        box.setProperty(InformsOnly, true);
    // Both properties must be set before exec(), which returns only once the box is closed;
    // whoever looks at the open box reads them meanwhile.
    box.setProperty(ShownAtMs, MessageBoxClockMs());
    box.exec();
    // Anything but the first button counts as No or Cancel, so a box closed without a choice never
    // agrees to the question.
    const bool firstChosen = box.clickedButton() == first;
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo: return firstChosen ? MsgAnswer::Yes : MsgAnswer::No;
    case MsgButtons::OkCancel: return firstChosen ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
    return MsgAnswer::Cancel;
}
