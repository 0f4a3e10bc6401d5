#pragma once

#include <QDialog>

class QPlainTextEdit;

// The log window "原価台帳更新ログ": the text of the last cost-ledger update's log.
class TfmLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
};
