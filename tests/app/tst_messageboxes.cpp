// The program's message boxes: a line too wide for the box is broken after a full stop, comma or
// question mark, never inside a word, and the box shows the message as it is broken.
#include "KeepPicture.h"

#include "app/ui/MessageBoxSink.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class tst_MessageBoxes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesBreakAfterPunctuation_data();
    void linesBreakAfterPunctuation();
    void boxShowsTheBrokenLines();
};

void tst_MessageBoxes::linesBreakAfterPunctuation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room"); // the widest line, in full-width characters
    QTest::addColumn<QString>("lines");
    QTest::newRow("fits") << QStringLiteral("保存しました。") << 20 << QStringLiteral("保存しました。");
    QTest::newRow("after the full stop") << QStringLiteral("伝票は削除済みです。以降の伝票入力のみ有効です。") << 16
                                         << QStringLiteral("伝票は削除済みです。\n以降の伝票入力のみ有効です。");
    QTest::newRow("the last place that fits") << QStringLiteral("得意先、仕入先、材料、商品の台帳をすべて複写します。") << 12
                                              << QStringLiteral("得意先、仕入先、材料、\n商品の台帳をすべて複写します。");
    QTest::newRow("own lines kept") << QStringLiteral("在庫管理を行う設定になっていません。\n表示しますか？") << 20
                                    << QStringLiteral("在庫管理を行う設定になっていません。\n表示しますか？");
    QTest::newRow("no place stays whole") << QStringLiteral("入出庫履歴再作成処理実行中") << 6 << QStringLiteral("入出庫履歴再作成処理実行中");
    QTest::newRow("question mark") << QStringLiteral("変更を保存しますか？保存しない場合は変更が失われます。") << 14
                                   << QStringLiteral("変更を保存しますか？\n保存しない場合は変更が失われます。");
}

void tst_MessageBoxes::linesBreakAfterPunctuation()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QString, lines);
    QLabel label;
    const QFontMetrics metrics = label.fontMetrics();
    QCOMPARE(MessageBoxLines(text, metrics, metrics.horizontalAdvance(QString(room, QChar(u'あ')))), lines);
}

void tst_MessageBoxes::boxShowsTheBrokenLines()
{
    const QString text = QStringLiteral("伝票を保存できませんでした。入力した内容を確かめてください。変更を残しますか？ 残さない場合は閉じます。");
    QMessageBox box;
    const auto [first, second] = SetUpMessageBox(box, MsgKind::Warning, MsgButtons::OkCancel, text);
    QCOMPARE(box.windowTitle(), QStringLiteral("警告"));
    QCOMPARE(first->text(), QStringLiteral("OK"));
    QCOMPARE(second->text(), QStringLiteral("キャンセル"));
    QVERIFY(box.text().contains(u'\n'));
    QCOMPARE(box.text().remove(u'\n'), text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Each line as broken fits the label: the box has no need to wrap one itself.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    for (const QString &line : box.text().split(u'\n'))
        QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
    QVERIFY(KeepPicture(&box, QStringLiteral("messagebox")));
}

QTEST_MAIN(tst_MessageBoxes)
#include "tst_messageboxes.moc"
