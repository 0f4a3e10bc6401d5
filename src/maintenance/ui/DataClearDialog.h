#pragma once

#include "maintenance/DataClear.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QStatusBar;
class StringGrid;
class Tdm;
class TfmProgBarDlg;

// "データ整理": the survey of the slips up to the end of a chosen month and the clear that folds
// them into opening balances and carry-forward stock. The clear is enabled only by a settled survey
// of the month shown, and disabled again by every change of the month.
class TfmDataClear : public QDialog {
    Q_OBJECT
public:
    TfmDataClear(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr, const QDate &today = QDate::currentDate());

    QDateEdit *DelDateTimePicker = nullptr;
    QLabel *Label17 = nullptr;
    StringGrid *Grid = nullptr;        // the nine kinds: label, 入力期間, 入力枚数, 未完了伝票, ロック枚数
    QPushButton *Button1 = nullptr;    // 伝票チェック
    QPushButton *Button2 = nullptr;    // 伝票削除   実行
    QPushButton *Button4 = nullptr;    // 閉じる
    QPushButton *Btn_Help = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    std::function<void(int context)> openHelp;

    QDate clearUpTo() const { return m_clearUpTo; }
    bool allSettled() const { return m_allSettled; }

    void DelDateTimePickerChange();
    void Button1Click();
    void Button2Click();
    // Runs the survey and fills the grid; true when nothing is unsettled. Errors are shown.
    bool SurveySlips();

    static constexpr int HelpContext = 28;

private:
    Tdm &m_dm;
    TfmProgBarDlg *m_progress;
    QDate m_today;
    QDate m_clearUpTo;
    bool m_allSettled = false;
};
