// Input boxes under a text rule: a paste that does not fit a box of free text keeps what fits, whole
// characters only, and says so at the box; a box of a number or a code keeps what was typed or
// pasted whole, or refuses it whole with the reason, never a part of it; a box is wide enough for
// its limit.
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
    void keyFilteredBoxesKeepOrRefuseWhole_data();
    void keyFilteredBoxesKeepOrRefuseWhole();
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

void tst_TextBox::keyFilteredBoxesKeepOrRefuseWhole_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("reason"); // empty: kept exactly
    // The boxes of the windows: a slip number (digits, 9), a whole number with its sign (16), a
    // decimal of 14 (仕上容量), a telephone number (digits and "-", 14), a code (A-Z and 0-9, 10), an
    // amount of four decimals (20).
    const auto no = [](const char *c, CharFilter f) { return CharacterRefusalText(QString::fromUtf8(c), f); };
    const CharFilter digits = KeyFilters::Digits, integer = KeyFilters::Integer, decimal = KeyFilters::Decimal,
                     phone = KeyFilters::DigitsHyphen, code = KeyFilters::UpperAlnum;
    QTest::newRow("slip number: a point") << 0 << "12.5" << false << no(".", digits);
    QTest::newRow("slip number: a comma") << 0 << "1,234" << false << no(",", digits);
    QTest::newRow("slip number: a minus") << 0 << "-12" << false << no("-", digits);
    QTest::newRow("slip number: full-width digits") << 0 << "１２３" << false << no("１", digits);
    QTest::newRow("slip number: 10 digits typed") << 0 << "1234567890" << false << LengthRefusalText(9);
    QTest::newRow("slip number: 10 digits pasted") << 0 << "1234567890" << true << LengthRefusalText(9);
    QTest::newRow("slip number: 9 digits pasted") << 0 << "123456789" << true << "";
    QTest::newRow("whole number: a point") << 1 << "1234.5" << false << no(".", integer);
    QTest::newRow("whole number: a point pasted") << 1 << "1234.5" << true << no(".", integer);
    QTest::newRow("whole number: a comma pasted") << 1 << "1,234" << true << no(",", integer);
    QTest::newRow("whole number: minus") << 1 << "-1234" << false << "";
    QTest::newRow("decimal: 16 digits pasted") << 2 << "1234567890123456" << true << LengthRefusalText(14);
    QTest::newRow("decimal: 15 digits typed") << 2 << "123456789012345" << false << LengthRefusalText(14);
    QTest::newRow("decimal: a comma as the point") << 2 << "1,5" << false << no(",", decimal);
    QTest::newRow("decimal: full-width point") << 2 << "1．5" << false << no("．", decimal);
    QTest::newRow("decimal: 14 characters") << 2 << "-123456789.125" << false << "";
    QTest::newRow("telephone: a blank") << 3 << "03 1234" << false << no(" ", phone);
    QTest::newRow("telephone: 15 characters pasted") << 3 << "03-1234-5678-90" << true << LengthRefusalText(14);
    QTest::newRow("telephone") << 3 << "03-1234-5678" << true << "";
    QTest::newRow("code: lower case") << 4 << "a1" << false << no("a", code);
    QTest::newRow("code: 11 characters") << 4 << "ABCDE123456" << false << LengthRefusalText(10);
    QTest::newRow("code") << 4 << "AB12" << false << "";
    // A money box of four decimals (a food's standard price): a fifth is refused, never rounded.
    QTest::newRow("four decimals: a fifth") << 5 << "1.23456" << false << DecimalsRefusalText(4);
    QTest::newRow("four decimals: a fifth pasted") << 5 << "0.00005" << true << DecimalsRefusalText(4);
    QTest::newRow("four decimals") << 5 << "-1.2345" << false << "";
}

// What a box of a number or a code cannot hold is kept whole as typed or pasted, with the reason at
// the box, never shortened to a number of another magnitude (1234.5 to 12345) or another code;
// Enter says it and stays in the box with the text; leaving the box says it and brings back the
// text held, as an edit. What it holds is kept exactly.
void tst_TextBox::keyFilteredBoxesKeepOrRefuseWhole()
{
    QFETCH(int, kind);
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, reason);
    const CharFilter filters[] = {KeyFilters::Digits,       KeyFilters::Integer,    KeyFilters::Decimal,
                                  KeyFilters::DigitsHyphen, KeyFilters::UpperAlnum, KeyFilters::Decimal};
    const int bytes[] = {9, 16, 14, 14, 10, 20};
    ScriptedMessages messages;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(QStringLiteral("5"), &window);
    edit->setAccessibleName(QStringLiteral("欄"));
    auto *next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    TextRuleValidator *rule = SetTextRule(edit, filters[kind], bytes[kind]);
    if (kind == 5)
        rule->setMaxDecimals(4);
    QSignalSpy notices(rule, &TextRuleValidator::notice);
    QSignalSpy edits(edit, &QLineEdit::textEdited);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    const auto enter = [&] {
        if (pasted) {
            QApplication::clipboard()->setText(input);
            edit->paste();
        } else {
            for (QChar c : input) // key by key, as a keyboard or an input method delivers them
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    };
    enter();
    QCOMPARE(edit->text(), input);
    QCOMPARE(TextRuleRefusal(edit), reason);
    QCOMPARE(edit->hasAcceptableInput(), reason.isEmpty());
    if (reason.isEmpty()) {
        QVERIFY(notices.isEmpty());
        QTest::keyClick(edit, Qt::Key_Return);
        next->setFocus();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(edit->text(), input);
        return;
    }
    QCOMPARE(notices.last().at(0).toString(), reason);
    QCOMPARE(QToolTip::text(), reason);
    const QString message = TypedRefusalMessage(QStringLiteral("欄"), input, reason);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(edit->text(), input);
    QVERIFY(edit->hasFocus());
    edits.clear();
    next->setFocus();
    QCOMPARE(messages.texts(), (QStringList{message, message}));
    QCOMPARE(edit->text(), QStringLiteral("5"));
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.last().at(0).toString(), QStringLiteral("5"));
    // A text the program puts in is the one held from then on.
    edit->setText(QStringLiteral("7"));
    edit->setFocus();
    edit->selectAll();
    enter();
    next->setFocus();
    QCOMPARE(edit->text(), QStringLiteral("7"));
    QToolTip::hideText();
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
    QCOMPARE(LastHeldText(edit), QStringLiteral("5"));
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
    QCOMPARE(LastHeldText(edit), refused ? QStringLiteral("5") : typed);
    // Put by the program (a record shown), a text that holds is the one held.
    edit->setText(QStringLiteral("20"));
    QCOMPARE(LastHeldText(edit), QStringLiteral("20"));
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
