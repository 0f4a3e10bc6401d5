#pragma once

#include "data/DataModule.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;

// The wait shown while a connection attempt waits for the database server: "…に接続しています" and
// キャンセル. It appears when the server has not answered at once, and keeps the program's windows
// repainted meanwhile; while it is shown, input goes to it alone.
class ServerWaitDialog : public QDialog, public ServerWait {
    Q_OBJECT
public:
    explicit ServerWaitDialog(QWidget *parent = nullptr);

    QLabel *MessageLabel = nullptr;
    QPushButton *CancelButton = nullptr;

    void begin(const QString &where) override;
    bool keepWaiting() override;
    void end() override;

protected:
    void reject() override; // Esc and the window's close button give up as キャンセル does

private:
    QElapsedTimer m_started;
    bool m_cancelled = false;
};
