#pragma once

#include <QDate>
#include <QDialog>

class HeaderPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
struct Services;

// The past-weather dialog "過去天気情報取得": the store's weather place, a year, the two-month blocks
// to fetch, 取得, ヘルプ and 閉じる; a status bar with the outcome, the rows added of all rows and the
// seconds taken. The days of one run are stored in one transaction.
class TfmTenki : public QDialog {
    Q_OBJECT
public:
    // today gives the year list: this year and the five before it.
    TfmTenki(Services &services, QDate today = QDate::currentDate(), QWidget *parent = nullptr);

    QProgressBar *Gauge1 = nullptr;
    HeaderPanel *MsgLabel = nullptr;
    QLabel *prefLabel = nullptr;
    QLabel *cityLabel = nullptr;
    QComboBox *ComboBox1 = nullptr;   // 取得年
    QCheckBox *CheckBox[6] = {};      // the blocks " 1月・ 2月" .. "11月・12月"
    QPushButton *Button1 = nullptr;   // 取得
    QPushButton *Button4 = nullptr;   // ヘルプ
    QPushButton *Button2 = nullptr;   // 閉じる
    QStatusBar *StatusBar1 = nullptr;
    QLabel *statusPanel(int index) const { return m_panels[index]; }

    void ShowWeatherPlace();
    // The year or a block changed: the last outcome goes.
    void ComboBox1Select();
    void Button1Click();
    void Button4Click();
    void FetchCheckedBlocks();
    // Fetches the blocks of these first months and stores their days; false when the place is not
    // chosen, a block failed or the store failed (failureText() says why).
    bool StorePastWeather(const QList<int> &months);
    const QString &failureText() const { return m_failure; }
    bool running() const { return m_running; }

protected:
    void reject() override; // not while a run waits for a page

private:
    void setRunning(bool running);

    Services &m_services;
    QLabel *m_panels[3] = {};
    QString m_failure;
    bool m_running = false;
};
