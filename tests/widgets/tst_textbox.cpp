// Input boxes under a text rule: a paste that does not fit keeps what fits, whole characters only,
// and says so at the box; a refused character is refused with a word; a box is wide enough for its
// limit.
#include "common/Messages.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

class tst_TextBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paste_data();
    void paste();
    void typingIntoAFullBox();
    void editableComboBoxKeepsTheRule();
    void valueOverItsLimitKeptAndRefused_data();
    void valueOverItsLimitKeptAndRefused();
    void spinRefusesAWholeNumberOutOfRange();
    void boxShowsItsWholeLimit_data();
    void boxShowsItsWholeLimit();
};

void tst_TextBox::paste_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("chars"); // a limit in characters too, 0 none
    const QString cut = ByteLimitText(8);
    // The box takes 8 bytes: four double-byte or eight single-byte characters.
    QTest::newRow("fits") << "ab" << 2 << "cdあ" << "abcdあ" << "" << 0;
    QTest::newRow("fits exactly") << "abcd" << 4 << "あい" << "abcdあい" << "" << 0;
    QTest::newRow("one byte over") << "abcdef" << 6 << "XYZ" << "abcdefXY" << cut << 0;
    QTest::newRow("cut inside a double-byte character") << "abcde" << 5 << "あい" << "abcdeあ" << cut << 0;
    QTest::newRow("nothing of it fits") << "abcdefg" << 7 << "あ" << "abcdefg" << cut << 0;
    QTest::newRow("into the middle: the text after stays") << "abcdef" << 2 << "XYZ" << "abXYcdef" << cut << 0;
    QTest::newRow("empty box, long paste") << "" << 0 << "あいうえおか" << "あいうえ" << cut << 0;
    QTest::newRow("empty paste") << "ab" << 2 << "" << "ab" << "" << 0;
    QTest::newRow("over the character limit") << "abcd" << 4 << "efgh" << "abcdef" << CharacterLimitText(6) << 6;
    // A line shows line breaks and tabs as blanks: the box holds those blanks, not the breaks.
    QTest::newRow("several lines: the blanks shown") << "" << 0 << "a\r\nb\tc" << "a  b c" << "" << 0;
    QTest::newRow("a line break at the end") << "ab" << 2 << "c\n" << "abc " << "" << 0;
    QTest::newRow("refused character: nothing pasted") << "ab" << 2 << "c☕" << "ab" << UnencodableText(QStringLiteral("☕")) << 0;
}

void tst_TextBox::paste()
{
    QFETCH(QString, held);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, notice);
    QFETCH(int, chars);
    QWidget window;
    auto *edit = new QLineEdit(&window);
    TextRuleValidator *rule = SetTextRule(edit, {}, 8);
    rule->setMaxCharacters(chars);
    QSignalSpy notices(rule, &TextRuleValidator::notice);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setText(held);
    edit->setCursorPosition(cursor);
    QApplication::clipboard()->setText(pasted);
    edit->paste();
    QCOMPARE(edit->text(), kept);
    QCOMPARE(notices.isEmpty(), notice.isEmpty());
    if (!notice.isEmpty()) {
        QCOMPARE(notices.last().at(0).toString(), notice);
        // The word is said at the box.
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), notice);
        QToolTip::hideText();
    }
}

void tst_TextBox::typingIntoAFullBox()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    TextRuleValidator *rule = SetTextRule(edit, KeyFilters::Digits, 4);
    QSignalSpy notices(rule, &TextRuleValidator::notice);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("123"));
    QVERIFY(notices.isEmpty());
    QTest::keyClicks(edit, QStringLiteral("45"));
    QCOMPARE(edit->text(), QStringLiteral("1234"));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.last().at(0).toString(), ByteLimitText(4));
    // A key the box does not take is refused with the reason.
    edit->setText(QStringLiteral("12"));
    QTest::keyClicks(edit, QStringLiteral("a"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QCOMPARE(notices.last().at(0).toString(), FilterRefusalText(KeyFilters::Digits));
    QCOMPARE(QToolTip::text(), FilterRefusalText(KeyFilters::Digits));
}

void tst_TextBox::editableComboBoxKeepsTheRule()
{
    QWidget window;
    auto *combo = new QComboBox(&window);
    combo->setEditable(true);
    SetTextRule(combo, {}, 6);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->lineEdit()->clear();
    QApplication::clipboard()->setText(QStringLiteral("毎度ありがとう"));
    combo->lineEdit()->paste();
    QCOMPARE(combo->currentText(), QStringLiteral("毎度あ"));
    QCOMPARE(QToolTip::text(), ByteLimitText(6));
}

void tst_TextBox::valueOverItsLimitKeptAndRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("150") << "150" << true;
    QTest::newRow("100") << "100" << true;
    QTest::newRow("1000") << "1000" << true;
    QTest::newRow("-5") << "-5" << true;
    QTest::newRow("99.5") << "99.5" << false;
    QTest::newRow("15") << "15" << false;
}

// A value over its limit (a rate of 100 or more) is kept whole as typed, never cut to a shorter one
// that would pass (150 to 15): the reason shows as it is typed; Enter and leaving the box say it as a
// message, Enter stays in the box, and the box still holds what was typed until it is corrected.
void tst_TextBox::valueOverItsLimitKeptAndRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    ScriptedMessages messages;
    const QString reason = QStringLiteral("0以上100未満の数値で入力してください。");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("5"), &window);
    auto *next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    SetValueRule(edit, KeyFilters::Decimal, 14, [reason](const QString &text) {
        const std::optional<double> v = ParseFloat(text.trimmed());
        return v && (*v < 0 || *v >= 100) ? reason : QString();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(ValueRuleRefusal(edit), refused ? reason : QString());
    QCOMPARE(ValueRuleLastHeld(edit), QStringLiteral("5"));
    if (refused)
        QCOMPARE(QToolTip::text(), reason);
    QTest::keyClick(edit, Qt::Key_Return);
    const QStringList once = refused ? QStringList{reason} : QStringList();
    QCOMPARE(messages.texts(), once);
    QCOMPARE(edit->text(), typed);
    next->setFocus();
    const QStringList twice = refused ? QStringList{reason, reason} : QStringList();
    QCOMPARE(messages.texts(), twice);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(ValueRuleLastHeld(edit), refused ? QStringLiteral("5") : typed);
    // Put by the program (a record shown), a text that holds is the one held.
    edit->setText(QStringLiteral("20"));
    QCOMPARE(ValueRuleLastHeld(edit), QStringLiteral("20"));
    QToolTip::hideText();
}

// A spin edit of 1 to 100: 150 typed stays 150 (not the 15 that fits) until Enter, which refuses it
// whole with the reason and shows the value held again; Enter goes no further. 15 is taken.
void tst_TextBox::spinRefusesAWholeNumberOutOfRange()
{
    ScriptedMessages messages;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *spin = new SpinEdit(1, 100, 100, &window);
    auto *next = new QLineEdit(&window);
    layout->addWidget(spin);
    layout->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    QSignalSpy changed(spin, &QSpinBox::valueChanged);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("150"));
    QCOMPARE(spin->text(), QStringLiteral("150"));
    QCOMPARE(spin->value(), 100);
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("1 から 100 までの数値で入力してください。")});
    QCOMPARE(spin->value(), 100);
    QCOMPARE(spin->text(), QStringLiteral("100"));
    QCOMPARE(changed.count(), 0);
    // Left with a number out of range: the same.
    messages.clear();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("0"));
    next->setFocus();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("1 から 100 までの数値で入力してください。")});
    QCOMPARE(spin->value(), 100);
    messages.clear();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("15"));
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), 15);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(messages.texts(), QStringList());
}

void tst_TextBox::boxShowsItsWholeLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("20 full-width characters") << QString(20, QChar(u'会'));
    QTest::newRow("40 digits") << QString(40, QLatin1Char('8'));
    QTest::newRow("mixed") << QStringLiteral("株式会社テスト商店 0120-123-456 営業部");
}

void tst_TextBox::boxShowsItsWholeLimit()
{
    QFETCH(QString, text);
    QWidget window;
    auto *edit = new QLineEdit(&window);
    SetTextRule(edit, {}, 40);
    FitTextBoxWidth(edit, 40);
    edit->resize(edit->minimumWidth(), edit->sizeHint().height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setText(text);
    QCOMPARE(edit->text(), text);
    // With the cursor at the end, as after loading, the first character is still in view.
    edit->end(false);
    const int middle = edit->height() / 2;
    QCOMPARE(edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 3, middle)), 0);
}

QTEST_MAIN(tst_TextBox)
#include "tst_textbox.moc"
