/*
 * Builds a resizable dialog around one read-only, unwrapped text box, which whoever opens it fills
 * through the public member Memo1.
 */
#include "costing/ui/LogForm.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

TfmLogForm::TfmLogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmLogForm"));
    setWindowTitle(QStringLiteral("原価台帳更新ログ"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    resize(867, 448);
    // Needs the resize above, since rect() gives the size to centre. In a free area of 1920 by
    // 1040 at the origin, 959,519 minus 433,223 puts the corner at 526,296.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
