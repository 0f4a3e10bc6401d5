/*
 * Builds the past-weather dialog and runs a fetch from it. Button1Click leads to
 * FetchCheckedBlocks, which turns the ticked boxes into months and hands them to StorePastWeather;
 * that reads the place codes, fetches the blocks and stores their days together. The result comes
 * back as a bool, with the reason left in m_failure for FetchCheckedBlocks to show. The fetch lets
 * window events in while it works, so m_running marks the whole run: while it is set, the inputs
 * are disabled and neither a second run nor closing the dialog is accepted.
 */
#include "analysis/ui/PastWeatherDialog.h"

#include "analysis/PastWeather.h"
#include "analysis/WeatherService.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/FoundInfo.h"
#include "widgets/ui/HeaderPanel.h"
#include "widgets/ui/Services.h"
#include "common/WorkInProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QString seconds(qint64 ms)
{
    return FloatToStrSafe(double(ms) / 1000.0);
}

} // namespace

TfmTenki::TfmTenki(Services &services, QDate today, QWidget *parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmTenki"));
    setWindowTitle(QStringLiteral("過去天気情報取得"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(6);
    MsgLabel = new HeaderPanel(QString(), this);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    prefLabel = new QLabel(this);
    prefLabel->setObjectName(QStringLiteral("prefLabel"));
    cityLabel = new QLabel(this);
    cityLabel->setObjectName(QStringLiteral("cityLabel"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    auto *yearLabel = new QLabel(QStringLiteral("取得年"), this);
    yearLabel->setBuddy(ComboBox1);
    auto *monthLabel = new QLabel(QStringLiteral("取得月"), this);
    for (int i = 0; i < PastBlockCount; ++i) {
        CheckBox[i] = new QCheckBox(PastBlockCaption(i), this);
        CheckBox[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // clicked is not raised by setChecked, nor activated by setCurrentIndex, so code that
        // ticks a box or picks a year does not clear the last outcome.
        connect(CheckBox[i], &QCheckBox::clicked, this, &TfmTenki::ComboBox1Select);
    }
    Button1 = button(this, "Button1", QStringLiteral("取得"));
    Button1->setDefault(true); // Enter fetches
    Button4 = button(this, "Button4", QStringLiteral("ヘルプ"));
    Button2 = button(this, "Button2", QStringLiteral("閉じる"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {220, 90, 80};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        StatusBar1->addWidget(m_panels[i], i == 0 ? 1 : 0);
    }

    auto *place = new QVBoxLayout;
    place->setContentsMargins(12, 4, 12, 4);
    place->addWidget(prefLabel);
    place->addWidget(cityLabel);
    auto *choices = new QGridLayout;
    choices->setContentsMargins(12, 4, 12, 4);
    choices->setHorizontalSpacing(12);
    choices->addWidget(yearLabel, 0, 0);
    choices->addWidget(ComboBox1, 0, 1);
    choices->addWidget(monthLabel, 1, 0, Qt::AlignTop);
    // Three boxes to a row, starting beside the month label: box index 4 lands in grid row 2,
    // column 2.
    for (int i = 0; i < PastBlockCount; ++i)
        choices->addWidget(CheckBox[i], 1 + i / 3, 1 + i % 3);
    choices->setColumnStretch(4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 4, 12, 4);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button4);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(Gauge1);
    layout->addWidget(MsgLabel);
    layout->addLayout(place);
    layout->addLayout(choices);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(ComboBox1, &QComboBox::activated, this, &TfmTenki::ComboBox1Select);
    connect(Button1, &QPushButton::clicked, this, &TfmTenki::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TfmTenki::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TfmTenki::reject);
    Button4->setVisible(bool(m_services.openHelp));

    // FormCreate
    MsgLabel->setCaption(QStringLiteral("天気情報サイトから過去の天気情報を取得します。"));
    Gauge1->setValue(0);
    // With today in 2024 the list runs from 2019 to 2024, and the last entry, the current year, is
    // chosen.
    for (int year = today.year() - 5; year <= today.year(); ++year)
        ComboBox1->addItem(QString::number(year));
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    ShowWeatherPlace();
    resize(sizeHint().expandedTo(QSize(440, 0)));
}

// A failed read is reported and the labels are then built from a default row, so the captions
// still appear.
void TfmTenki::ShowWeatherPlace()
{
    FoundInfoRow company;
    if (Db *db = m_services.dm.db()) {
        try {
            company = ReadFoundInfo(*db);
        } catch (const std::exception &e) {
            m_services.dm.reportError(e);
        }
    }
    prefLabel->setText(QStringLiteral("都道府県コード：") + company.prefcode);
    cityLabel->setText(QStringLiteral("都市コード　　：") + company.citycode);
}

void TfmTenki::ComboBox1Select()
{
    // The counts and times in the other two panels stay until a later run stores its days.
    m_panels[0]->clear();
}

void TfmTenki::Button1Click()
{
    if (m_running)
        return;
    LetEventsRun();
    FetchCheckedBlocks();
}

void TfmTenki::Button4Click()
{
    if (m_services.openHelp)
        m_services.openHelp(36);
}

// Each ticked box adds the first month of its pair, so the third box, May and June, adds 5. The
// list is never empty when it goes from here to StorePastWeather, which takes its first element.
void TfmTenki::FetchCheckedBlocks()
{
    QList<int> months;
    for (int i = 0; i < PastBlockCount; ++i)
        if (CheckBox[i]->isChecked())
            months << PastBlockFirstMonth(i);
    if (months.isEmpty()) {
        m_panels[0]->setText(QStringLiteral("取得月の選択がありません！"));
        return;
    }
    if (StorePastWeather(months)) {
        m_panels[0]->setText(QStringLiteral("データ取得に成功しました。"));
        return;
    }
    m_panels[0]->setText(QStringLiteral("データ取得に失敗しました。"));
    // m_failure is empty when there was no database or the place codes could not be read; the
    // status panel alone then gives the outcome here.
    if (!m_failure.isEmpty())
        ShowWarning(QStringLiteral("データ取得に失敗しました。\n") + m_failure);
}

bool TfmTenki::StorePastWeather(const QList<int> &months)
{
    m_failure.clear();
    // The method is public, so it refuses a second run itself and does not rely on the check in
    // Button1Click.
    if (m_running)
        return false;
    Db *db = m_services.dm.db();
    if (!db)
        return false;
    QString prefCode;
    QString pointCode;
    try {
        const FoundInfoRow company = ReadFoundInfo(*db);
        prefCode = GetCommaField(0, company.prefcode);
        pointCode = GetCommaField(0, company.citycode);
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
        return false;
    }
    if (prefCode == u"0" || pointCode == u"0") {
        m_failure = QStringLiteral("基本情報で天気情報の都道府県と都市が選ばれていません。");
        return false;
    }
    const int year = ComboBox1->currentText().toInt();
    const WeatherServiceSettings settings = ReadWeatherServiceSettings(m_services.settings);
    try {
        // The URL is thrown away: building it once here turns settings or codes it cannot be built
        // from into a message before the gauge starts and the fetch begins. months must not be
        // empty.
        PastWeatherUrl(settings, prefCode, pointCode, year, months.first());
    } catch (const std::exception &e) {
        m_failure = QString::fromStdString(e.what());
        return false;
    }

    QElapsedTimer start;
    start.start();
    setRunning(true);
    // Its destructor undoes setRunning(true) on every way out, an exception included, so the
    // dialog cannot stay locked.
    struct EndOfRun {
        TfmTenki *dialog;
        ~EndOfRun()
        {
            dialog->Gauge1->setValue(0);
            dialog->setRunning(false);
        }
    } endOfRun{this};
    WaitCursor wait;
    Gauge1->setRange(0, int(months.size()));
    Gauge1->setValue(0);
    // done moves the gauge over a range of one step per block, so three blocks end at 3.
    // LetEventsRun keeps the window alive here, and is the reason a click can arrive in the middle
    // of a run.
    const QList<PastWeatherBlock> blocks = FetchPastWeather(settings, prefCode, pointCode, year, months, [this](int done) {
        Gauge1->setValue(done);
        LetEventsRun();
    });
    QList<WeatherDay> days;
    QStringList errors;
    // Days that were fetched are kept and stored even when another block failed; the failure only
    // adds its text to errors.
    for (const PastWeatherBlock &block : blocks) {
        days += block.days;
        if (!block.error.isEmpty())
            errors << block.error;
    }

    QElapsedTimer store;
    store.start();
    bool stored = false;
    try {
        const PastWeatherStore result = StorePastWeatherDays(*db, days);
        // 1000 rows before and 1059 after show as 59/1059.
        m_panels[1]->setText(QStringLiteral("%1/%2").arg(result.rowsAfter - result.rowsBefore).arg(result.rowsAfter));
        m_panels[2]->setText(QStringLiteral("%1(%2)").arg(seconds(start.elapsed()), seconds(store.elapsed())));
        stored = true;
    } catch (const std::exception &e) {
        m_services.dm.reportError(e);
        errors << QStringLiteral("取得したデータを保存できませんでした。");
    }
    m_failure = errors.join(u'\n');
    // False with one failed block, even when the other days are already in the database.
    return stored && errors.isEmpty();
}

// The close button, Esc and the window's close box all arrive here, so ignoring the call keeps the
// dialog open until the run has ended.
void TfmTenki::reject()
{
    if (!m_running)
        QDialog::reject();
}

void TfmTenki::setRunning(bool running)
{
    m_running = running;
    for (QWidget *w : std::initializer_list<QWidget *>{Button1, Button2, ComboBox1})
        w->setEnabled(!running);
    for (QCheckBox *box : CheckBox)
        box->setEnabled(!running);
}
