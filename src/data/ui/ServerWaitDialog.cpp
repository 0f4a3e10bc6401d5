#include "data/ui/ServerWaitDialog.h"

#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A server that answers within this time is reached without the wait being shown.
constexpr qint64 ShowAfterMs = 300;
} // namespace

ServerWaitDialog::ServerWaitDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerWaitDialog"));
    setWindowTitle(QStringLiteral("接続中"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowModality(Qt::ApplicationModal);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addWidget(MessageLabel);
    layout->addLayout(row);
    connect(CancelButton, &QPushButton::clicked, this, &ServerWaitDialog::reject);
}

void ServerWaitDialog::begin(const QString &where)
{
    m_cancelled = false;
    MessageLabel->setText(QStringLiteral("データベースサーバ（%1）に接続しています…").arg(where));
    m_started.start();
}

bool ServerWaitDialog::keepWaiting()
{
    if (!isVisible() && !m_cancelled && m_started.elapsed() >= ShowAfterMs) {
        adjustSize();
        show();
    }
    // Before the wait is shown the windows only repaint; once it is, it takes the input. A request
    // to end the program meanwhile gives up the wait as キャンセル does.
    const WorkInProgress wait(this, [this] { reject(); });
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return !m_cancelled;
}

void ServerWaitDialog::end()
{
    hide();
}

void ServerWaitDialog::reject()
{
    m_cancelled = true;
    hide();
}
