#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

class HeaderPanel;
class QPushButton;
struct Services;

// "入出庫履歴": the stock journal's rebuild from the slips (stock/JournalRebuild.h), a modal
// maintenance dialog. "実行" asks its questions, backs the journal up, rebuilds it (or empties it
// while stock keeping is off) under the progress dialog, whose "中止" stops the sales phase, tells
// the outcome, and always closes with the OK result, so that the main window opens the database
// again; "キャンセル" closes it without doing anything.
class TfmFoodsHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfmFoodsHistory(Services &services, QWidget *parent = nullptr);

    void Button1Click();

    HeaderPanel *Dispanel1;
    QPushButton *Button1; // 実行
    QPushButton *Button2; // キャンセル

    std::function<QDate()> today;

private:
    void RunRebuild();
    Services &m_services;
};
