// The pictures and PDF files that tests keep for a person to look at: nothing is written without
// the folder variable, the folder is made when missing, and a file that cannot be written is
// answered as such rather than passed over.
#include "KeepPicture.h"

#include "print/PrevX.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

class tst_KeptFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { qunsetenv("MENSALTO_REPORT_SHOTS"); }
    void nothingAsked();
    void keptInNewFolder();
    void failureAnswered();
};

namespace {

void drawPage(TPrevX &doc)
{
    doc.BeginDoc();
    doc.TextOutAt(100, 100, QStringLiteral("見本"));
    doc.EndDoc();
}

} // namespace

void tst_KeptFiles::nothingAsked()
{
    qunsetenv("MENSALTO_REPORT_SHOTS");
    QLabel label(QStringLiteral("見本"));
    const TPrevX noPages;
    QVERIFY(KeepPicture(&label, QStringLiteral("label")));
    QVERIFY(KeepPicture(QImage(4, 4, QImage::Format_RGB32), QStringLiteral("image")));
    QVERIFY(KeepReport(noPages, QStringLiteral("report")));
}

void tst_KeptFiles::keptInNewFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shots/today"));
    qputenv("MENSALTO_REPORT_SHOTS", folder.toLocal8Bit());

    QLabel label(QStringLiteral("見本"));
    label.setFixedSize(120, 40);
    label.show();
    QVERIFY(KeepPicture(&label, QStringLiteral("label")));
    const QImage kept(folder + QStringLiteral("/label.png"));
    QCOMPARE(kept.size(), label.size() * label.devicePixelRatio());

    const QString reports = dir.filePath(QStringLiteral("reports/today"));
    qputenv("MENSALTO_REPORT_SHOTS", reports.toLocal8Bit());
    TPrevX doc;
    drawPage(doc);
    QVERIFY(KeepReport(doc, QStringLiteral("report")));
    QFile pdf(reports + QStringLiteral("/report.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
}

void tst_KeptFiles::failureAnswered()
{
    QTemporaryDir dir;
    // A plain file where the folder should be made.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    qputenv("MENSALTO_REPORT_SHOTS", dir.filePath(QStringLiteral("plain/shots")).toLocal8Bit());
    TPrevX doc;
    drawPage(doc);
    QVERIFY(!KeepPicture(QImage(4, 4, QImage::Format_RGB32), QStringLiteral("image")));
    QVERIFY(!KeepReport(doc, QStringLiteral("report")));

    // A document without pages is no PDF file.
    qputenv("MENSALTO_REPORT_SHOTS", dir.path().toLocal8Bit());
    QVERIFY(!KeepReport(TPrevX(), QStringLiteral("empty")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("empty.pdf"))));
}

QTEST_MAIN(tst_KeptFiles)
#include "tst_keptfiles.moc"
