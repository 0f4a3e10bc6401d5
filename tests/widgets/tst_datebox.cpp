// Date boxes take a date when it is finished, and only a date that exists: whatever the order its
// parts are typed in, a half-typed date is neither refused nor reported; an impossible date is
// refused whole with a word and the box shows again the date it holds; nothing reads another date
// in its place.
#include "KeepPicture.h"

#include "common/Messages.h"
#include "widgets/ui/DateBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

class tst_DateBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyDateEveryWay();
    void typedDate_data();
    void typedDate();
    void partsInAnyOrder_data();
    void partsInAnyOrder();
    void dateSetWhileTyping_data();
    void dateSetWhileTyping();
    void anotherWindowWhileTyping();
    void stepFinishesTheTyping();
    void pastedDate_data();
    void pastedDate();
    void monthBox_data();
    void monthBox();
    void finishTypedDatesBeforeASave();
    void otherWorkWhileTyping_data();
    void otherWorkWhileTyping();
    void typedOutsideTheRange_data();
    void typedOutsideTheRange();
    void digitsTypedInTheCalendar_data();
    void digitsTypedInTheCalendar();
    void calendarInJapanese();
};

namespace {

struct BoxWindow {
    QWidget window;
    DateBox *box;
    QLineEdit *next;

    explicit BoxWindow(const QString &format, const QDate &date)
    {
        auto *layout = new QVBoxLayout(&window);
        box = new DateBox(date, &window);
        box->setDisplayFormat(format);
        box->setCalendarPopup(true);
        next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus(Qt::TabFocusReason);
        box->setSelectedSection(QDateTimeEdit::YearSection);
    }
};

// A date as a clerk types it: the year, month and day digits (possibly of no date).
struct Typed {
    QString y, m, d;
    QString digits() const { return y + m + d; }
};

Typed typedOf(const QDate &d)
{
    return {QString::number(d.year()).rightJustified(4, u'0'), QString::number(d.month()).rightJustified(2, u'0'),
            QString::number(d.day()).rightJustified(2, u'0')};
}

// The ways a whole date is put into a box whose year is selected.
using Way = std::function<void(DateBox *, const Typed &)>;

const std::vector<std::pair<const char *, Way>> &ways()
{
    static const std::vector<std::pair<const char *, Way>> all{
        {"8 digits", [](DateBox *b, const Typed &t) { QTest::keyClicks(b, t.digits()); }},
        {"with separators",
         [](DateBox *b, const Typed &t) {
             // The month and the day as short as they go: 2026/4/5.
             QTest::keyClicks(b, t.y + u'/' + QString::number(t.m.toInt()) + u'/' + QString::number(t.d.toInt()));
         }},
        {"parts with Tab",
         [](DateBox *b, const Typed &t) {
             QTest::keyClicks(b, t.y);
             QTest::keyClick(b, Qt::Key_Tab);
             QTest::keyClicks(b, t.m);
             QTest::keyClick(b, Qt::Key_Tab);
             QTest::keyClicks(b, t.d);
         }},
        {"parts backwards with Shift+Tab",
         [](DateBox *b, const Typed &t) {
             QTest::keyClick(b, Qt::Key_Tab);
             QTest::keyClick(b, Qt::Key_Tab);
             QTest::keyClicks(b, t.d);
             QTest::keyClick(b, Qt::Key_Backtab);
             QTest::keyClicks(b, t.m);
             QTest::keyClick(b, Qt::Key_Backtab);
             QTest::keyClicks(b, t.y);
         }},
        {"pasted",
         [](DateBox *b, const Typed &t) {
             QApplication::clipboard()->setText(t.digits());
             QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
         }},
    };
    return all;
}

} // namespace

// Over every start (each month's end of 2024-2026, 29 February 2024, a first of the month, the
// box's default) every day of 2024 and 2026 is taken exactly, in every way it can be put in, and
// reported once; every impossible date is refused with its reason, the box back at its start and
// nothing reported. While the typing goes on, nothing is reported.
void tst_DateBox::everyDateEveryWay()
{
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy/MM/dd"), QDate(2026, 1, 31));
    QList<QDate> starts;
    for (int y = 2024; y <= 2026; ++y)
        for (int m = 1; m <= 12; ++m)
            starts << QDate(y, m, 1).addMonths(1).addDays(-1);
    starts << QDate(2024, 2, 29) << QDate(2026, 3, 1) << DateBox().date();
    std::vector<Typed> targets;
    for (const int y : {2024, 2026})
        for (QDate d(y, 1, 1); d.year() == y; d = d.addDays(1))
            targets.push_back(typedOf(d));
    const std::vector<Typed> impossible{
        {"2026", "02", "30"}, {"2023", "02", "29"}, {"2026", "13", "01"}, {"2026", "04", "31"}, {"2026", "02", "29"},
        {"2024", "02", "30"}, {"2026", "06", "31"}, {"2026", "00", "10"}, {"2026", "01", "32"}, {"2026", "11", "00"},
        {"0000", "00", "00"}, {"2025", "09", "31"}};
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    int failures = 0;
    const auto check = [&failures](bool ok, const QString &what) {
        if (!ok && ++failures <= 20)
            qWarning("%s", qPrintable(what));
    };
    for (const QDate &start : starts) {
        for (const auto &[wayName, way] : ways()) {
            const auto run = [&](const Typed &t, bool exists) {
                w.box->setDate(start);
                QTest::keyClick(w.box, Qt::Key_Home);
                changed.clear();
                messages.clear();
                way(w.box, t);
                const QString row = QStringLiteral("start %1, %2 %3: ").arg(start.toString(Qt::ISODate), QLatin1String(wayName), t.digits());
                check(changed.isEmpty(), row + QStringLiteral("reported while typed"));
                QTest::keyClick(w.box, Qt::Key_Return);
                // A refusal's message comes once the key is done; a taken date shows none (one
                // that came all the same would be counted with the next refusal).
                if (!exists)
                    QCoreApplication::processEvents();
                const QDate target(t.y.toInt(), t.m.toInt(), t.d.toInt());
                if (exists) {
                    check(w.box->date() == target, row + QStringLiteral("shows %1").arg(w.box->date().toString(Qt::ISODate)));
                    check(changed.size() == (target == start ? 0 : 1), row + QStringLiteral("reported %1 times").arg(changed.size()));
                    check(messages.texts().isEmpty(), row + messages.texts().join(u' '));
                } else {
                    check(w.box->date() == start && w.box->text() == start.toString(QStringLiteral("yyyy/MM/dd")),
                          row + QStringLiteral("shows %1").arg(w.box->text()));
                    check(changed.isEmpty(), row + QStringLiteral("reported"));
                    check(messages.texts().size() == 1
                              && messages.last().startsWith(QStringLiteral("%1/%2").arg(t.y, t.m))
                              && messages.last().contains(QStringLiteral("はありません。")),
                          row + messages.texts().join(u' '));
                }
            };
            for (const Typed &t : targets)
                run(t, true);
            for (const Typed &t : impossible)
                run(t, false);
        }
    }
    QCoreApplication::processEvents();
    check(messages.texts().size() == 1, QStringLiteral("a message after the last refusal: ") + messages.texts().join(u' '));
    QCOMPARE(failures, 0);
}

void tst_DateBox::typedDate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("taken"); // invalid: refused
    for (const char *format : {"yyyy/MM/dd", "yyyy/MM/dd (ddd)", "yyyy年M月d日"}) {
        const QString f = QString::fromLatin1(format);
        for (const char *typed : {"20260230", "20230229", "20261301", "20260431", "2026/02/30", "20260931", "00000000"})
            QTest::addRow("%s: %s refused", format, typed) << f << QString::fromLatin1(typed) << QDate();
        QTest::addRow("%s: 20240229 taken", format) << f << QStringLiteral("20240229") << QDate(2024, 2, 29);
        QTest::addRow("%s: 20260205 taken", format) << f << QStringLiteral("20260205") << QDate(2026, 2, 5);
        QTest::addRow("%s: 2026/2/5 taken", format) << f << QStringLiteral("2026/2/5") << QDate(2026, 2, 5);
        QTest::addRow("%s: 2026-2-28 taken", format) << f << QStringLiteral("2026-2-28") << QDate(2026, 2, 28);
    }
}

// Typed digit by digit and finished with Enter: an impossible date leaves the box on the date it
// held, reports nothing and says why once; a date that exists is taken as typed, reported once.
void tst_DateBox::typedDate()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QDate, taken);
    ScriptedMessages messages;
    const QDate held(2026, 12, 14);
    BoxWindow w(format, held);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, typed);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(w.box->date(), held);
    QTest::keyClick(w.box, Qt::Key_Return);
    w.next->setFocus();
    QCoreApplication::processEvents();
    if (taken.isValid()) {
        QCOMPARE(w.box->date(), taken);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(messages.texts(), QStringList());
        return;
    }
    QCOMPARE(w.box->date(), held);
    QCOMPARE(w.box->text(), w.box->locale().toString(held, format));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.last().endsWith(QStringLiteral("はありません。正しい日付を入力してください。")),
             qPrintable(messages.last()));
    QVERIFY2(messages.last().startsWith(typed.left(4)), qPrintable(messages.last()));
}

void tst_DateBox::partsInAnyOrder_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("keys"); // digits; T: Tab, B: Shift+Tab, <: Backspace, R: Right, L: Left
    QTest::addColumn<QDate>("taken");  // invalid: refused
    const QDate jan31(2026, 1, 31);
    QTest::newRow("month 02, then the day 28 runs on") << jan31 << "T0228" << QDate(2026, 2, 28);
    QTest::newRow("month 02, Tab, day 28") << jan31 << "T02T28" << QDate(2026, 2, 28);
    QTest::newRow("the day 28, back to the month 02") << jan31 << "TT28B02" << QDate(2026, 2, 28);
    QTest::newRow("month 04 over the 31st, day 15") << jan31 << "T04T15" << QDate(2026, 4, 15);
    QTest::newRow("month 04 alone over the 31st") << jan31 << "T04" << QDate();
    QTest::newRow("20260415 over the 31st") << jan31 << "20260415" << QDate(2026, 4, 15);
    QTest::newRow("20260228 over the 31st") << jan31 << "20260228" << QDate(2026, 2, 28);
    QTest::newRow("20261130 over 12/31") << QDate(2026, 12, 31) << "20261130" << QDate(2026, 11, 30);
    QTest::newRow("year 2025 over 2024/02/29") << QDate(2024, 2, 29) << "2025T02T28" << QDate(2025, 2, 28);
    QTest::newRow("year 2025 alone over 2024/02/29") << QDate(2024, 2, 29) << "2025" << QDate();
    QTest::newRow("year 2028 alone over 2024/02/29") << QDate(2024, 2, 29) << "2028" << QDate(2028, 2, 29);
    QTest::newRow("day 30 of February") << QDate(2026, 2, 10) << "TT30" << QDate();
    QTest::newRow("day 3 of February") << QDate(2026, 2, 10) << "TT3" << QDate(2026, 2, 3);
    QTest::newRow("a digit taken back") << QDate(2026, 2, 10) << "TT3<28" << QDate(2026, 2, 28);
    QTest::newRow("a day of three digits") << QDate(2026, 2, 10) << "TT030" << QDate();
    QTest::newRow("Right to the day, Left to the month") << jan31 << "RR30L04" << QDate(2026, 4, 30);
    QTest::newRow("a part emptied") << jan31 << "T<" << QDate();
}

// The parts of a date typed in any order, moving between them inside the box: judged only as a
// whole, when finished; nothing is reported before.
void tst_DateBox::partsInAnyOrder()
{
    QFETCH(QDate, start);
    QFETCH(QString, keys);
    QFETCH(QDate, taken);
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy/MM/dd"), start);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case 'T': QTest::keyClick(w.box, Qt::Key_Tab); break;
        case 'B': QTest::keyClick(w.box, Qt::Key_Backtab); break;
        case '<': QTest::keyClick(w.box, Qt::Key_Backspace); break;
        case 'R': QTest::keyClick(w.box, Qt::Key_Right); break;
        case 'L': QTest::keyClick(w.box, Qt::Key_Left); break;
        default: QTest::keyClicks(w.box, QString(c));
        }
        QCOMPARE(changed.size(), 0);
        QCOMPARE(w.box->date(), start);
        QVERIFY(w.box->hasFocus());
    }
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts(), QStringList());
    // Leaving the box finishes the date.
    QTest::keyClick(w.box, Qt::Key_Tab);
    if (!w.box->hasFocus()) {
        // Tab left from the last part; otherwise leave by a click elsewhere.
    } else {
        w.next->setFocus(Qt::MouseFocusReason);
    }
    QCoreApplication::processEvents();
    if (taken.isValid()) {
        QCOMPARE(w.box->date(), taken);
        QCOMPARE(changed.size(), taken == start ? 0 : 1);
        QCOMPARE(messages.texts(), QStringList());
    } else {
        QCOMPARE(w.box->date(), start);
        QCOMPARE(w.box->text(), start.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(messages.texts().size(), 1);
    }
}

void tst_DateBox::dateSetWhileTyping_data()
{
    QTest::addColumn<QString>("after"); // typed after the program set the date
    QTest::addColumn<QDate>("taken");   // invalid: refused
    QTest::newRow("nothing more") << "" << QDate(2025, 6, 30);
    QTest::newRow("an impossible date") << "20260230" << QDate();
    QTest::newRow("a date") << "20260415" << QDate(2026, 4, 15);
}

// The program sets the box while a date is being typed (another record shown, a date picked from
// the calendar): that date stands; what was typed before is gone, and a refusal after it goes back
// to that date, never to the one held when the typing began.
void tst_DateBox::dateSetWhileTyping()
{
    QFETCH(QString, after);
    QFETCH(QDate, taken);
    for (const bool calendar : {false, true}) {
        ScriptedMessages messages;
        BoxWindow w(QStringLiteral("yyyy/MM/dd"), QDate(2026, 12, 15));
        QTest::keyClicks(w.box, QStringLiteral("2024/0"));
        QSignalSpy changed(w.box, &QDateEdit::dateChanged);
        const QDate other(2025, 6, 30);
        if (calendar)
            Q_EMIT w.box->calendarWidget()->activated(other);
        else
            w.box->setDate(other);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(w.box->text(), QStringLiteral("2025/06/30"));
        QVERIFY(!w.box->isTyping());
        changed.clear();
        QTest::keyClick(w.box, Qt::Key_Home);
        QTest::keyClicks(w.box, after);
        QTest::keyClick(w.box, Qt::Key_Return);
        QCoreApplication::processEvents();
        const QDate expected = taken.isValid() ? taken : other;
        QCOMPARE(w.box->date(), expected);
        QCOMPARE(w.box->text(), expected.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(changed.size(), expected == other ? 0 : 1);
        QCOMPARE(messages.texts().size(), taken.isValid() || after.isEmpty() ? 0 : 1);
    }
}

// Another window comes to the front while a date is being typed: the typing goes on when the box
// is back, and a refusal returns the box to the date shown when the typing began.
void tst_DateBox::anotherWindowWhileTyping()
{
    ScriptedMessages messages;
    const QDate start(2026, 3, 31);
    BoxWindow w(QStringLiteral("yyyy/MM/dd (ddd)"), start);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, QStringLiteral("2026"));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    QVERIFY(w.box->isTyping());
    QApplication::setActiveWindow(&w.window);
    QCoreApplication::processEvents();
    QVERIFY(w.box->hasFocus());
    QTest::keyClicks(w.box, QStringLiteral("0230"));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(w.box->text(), QStringLiteral("2026/02/30 ()")); // no weekday for a date that is none
    QVERIFY(KeepPicture(&w.window, QStringLiteral("datebox-typed")));
    QTest::keyClick(w.box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(w.box->date(), start);
    QCOMPARE(w.box->text(), w.box->locale().toString(start, QStringLiteral("yyyy/MM/dd (ddd)")));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2026/02/30 という日付はありません。正しい日付を入力してください。")});
    // A text that is no date yet (the day still to be typed over 30) stays as typed across
    // another window, unjudged; the day typed after it makes a date.
    messages.clear();
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClicks(w.box, QStringLiteral("202602"));
    QVERIFY(w.box->isTyping());
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&w.window);
    QCoreApplication::processEvents();
    QVERIFY(w.box->isTyping());
    QCOMPARE(messages.texts(), QStringList());
    QTest::keyClicks(w.box, QStringLiteral("28"));
    QTest::keyClick(w.box, Qt::Key_Return);
    QCOMPARE(w.box->date(), QDate(2026, 2, 28));
    QCOMPARE(changed.size(), 1);
    changed.clear();
    // Typed again after the other window and finished there: taken.
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClicks(w.box, QStringLiteral("2026041"));
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&w.window);
    QTest::keyClicks(w.box, QStringLiteral("5"));
    w.next->setFocus(Qt::MouseFocusReason);
    QCOMPARE(w.box->date(), QDate(2026, 4, 15));
    QCOMPARE(changed.size(), 1);
}

// A step with the arrow keys finishes what was typed and steps from it, reported once; a step from
// an impossible date refuses it.
void tst_DateBox::stepFinishesTheTyping()
{
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy/MM/dd"), QDate(2026, 1, 31));
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, QStringLiteral("20260414"));
    QTest::keyClick(w.box, Qt::Key_Up);
    QCOMPARE(w.box->date(), QDate(2026, 4, 15));
    QCOMPARE(changed.size(), 1);
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClick(w.box, Qt::Key_Tab);
    QTest::keyClick(w.box, Qt::Key_Down);
    QCOMPARE(w.box->date(), QDate(2026, 3, 15));
    QCOMPARE(changed.size(), 2);
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClicks(w.box, QStringLiteral("20260230"));
    QTest::keyClick(w.box, Qt::Key_Up);
    QCoreApplication::processEvents();
    QCOMPARE(w.box->date(), QDate(2026, 3, 15));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2026/02/30 という日付はありません。正しい日付を入力してください。")});
}

void tst_DateBox::pastedDate_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QDate>("taken");
    QTest::addColumn<QString>("message");
    const auto noDay = [](const char *d) {
        return QStringLiteral("%1 という日付はありません。正しい日付を入力してください。").arg(QLatin1String(d));
    };
    QTest::newRow("20260230") << "20260230" << QDate() << noDay("2026/02/30");
    QTest::newRow("00000000") << "00000000" << QDate() << noDay("0000/00/00");
    QTest::newRow("2026/04/31") << "2026/04/31" << QDate() << noDay("2026/04/31");
    QTest::newRow("20260415") << "20260415" << QDate(2026, 4, 15) << "";
    QTest::newRow("full-width") << "２０２６／０４／１５" << QDate(2026, 4, 15) << "";
    QTest::newRow("no date") << "abc" << QDate() << "「abc」は日付として読めません。正しい日付を入力してください。";
}

// A text pasted with the keys or put by the menu or an input method is judged as a typed one.
void tst_DateBox::pastedDate()
{
    QFETCH(QString, pasted);
    QFETCH(QDate, taken);
    QFETCH(QString, message);
    const QDate start(2026, 3, 31);
    for (const bool byMenu : {false, true}) {
        ScriptedMessages messages;
        BoxWindow w(QStringLiteral("yyyy/MM/dd (ddd)"), start);
        QSignalSpy changed(w.box, &QDateEdit::dateChanged);
        if (byMenu) {
            QLineEdit *line = w.box->findChild<QLineEdit *>();
            line->selectAll();
            line->insert(pasted); // as the menu's paste or an input method puts it
            if (message.startsWith(u'「'))
                continue; // no text of a date: the line keeps the date, as nothing was put
        } else {
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(w.box, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(changed.size(), 0);
        QVERIFY(FinishTypedDates(&w.window) == taken.isValid() || message.startsWith(u'「'));
        QCoreApplication::processEvents();
        QCOMPARE(w.box->date(), taken.isValid() ? taken : start);
        QCOMPARE(changed.size(), taken.isValid() ? 1 : 0);
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }
}

void tst_DateBox::monthBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("month"); // 0: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("202602") << "202602" << 2 << "";
    QTest::newRow("2026/2") << "2026/2" << 2 << "";
    QTest::newRow("202613") << "202613" << 0 << "2026年13月 という年月はありません。正しい年月を入力してください。";
    QTest::newRow("000000") << "000000" << 0 << "0000年00月 という年月はありません。正しい年月を入力してください。";
}

// A box of a year and a month takes typed digits as the other date boxes do, and refuses a month
// that is none with a word.
void tst_DateBox::monthBox()
{
    QFETCH(QString, typed);
    QFETCH(int, month);
    QFETCH(QString, message);
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy年MM月"), QDate(2026, 12, 14));
    QTest::keyClicks(w.box, typed);
    QTest::keyClick(w.box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(w.box->date(), month ? QDate(2026, month, 14) : QDate(2026, 12, 14));
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

// Before a save: what is typed is taken, or refused and the save told so.
void tst_DateBox::finishTypedDatesBeforeASave()
{
    ScriptedMessages messages;
    BoxWindow w(QStringLiteral("yyyy/MM/dd"), QDate(2026, 1, 31));
    QVERIFY(FinishTypedDates(&w.window));
    QTest::keyClicks(w.box, QStringLiteral("20260415"));
    QVERIFY(FinishTypedDates(&w.window));
    QCOMPARE(w.box->date(), QDate(2026, 4, 15));
    QTest::keyClick(w.box, Qt::Key_Home);
    QTest::keyClicks(w.box, QStringLiteral("20260431"));
    QVERIFY(!FinishTypedDates(&w.window));
    QCOMPARE(w.box->date(), QDate(2026, 4, 15));
    QCoreApplication::processEvents();
    QCOMPARE(messages.texts().size(), 1);
}

void tst_DateBox::otherWorkWhileTyping_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("read");
    const QDate start(2026, 1, 31);
    for (const char *how : {"toolbar button", "shortcut", "button taking no focus", "button taking the focus"}) {
        QTest::addRow("%s, a date", how) << QString::fromLatin1(how) << QStringLiteral("20260415") << QDate(2026, 4, 15);
        QTest::addRow("%s, a half date", how) << QString::fromLatin1(how) << QStringLiteral("202603") << QDate(2026, 3, 31);
        QTest::addRow("%s, no date", how) << QString::fromLatin1(how) << QStringLiteral("20260230") << QDate();
        QTest::addRow("%s, the same date", how) << QString::fromLatin1(how) << QStringLiteral("20260131") << start;
    }
}

// Work asked for while a date is typed, by what leaves the focus in the box (a toolbar button, a
// shortcut, a button that takes no focus): it reads the date typed, finished first; a date that
// is none stops the work, and the box shows the date it held.
void tst_DateBox::otherWorkWhileTyping()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QDate, read);
    ScriptedMessages messages;
    const QDate start(2026, 1, 31);
    BoxWindow w(QStringLiteral("yyyy/MM/dd"), start);
    auto *bar = new QToolBar(&w.window);
    w.window.layout()->addWidget(bar);
    auto *save = bar->addAction(QStringLiteral("保存"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::WindowShortcut);
    auto *plain = new QPushButton(QStringLiteral("保存"), &w.window);
    plain->setFocusPolicy(Qt::NoFocus);
    w.window.layout()->addWidget(plain);
    auto *focusing = new QPushButton(QStringLiteral("実行"), &w.window);
    w.window.layout()->addWidget(focusing);
    QList<QDate> seen;
    QObject::connect(save, &QAction::triggered, [&] { seen << w.box->date(); });
    QObject::connect(plain, &QPushButton::clicked, [&] { seen << w.box->date(); });
    QObject::connect(focusing, &QPushButton::clicked, [&] { seen << w.box->date(); });
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.box->setFocus(Qt::TabFocusReason);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, typed);
    QVERIFY(w.box->isTyping());
    QCOMPARE(w.box->date(), start);
    if (how == QLatin1String("shortcut"))
        QTest::keyClick(w.box, Qt::Key_S, Qt::ControlModifier);
    else if (how == QLatin1String("toolbar button"))
        QTest::mouseClick(bar->widgetForAction(save), Qt::LeftButton);
    else if (how == QLatin1String("button taking no focus"))
        QTest::mouseClick(plain, Qt::LeftButton);
    else
        QTest::mouseClick(focusing, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(w.box->hasFocus(), how != QLatin1String("button taking the focus"));
    QVERIFY(!w.box->isTyping());
    if (read.isValid()) {
        QCOMPARE(seen, QList<QDate>{read});
        QCOMPARE(w.box->date(), read);
        QCOMPARE(changed.size(), read == start ? 0 : 1);
        QCOMPARE(messages.texts(), QStringList());
    } else {
        QCOMPARE(seen, QList<QDate>());
        QCOMPARE(w.box->date(), start);
        QCOMPARE(w.box->text(), QStringLiteral("2026/01/31"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("2026/02/30 という日付はありません。正しい日付を入力してください。")});
    }
}

const char *const kBoxFormats[] = {"yyyy/MM/dd", "yyyy/MM/dd (ddd)", "yyyy年M月d日", "yyyy年MM月"};

void tst_DateBox::typedOutsideTheRange_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("taken"); // invalid: refused
    QTest::addColumn<QString>("message");
    const QString days = QStringLiteral(" は入力できません。1900/01/01 から 9999/12/31 までの日付を入力してください。");
    const QString months = QStringLiteral(" は入力できません。1900年01月 から 9999年12月 までの年月を入力してください。");
    for (const char *format : kBoxFormats) {
        const QString f = QString::fromUtf8(format);
        if (f.contains(u'd')) {
            QTest::addRow("%s: 18991231", format) << f << "18991231" << QDate() << "1899/12/31" + days;
            QTest::addRow("%s: 17520914", format) << f << "17520914" << QDate() << "1752/09/14" + days;
            QTest::addRow("%s: 00010101", format) << f << "00010101" << QDate() << "0001/01/01" + days;
            QTest::addRow("%s: 19000101", format) << f << "19000101" << QDate(1900, 1, 1) << "";
            QTest::addRow("%s: 99991231", format) << f << "99991231" << QDate(9999, 12, 31) << "";
        } else {
            QTest::addRow("%s: 189912", format) << f << "189912" << QDate() << "1899年12月" + months;
            QTest::addRow("%s: 175209", format) << f << "175209" << QDate() << "1752年09月" + months;
            QTest::addRow("%s: 190001", format) << f << "190001" << QDate(1900, 1, 14) << "";
            QTest::addRow("%s: 999912", format) << f << "999912" << QDate(9999, 12, 14) << "";
        }
    }
}

// Every box takes the dates the program takes, and no other: a date before 1900/01/01 (Qt's own
// first date among them) is refused with the range, the box back on its date.
void tst_DateBox::typedOutsideTheRange()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QDate, taken);
    QFETCH(QString, message);
    ScriptedMessages messages;
    const QDate held(2026, 12, 14);
    BoxWindow w(format, held);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QTest::keyClicks(w.box, typed);
    QTest::keyClick(w.box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(w.box->date(), taken.isValid() ? taken : held);
    QCOMPARE(changed.size(), taken.isValid() ? 1 : 0);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

namespace {

// Opens the box's calendar as a click on its arrow does; the calendar's view, which takes what is
// typed while it is open.
QWidget *openCalendar(DateBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 5, box->height() / 2));
    QCalendarWidget *calendar = box->calendarWidget();
    if (!calendar || !calendar->isVisible())
        return nullptr;
    return calendar->findChild<QTableView *>();
}

} // namespace

void tst_DateBox::digitsTypedInTheCalendar_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("taken");    // invalid: refused, the box on its date
    QTest::addColumn<QString>("message"); // how the refusal ends
    const QString outside = QStringLiteral("までの日付を入力してください。");
    const QString none = QStringLiteral("正しい日付を入力してください。");
    for (const char *format : kBoxFormats) {
        const QString f = QString::fromUtf8(format);
        if (!f.contains(u'd')) {
            QTest::addRow("%s: 202604", format) << f << "202604" << QDate(2026, 4, 15) << "";
            QTest::addRow("%s: 189912", format) << f << "189912" << QDate() << "までの年月を入力してください。";
            QTest::addRow("%s: 175209", format) << f << "175209" << QDate() << "までの年月を入力してください。";
            QTest::addRow("%s: 999912", format) << f << "999912" << QDate(9999, 12, 15) << "";
            QTest::addRow("%s: 0", format) << f << "0" << QDate() << "正しい年月を入力してください。";
            continue;
        }
        // A month begun with 0, read by the calendar itself, gave its first date.
        QTest::addRow("%s: 20260401", format) << f << "20260401" << QDate(2026, 4, 1) << "";
        QTest::addRow("%s: 2026/4/1", format) << f << "2026/4/1" << QDate(2026, 4, 1) << "";
        QTest::addRow("%s: 19000101", format) << f << "19000101" << QDate(1900, 1, 1) << "";
        QTest::addRow("%s: 99991231", format) << f << "99991231" << QDate(9999, 12, 31) << "";
        QTest::addRow("%s: 18991231", format) << f << "18991231" << QDate() << outside;
        QTest::addRow("%s: 17520914", format) << f << "17520914" << QDate() << outside;
        QTest::addRow("%s: 00010101", format) << f << "00010101" << QDate() << outside;
        QTest::addRow("%s: 00000000", format) << f << "00000000" << QDate() << none;
        QTest::addRow("%s: 20260230", format) << f << "20260230" << QDate() << none;
        QTest::addRow("%s: 0", format) << f << "0" << QDate() << none;
        QTest::addRow("%s: 1", format) << f << "1" << QDate() << outside;
        QTest::addRow("%s: full-width", format) << f << "２０２６０４０１" << QDate(2026, 4, 1) << "";
    }
}

// Digits typed while the calendar is open close it and are typed into the box, judged there when
// finished: a date within the box's range (the dates the program takes) is taken as typed, any
// other refused with its reason, the box on its date; never Qt's own first date, never one the
// box did not judge.
void tst_DateBox::digitsTypedInTheCalendar()
{
    QFETCH(QString, format);
    QFETCH(QString, typed);
    QFETCH(QDate, taken);
    QFETCH(QString, message);
    ScriptedMessages messages;
    const QDate held(2026, 12, 15);
    BoxWindow w(format, held);
    QCOMPARE(w.box->minimumDate(), EarliestDate);
    QCOMPARE(w.box->maximumDate(), LatestDate);
    QSignalSpy changed(w.box, &QDateEdit::dateChanged);
    QWidget *view = openCalendar(w.box);
    QVERIFY(view);
    QCOMPARE(QApplication::focusWidget(), view);
    // Keys go where the focus is, as the keyboard sends them.
    for (const QChar c : typed) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        else // a full-width digit, as an input method gives it
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QVERIFY2(!w.box->calendarWidget()->isVisible(), "the calendar closes on the first digit");
    QVERIFY(w.box->hasFocus());
    QCOMPARE(changed.size(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    const QDate got = w.box->date();
    QVERIFY2(got >= EarliestDate && got <= LatestDate, qPrintable(got.toString(Qt::ISODate)));
    QCOMPARE(got, taken.isValid() ? taken : held);
    QCOMPARE(changed.size(), taken.isValid() ? 1 : 0);
    QCOMPARE(w.box->text(), w.box->locale().toString(got, format));
    if (message.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList());
    } else {
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.last().endsWith(message), qPrintable(messages.last()));
    }
}

// Under the plain C locale (as the tests run) the box and its calendar speak Japanese: the
// weekday in the box, the month and the weekdays of the calendar, its weeks from Sunday.
void tst_DateBox::calendarInJapanese()
{
    QCOMPARE(QLocale().language(), QLocale::C);
    BoxWindow w(QStringLiteral("yyyy/MM/dd (ddd)"), QDate(2026, 12, 15));
    QCOMPARE(w.box->text(), QStringLiteral("2026/12/15 (火)"));
    QWidget *view = openCalendar(w.box);
    QVERIFY(view);
    QCalendarWidget *calendar = w.box->calendarWidget();
    QCOMPARE(calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text(), QStringLiteral("12月"));
    QStringList weekdays;
    const auto *table = static_cast<QTableView *>(view);
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (const QString day = table->model()->index(0, c).data().toString(); !day.isEmpty())
            weekdays << day; // the header row; a column of week numbers has none
    QCOMPARE(weekdays, (QStringList{"日", "月", "火", "水", "木", "金", "土"}));
    QVERIFY(KeepPicture(calendar->window(), QStringLiteral("datebox-calendar")));
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(w.box->date(), QDate(2026, 12, 15));
}

QTEST_MAIN(tst_DateBox)
#include "tst_datebox.moc"
