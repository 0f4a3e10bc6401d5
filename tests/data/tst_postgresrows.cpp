// A statement read over libpq numbers its "?" marks as libpq takes them, never a "?" inside a text
// or a name, and is left to the Qt driver where the marks cannot be told apart without a parser.
#include "data/PostgresRows.h"

#include <QTest>

// Feeds each row's statement and value count to PostgresNumberedStatement and compares the
// returned text with the row's third column, where "-" stands for an empty result. No database is
// opened, so the rows test the text handling alone.
class tst_PostgresRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberedMarks_data();
    void numberedMarks();
};

void tst_PostgresRows::numberedMarks_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("params");
    QTest::addColumn<QString>("numbered"); // "-": left to the driver
    QTest::newRow("marks") << QStringLiteral("SELECT a FROM t WHERE b = ? AND c < ?") << 2
                           << QStringLiteral("SELECT a FROM t WHERE b = $1 AND c < $2");
    QTest::newRow("none") << QStringLiteral("SELECT a FROM t ORDER BY a COLLATE ja") << 0
                          << QStringLiteral("SELECT a FROM t ORDER BY a COLLATE ja");
    // The doubled quote keeps '?''?' one text. Of the five question marks only the fourth stands
    // outside quotes, so it alone becomes $1 and one value is enough.
    QTest::newRow("a mark in a text and a name")
        << QStringLiteral("SELECT '?''?', \"a?\" FROM t WHERE b = ? AND c = '締日?'") << 1
        << QStringLiteral("SELECT '?''?', \"a?\" FROM t WHERE b = $1 AND c = '締日?'");
    // The double colon of a cast must not be taken for the start of a named parameter such as :b
    // in the next row.
    QTest::newRow("a cast") << QStringLiteral("SELECT CAST(? AS VARCHAR(6)) || '日', b::text FROM t") << 1
                            << QStringLiteral("SELECT CAST($1 AS VARCHAR(6)) || '日', b::text FROM t");
    QTest::newRow("named parameters") << QStringLiteral("SELECT a FROM t WHERE b = :b") << 1 << QStringLiteral("-");
    QTest::newRow("more marks than values") << QStringLiteral("SELECT a FROM t WHERE b = ? OR c = ?") << 1 << QStringLiteral("-");
    QTest::newRow("dollar quoting") << QStringLiteral("SELECT $$?$$ FROM t WHERE b = ?") << 1 << QStringLiteral("-");
    // In an E'' text the backslash keeps the next quote from closing it, so counting quotes alone
    // would take the first "?" for a mark.
    QTest::newRow("a backslash in a text") << QStringLiteral("SELECT E'\\'?' FROM t WHERE b = ?") << 1 << QStringLiteral("-");
    QTest::newRow("a comment") << QStringLiteral("SELECT a FROM t -- why?\nWHERE b = ?") << 1 << QStringLiteral("-");
    // The value count of 0 agrees with the marks outside the text, so the unclosed quote itself
    // has to cause the refusal.
    QTest::newRow("an open text") << QStringLiteral("SELECT 'a FROM t WHERE b = ?") << 0 << QStringLiteral("-");
}

void tst_PostgresRows::numberedMarks()
{
    QFETCH(QString, sql);
    QFETCH(int, params);
    QFETCH(QString, numbered);
    const std::optional<QByteArray> out = PostgresNumberedStatement(sql, params);
    if (numbered == u"-") {
        QVERIFY2(!out, out ? out->constData() : "");
        return;
    }
    QVERIFY(out);
    QCOMPARE(QString::fromUtf8(*out), numbered);
}

QTEST_GUILESS_MAIN(tst_PostgresRows)
#include "tst_postgresrows.moc"
