// Date boxes take only dates that exist: an impossible date typed or pasted is refused whole with a
// word, the box shows again the date it held, and nothing reads another date in its place.
#include "common/Messages.h"
#include "widgets/ui/DateEdits.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class tst_DateEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reasonOfAText_data();
    void reasonOfAText();
    void typedDate_data();
    void typedDate();
    void pastedDate();
    void monthBoxTakesTypedDigits();
};

void tst_DateEdits::reasonOfAText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    const QString ymd = QStringLiteral("yyyy/MM/dd");
    const auto noDay = [](const char *d) {
        return QStringLiteral("%1 という日付はありません。正しい日付を入力してください。").arg(QLatin1String(d));
    };
    QTest::newRow("30 February") << ymd << "2026/02/30" << noDay("2026/02/30");
    QTest::newRow("29 February of a common year") << ymd << "2023/02/29" << noDay("2023/02/29");
    QTest::newRow("29 February of a leap year") << ymd << "2024/02/29" << "";
    const QString noMonth = QStringLiteral("という年月はありません。正しい日付を入力してください。");
    QTest::newRow("month 13") << ymd << "2026/13/01" << "2026/13 " + noMonth;
    QTest::newRow("31 April") << ymd << "2026/04/31" << noDay("2026/04/31");
    QTest::newRow("31 March") << ymd << "2026/03/31" << "";
    QTest::newRow("month 00") << ymd << "2026/00/10" << "2026/00 " + noMonth;
    QTest::newRow("a day of three digits") << ymd << "2026/02/030" << noDay("2026/02/30");
    QTest::newRow("day 00") << ymd << "2026/02/00" << noDay("2026/02/00");
    QTest::newRow("day 32") << ymd << "2026/01/32" << noDay("2026/01/32");
    // Still being typed: a month or a day begun with "0", a part emptied, a year of three digits.
    QTest::newRow("month begun") << ymd << "2026/0/14" << "";
    QTest::newRow("day begun") << ymd << "2026/02/3" << "";
    QTest::newRow("part emptied") << ymd << "2026//14" << "";
    QTest::newRow("year begun, 29 February") << ymd << "202/02/29" << "";
    QTest::newRow("year begun, 30 February") << ymd << "202/02/30" << noDay("202/02/30");
    QTest::newRow("with the weekday") << "yyyy/MM/dd (ddd)" << "2026/02/30 (月)" << noDay("2026/02/30");
    QTest::newRow("long form") << "yyyy年M月d日" << "2026年4月31日" << noDay("2026/04/31");
    QTest::newRow("month box") << "yyyy年MM月" << "2026年13月"
                               << "2026年13月 という年月はありません。正しい年月を入力してください。";
    QTest::newRow("month box, a month") << "yyyy年MM月" << "2026年02月" << "";
}

void tst_DateEdits::reasonOfAText()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QCOMPARE(DateBox::ImpossibleDateReason(format, text), reason);
}

namespace {

struct BoxWindow {
    QWidget window;
    DateBox *box;
    QLineEdit *next;

    explicit BoxWindow(const QString &format, const QDate &date, bool finishedOnly)
    {
        auto *layout = new QVBoxLayout(&window);
        box = new DateBox(date, &window);
        box->setDisplayFormat(format);
        if (finishedOnly)
            ReportFinishedDatesOnly(box);
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus(Qt::TabFocusReason);
        box->setSelectedSection(QDateTimeEdit::YearSection);
    }
};

} // namespace

void tst_DateEdits::typedDate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("finishedOnly");
    QTest::addColumn<QDate>("taken"); // invalid: refused
    // With the weekday after the day, the box finishes a day "3" of February at once and would
    // follow the "0" into the weekday.
    for (const char *format : {"yyyy/MM/dd", "yyyy/MM/dd (ddd)"}) {
        for (const bool finishedOnly : {true, false}) {
            const char *how = finishedOnly ? "finished dates" : "every date";
            const QString f = QString::fromLatin1(format);
            for (const char *typed : {"20260230", "20230229", "20261301", "20260431", "2026/02/30", "20260931"})
                QTest::addRow("%s: %s refused (%s)", format, typed, how) << f << QString::fromLatin1(typed) << finishedOnly << QDate();
            QTest::addRow("%s: 20240229 taken (%s)", format, how) << f << QStringLiteral("20240229") << finishedOnly
                                                                 << QDate(2024, 2, 29);
            QTest::addRow("%s: 20260205 taken (%s)", format, how) << f << QStringLiteral("20260205") << finishedOnly
                                                                 << QDate(2026, 2, 5);
            QTest::addRow("%s: 2026/2/5 taken (%s)", format, how) << f << QStringLiteral("2026/2/5") << finishedOnly
                                                                 << QDate(2026, 2, 5);
        }
    }
}

// Typed digit by digit and finished with Enter: an impossible date leaves the box on the date it
// held, reports no date and says why once; a date that exists is taken as typed.
void tst_DateEdits::typedDate()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(bool, finishedOnly);
    QFETCH(QDate, taken);
    ScriptedMessages messages;
    const QDate held(2026, 12, 14);
    BoxWindow w(format, held, finishedOnly);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, typed);
    QTest::keyClick(w.box, Qt::Key_Return);
    w.next->setFocus();
    QCoreApplication::processEvents();
    if (taken.isValid()) {
        QCOMPARE(w.box->date(), taken);
        QCOMPARE(messages.texts(), QStringList());
        return;
    }
    QCOMPARE(w.box->date(), held);
    QCOMPARE(w.box->text(), w.box->locale().toString(held, format));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.last().endsWith(QStringLiteral("はありません。正しい日付を入力してください。")),
             qPrintable(messages.last()));
    // Reported after the refusal: the date held only (Enter reports it again); a box reporting every
    // date has reported the digits on their way, and then the date held again.
    if (finishedOnly) {
        for (const QList<QVariant> &reported : changed)
            QCOMPARE(reported.at(0).toDate(), held);
    } else {
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toDate(), held);
    }
}

// A whole text pasted (or put by an input method) is judged the same way.
void tst_DateEdits::pastedDate()
{
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy/MM/dd (ddd)"), QDate(2026, 3, 31), true);
    QLineEdit *line = w.box->findChild<QLineEdit *>();
    QVERIFY(line);
    line->selectAll();
    line->insert(QStringLiteral("2026/04/31 (金)"));
    QCoreApplication::processEvents();
    w.box->interpretText();
    QCOMPARE(w.box->date(), QDate(2026, 3, 31));
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("2026/04/31 という日付はありません。正しい日付を入力してください。")});
}

// A box of a year and a month takes typed digits as the other date boxes do.
void tst_DateEdits::monthBoxTakesTypedDigits()
{
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy年MM月"), QDate(2026, 12, 14), false);
    QTest::keyClicks(w.box, QStringLiteral("202602"));
    QTest::keyClick(w.box, Qt::Key_Return);
    QCOMPARE(w.box->date().year(), 2026);
    QCOMPARE(w.box->date().month(), 2);
    QCOMPARE(messages.texts(), QStringList());
}

QTEST_MAIN(tst_DateEdits)
#include "tst_dateedits.moc"
