// Dish photos of a cost sheet: the thumbnail's size for wide, tall and square photos, what a slot
// stores with and without the full picture, files that are not pictures, and the file name
// proposed when a photo is saved.
#include "costing/CostPhotos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how dish photos are scaled, stored and named, using pictures made in memory or in a
// temporary folder. ThumbnailSize and ProposedPhotoFileName are tested as plain functions on
// tables of values. PhotoFromImage and PhotoFromFile return an optional PhotoSlot, whose bmp and
// jpg bytes are decoded again with ImageFromData to compare their sizes. An empty optional means
// that there was no picture to store.
class tst_CostPhotos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thumbnailSize_data();
    void thumbnailSize();
    void slotContents_data();
    void slotContents();
    void files();
    void proposedName_data();
    void proposedName();
};

void tst_CostPhotos::thumbnailSize_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("thumbnail");
    // The longer side becomes 150 and the other follows in proportion: 480 * 150 / 640 = 112.5,
    // rounded up to 113.
    QTest::newRow("640x480") << QSize(640, 480) << QSize(150, 113);
    QTest::newRow("480x640") << QSize(480, 640) << QSize(113, 150);
    QTest::newRow("square") << QSize(300, 300) << QSize(150, 150);
    QTest::newRow("small square grows") << QSize(40, 40) << QSize(150, 150);
    // In proportion the height would be 0.075, which rounds to 0 and would leave no picture, so it
    // is held at 1.
    QTest::newRow("a line keeps one pixel") << QSize(2000, 1) << QSize(150, 1);
    // The result is the invalid QSize(), which is not equal to QSize(0, 0).
    QTest::newRow("empty") << QSize(0, 0) << QSize();
}

void tst_CostPhotos::thumbnailSize()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, thumbnail);
    QCOMPARE(ThumbnailSize(photo), thumbnail);
}

void tst_CostPhotos::slotContents_data()
{
    QTest::addColumn<bool>("keepJpeg");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("thumbnail only") << false << QImage::Format_RGB32;
    QTest::newRow("with the JPEG") << true << QImage::Format_RGB32;
    QTest::newRow("a transparent picture") << true << QImage::Format_ARGB32;
}

void tst_CostPhotos::slotContents()
{
    QFETCH(bool, keepJpeg);
    QFETCH(QImage::Format, format);
    QImage image(640, 480, format);
    // The transparent fill is blue underneath. Merely dropping the alpha would give a blue
    // thumbnail, so the white pixel checked below proves a white background.
    image.fill(format == QImage::Format_ARGB32 ? QColor(0, 0, 255, 0) : QColor(Qt::red));
    const std::optional<PhotoSlot> slot = PhotoFromImage(image, keepJpeg);
    QVERIFY(slot);
    const QImage thumb = ImageFromData(slot->bmp);
    QCOMPARE(thumb.size(), QSize(150, 113));
    // Despite its name, bmp holds PNG data; the jpg bytes are recognised by FF D8, the start of a
    // JPEG.
    QVERIFY(slot->bmp.startsWith("\x89PNG"));
    QCOMPARE(slot->jpg.isEmpty(), !keepJpeg);
    if (keepJpeg) {
        QVERIFY(slot->jpg.startsWith("\xFF\xD8"));
        QCOMPARE(ImageFromData(slot->jpg).size(), QSize(640, 480));
    }
    if (format == QImage::Format_ARGB32)
        QCOMPARE(QColor(thumb.pixel(10, 10)), QColor(Qt::white)); // transparency becomes white
    QVERIFY(!PhotoFromImage(QImage(), keepJpeg));
}

void tst_CostPhotos::files()
{
    QTemporaryDir dir;
    QImage image(480, 640, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString bmp = dir.filePath(QStringLiteral("dish.bmp"));
    QVERIFY(image.save(bmp, "BMP"));
    std::optional<PhotoSlot> slot = PhotoFromFile(bmp, true);
    QVERIFY(slot);
    QVERIFY(slot->jpg.startsWith("\xFF\xD8")); // a bitmap file is kept as its JPEG
    QCOMPARE(ImageFromData(slot->bmp).size(), QSize(113, 150));

    // A JPEG named .bmp is read by what it holds.
    const QString misnamed = dir.filePath(QStringLiteral("photo.bmp"));
    // The explicit format overrides the file extension, so JPEG data ends up under a .bmp name.
    QVERIFY(image.save(misnamed, "JPG"));
    QVERIFY(PhotoFromFile(misnamed, false));

    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing writes the buffered text to disk before PhotoFromFile opens the file.
    f.close();
    QVERIFY(!PhotoFromFile(text, true));
    QVERIFY(!PhotoFromFile(dir.filePath(QStringLiteral("missing.jpg")), true));
}

void tst_CostPhotos::proposedName_data()
{
    QTest::addColumn<QString>("costName");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("slot 1") << QStringLiteral("ハンバーグ") << 1 << QStringLiteral("ハンバーグ_1.jpg");
    QTest::newRow("slot 2") << QStringLiteral("ハンバーグ") << 2 << QStringLiteral("ハンバーグ_2.jpg");
    // Each of the ten characters, the tab included, becomes one underscore, so the name keeps its
    // length before the slot number is added.
    QTest::newRow("characters a file name cannot hold")
        << QStringLiteral("A/B\\C:D*E?F\"G<H>I|J\tK") << 1 << QStringLiteral("A_B_C_D_E_F_G_H_I_J_K_1.jpg");
}

void tst_CostPhotos::proposedName()
{
    QFETCH(QString, costName);
    QFETCH(int, slot);
    QFETCH(QString, fileName);
    QCOMPARE(ProposedPhotoFileName(costName, slot), fileName);
}

QTEST_GUILESS_MAIN(tst_CostPhotos)
#include "tst_costphotos.moc"
