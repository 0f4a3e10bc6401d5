// Input boxes under a text rule: a paste that does not fit keeps what fits, whole characters only,
// and says so at the box; a refused character is refused with a word; a box is wide enough for its
// limit.
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

class tst_TextBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paste_data();
    void paste();
    void typingIntoAFullBox();
    void editableComboBoxKeepsTheRule();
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
