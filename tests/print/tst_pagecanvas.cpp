/*
 * Records drawing calls on a TPrevX and compares the stored page items, then plays recorded pages
 * back into PDF files and an image to check what comes out. Drawing happens between BeginDoc and
 * EndDoc; afterwards Page(i), counted from 0, gives the items, whose positions already include the
 * margins and are in tenths of a millimetre. The expected text widths hold only when the IPA fonts
 * stand in for the MS faces, which the font test checks by itself. The tests share no document, so
 * they do not depend on each other's order.
 */
#include "FullDisk.h"
#include "PageItems.h"

#include "print/PageFonts.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads the
// columns with QFETCH, so column names and types must agree in both.
class tst_PageCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoPageDocument();
    void marginsShiftEveryItem_data();
    void marginsShiftEveryItem();
    void alignedText_data();
    void alignedText();
    void brushAndTextBackground();
    void eachPageStartsWithFreshCanvas();
    void failuresRaise_data();
    void failuresRaise();
    void pagesAndZoom();
    void fontFaces_data();
    void fontFaces();
    void pdfPaperSizes_data();
    void pdfPaperSizes();
    void pdfUnwritable();
    void pdfOnFullDisk_data();
    void pdfOnFullDisk();
    void renderedPixels();
};

namespace {

// Changes the face and size of the current page's canvas and nothing else. NewPage puts the font
// back to its default, so this has to be called after BeginDoc and again after each NewPage
// whenever text widths matter. The face is fixed-pitch, which lets the tests work out widths by
// counting characters.
void SetGothic(TPrevX &c, double size = 10)
{
    c.PageCanvas().Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.PageCanvas().Font.Size = size;
}

// A default value, with no pages and no sizes, is also what ReadPdf returns for a file it cannot
// open, so a missing file shows up as a wrong page count.
struct PdfInfo {
    int pages = 0;
    QList<QSizeF> sizes; // points
};

// Page count and media boxes of a PDF written by the playback (its page dictionaries are plain
// text).
PdfInfo ReadPdf(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into one character, so the binary streams in the file cannot upset
    // the decoding of the plain dictionaries around them.
    const QString text = QString::fromLatin1(f.readAll());
    PdfInfo info;
    // The lookahead keeps the page tree node out of the count: "/Type /Pages" has a letter after
    // "/Page" and does not match, while "/Type /Page" followed by a space, a line end or a slash
    // does.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    info.pages = int(text.count(page));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s*\\]"));
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A media box holds two opposite corners, not a width and height, so the size is the
        // difference: [0 0 595 842] gives 595 x 842.
        info.sizes << QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                             m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return info;
}

} // namespace

void tst_PageCanvas::twoPageDocument()
{
    TPrevX c;
    c.MarginLeft = 150;
    c.MarginTop = 100;
    c.SetPaper(DMPAPER_A4, DMORIENT_PORTRAIT);
    c.BeginDoc();
    SetGothic(c);
    c.TextOutAt(0, 0, QStringLiteral("売上伝票一覧表"));
    c.PageCanvas().Pen.Width = 9;
    c.MoveTo(0, 279);
    c.LineTo(1800, 279);
    c.PageCanvas().Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(0, 220, 1800, 2639);
    c.TextOutRight(0, 1800, 2700, 0, QStringLiteral("Page:  1/  2"));
    c.NewPage();
    // The new page has lost the font, pen and brush of the first one. Without this call the width
    // of the centred text below would come from the default font.
    SetGothic(c);
    c.PageCanvas().Brush.Color = QColor(255, 255, 0);
    c.FillRect(0, 220, 1800, 279);
    c.PageCanvas().Brush.Style = TBrushStyle::bsClear;
    c.TextOutCentered(0, 1800, 236, QStringLiteral("２頁目"));
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    c.StretchDraw(100, 400, 300, 500, picture);
    c.EndDoc();

    QCOMPARE(c.PageCount(), 2);
    // Drawing ended on the second page, yet the document shows its first. CurrentPage counts from
    // 1, unlike the index of Page().
    QCOMPARE(c.CurrentPage(), 1);
    QCOMPARE(c.PageSizeUnits(), QSize(2100, 2970));
    QCOMPARE(DescribePage(c.Page(0)), (QStringList{
                                          QStringLiteral("text 150,100 売上伝票一覧表"),
                                          QStringLiteral("line 150,379-1950,379 w9"),
                                          QStringLiteral("rect 150,320-1950,2739 w9"),
                                          QStringLiteral("text 1738,2800 Page:  1/  2"), // 12 half-width = 212
                                      }));
    // Centring works on the cell and adds the margin last: (1800 - 106) / 2 = 847, plus 150 gives
    // 997. The y is 236 + 100 = 336.
    QCOMPARE(DescribePage(c.Page(1)), (QStringList{
                                          QStringLiteral("fill 150,320-1950,379 #ffff00"),
                                          QStringLiteral("text 997,336 ２頁目"), // 3 full-width = 106
                                          QStringLiteral("picture 250,500-450,600"),
                                      }));
    QVERIFY(!c.Drawing());
}

void tst_PageCanvas::marginsShiftEveryItem_data()
{
    QTest::addColumn<int>("marginLeft");
    QTest::addColumn<int>("marginTop");
    QTest::addColumn<bool>("millimetres");
    QTest::newRow("none") << 0 << 0 << false;
    QTest::newRow("15 and 10 mm") << 150 << 100 << false;
    // A negative margin may push items off the sheet; they are still recorded, not clipped. The
    // first text goes from x 10 to x -20.
    QTest::newRow("negative left") << -30 << 75 << false;
    QTest::newRow("map mode in mm") << 15 << 10 << true;
}

void tst_PageCanvas::marginsShiftEveryItem()
{
    QFETCH(int, marginLeft);
    QFETCH(int, marginTop);
    QFETCH(bool, millimetres);

    // The same drawing with and without margins; every position must move by the margins.
    auto draw = [&](int ml, int mt) {
        auto c = std::make_unique<TPrevX>();
        // In pmmLo both coordinates and margins are whole millimetres, while items stay in tenths,
        // hence the factor 10 further down: a left margin of 15 shifts the items by 150.
        c->MapMode = millimetres ? TPrevMapModes::pmmLo : TPrevMapModes::pmmHi;
        c->MarginLeft = ml;
        c->MarginTop = mt;
        c->BeginDoc();
        SetGothic(*c);
        c->TextOutAt(10, 20, QStringLiteral("あ"));
        c->MoveTo(30, 40);
        c->LineTo(50, 60);
        c->Rectangle(1, 2, 3, 4);
        c->FillRect(5, 6, 7, 8);
        c->TextOutScaled(11, 12, QStringLiteral("い"), 80, 0);
        c->TextOutCentered(0, 100, 13, QStringLiteral("う"));
        c->TextOutRight(0, 100, 14, 2, QStringLiteral("え"));
        c->StretchDraw(15, 16, 17, 18, QImage(1, 1, QImage::Format_RGB32));
        c->EndDoc();
        return c;
    };
    const auto plain = draw(0, 0);
    const auto shifted = draw(marginLeft, marginTop);
    const int scale = millimetres ? 10 : 1;
    const QPoint shift(marginLeft * scale, marginTop * scale);

    const auto &a = plain->Page(0).items;
    const auto &b = shifted->Page(0).items;
    // Nine drawing calls give eight items, because MoveTo only sets the start of the next line.
    // The count is checked before the loop, which indexes both lists alike.
    QCOMPARE(b.size(), std::size_t(8));
    QCOMPARE(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        QCOMPARE(b[i].from, a[i].from + shift);
        // Texts are compared by their start only; the extent of a text is kept in its size rather
        // than in a second corner.
        if (a[i].kind != PageItemKind::Text)
            QCOMPARE(b[i].to, a[i].to + shift);
    }
    // The comparison of differences would not notice coordinates left unscaled in both drawings,
    // so one absolute position is checked too: (10, 20) mm is (100, 200).
    if (millimetres)
        QCOMPARE(plain->Page(0).items[0].from, QPoint(100, 200));
}

void tst_PageCanvas::alignedText_data()
{
    // IPAGothic: a full-width character is one em (10 pt = 35.28 units), a half-width one half.
    QTest::addColumn<bool>("right");
    // Widths are rounded once for the whole text, not per character. Three full-width characters
    // at 10 pt are 3 x 35.28 = 105.8, so 106; ten half-width ones are 176.4, so 176.
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("pad");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("millimetres");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("x");
    QTest::newRow("centred with margin") << false << 0 << 1800 << 0 << 150 << false << 10.0 << "あいう" << 150 + (1800 - 106) / 2;
    QTest::newRow("centred 20 pt") << false << 0 << 1800 << 0 << 0 << false << 20.0 << "あいう" << (1800 - 212) / 2;
    // Ten full-width characters are 353 wide in a cell of 100. Half of -253 is -126.5, cut to
    // -126, so the text starts at -26; rounding down would give -27.
    QTest::newRow("wider than its cell starts left, cut toward zero")
        << false << 100 << 200 << 0 << 0 << false << 10.0 << "あいうえおかきくけこ" << 100 - 126;
    // The cell is scaled to tenths before centring: 180 mm is 1800, (1800 - 106) / 2 = 847, and
    // the 15 mm margin adds 150.
    QTest::newRow("centred in millimetres") << false << 0 << 180 << 0 << 15 << true << 10.0 << "あいう" << 997;
    QTest::newRow("right with pad") << true << 0 << 1800 << 10 << 0 << false << 10.0 << " 1,234,567" << 1790 - 176;
    QTest::newRow("right flush") << true << 0 << 1800 << 0 << 150 << false << 10.0 << "ABC" << 1950 - 53;
    QTest::newRow("right ignores x1") << true << 5000 << 1800 << 0 << 0 << false << 10.0 << "ABC" << 1800 - 53;
}

void tst_PageCanvas::alignedText()
{
    QFETCH(bool, right);
    QFETCH(int, x1);
    QFETCH(int, x2);
    QFETCH(int, pad);
    QFETCH(int, margin);
    QFETCH(bool, millimetres);
    QFETCH(double, size);
    QFETCH(QString, text);
    QFETCH(int, x);

    TPrevX c;
    c.MapMode = millimetres ? TPrevMapModes::pmmLo : TPrevMapModes::pmmHi;
    c.MarginLeft = margin;
    c.BeginDoc();
    SetGothic(c, size);
    if (right)
        c.TextOutRight(x1, x2, 0, pad, text);
    else
        c.TextOutCentered(x1, x2, 0, text);
    c.EndDoc();
    const PageItem &item = c.Page(0).items.at(0);
    QCOMPARE(item.from.x(), x);
    // With no pad the text must end exactly on the cell's right edge as the canvas converts it,
    // margin included: for "ABC" with margin 150, 1897 + 53 = 1950.
    if (right && pad == 0)
        QCOMPARE(item.from.x() + item.size.width(), c.ToDeviceX(x2));
}

void tst_PageCanvas::brushAndTextBackground()
{
    TPrevX c;
    c.BeginDoc();
    SetGothic(c);
    TPageCanvas &pc = c.PageCanvas();
    pc.Brush.Color = QColor(255, 255, 0);
    c.TextOutAt(0, 0, QStringLiteral("あ")); // a solid brush fills the text's background
    c.TextOutScaled(0, 100, QStringLiteral("あいう"), 50, 90);
    // Scaled text leaves the brush clear for whatever is drawn next. Code that wants a background
    // or a fill after it has to set the style again, as the two calls below show.
    QCOMPARE(pc.Brush.Style, TBrushStyle::bsClear); // and stays clear
    c.TextOutAt(0, 200, QStringLiteral("あ"));
    c.FillRect(0, 300, 10, 310); // a clear brush fills nothing
    c.EndDoc();

    const auto &items = c.Page(0).items;
    // Four drawing calls, three items: the fill with the clear brush leaves none. The first item
    // still has its solid yellow brush, so an item keeps the brush as it was when drawn.
    QCOMPARE(items.size(), std::size_t(3));
    QCOMPARE(items[0].brush.Style, TBrushStyle::bsSolid);
    QCOMPARE(items[0].brush.Color, QColor(255, 255, 0));
    QCOMPARE(items[1].brush.Style, TBrushStyle::bsClear);
    QCOMPARE(items[1].widthPercent, 50);
    QCOMPARE(items[1].angle, 90);
    // The width is scaled by the percentage but not turned with the text: at 90 degrees it is
    // still the length along the line of writing.
    QCOMPARE(items[1].size.width(), 53); // half of 106
    QCOMPARE(items[2].brush.Style, TBrushStyle::bsClear);
}

void tst_PageCanvas::eachPageStartsWithFreshCanvas()
{
    TPrevX c;
    c.BeginDoc();
    TPageCanvas &pc = c.PageCanvas();
    pc.Font.Name = QStringLiteral("ＭＳ 明朝");
    pc.Font.Bold = true;
    pc.Pen.Width = 9;
    pc.Brush.Style = TBrushStyle::bsClear;
    // Moves the pen so that the end of the test can tell whether the position is reset as well:
    // the line on page two must start at (0, 0), not at (100, 100).
    c.MoveTo(100, 100);
    c.NewPage();
    QCOMPARE(c.PageCanvas().Font, TFont());
    QCOMPARE(c.PageCanvas().Pen, TPen());
    QCOMPARE(c.PageCanvas().Brush, TBrush());
    c.LineTo(10, 10);
    c.EndDoc();
    QCOMPARE(c.Page(1).items.at(0).from, QPoint(0, 0));
}

void tst_PageCanvas::failuresRaise_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("overflow");
    QTest::newRow("before BeginDoc") << 0 << false;
    QTest::newRow("after EndDoc") << 1 << false;
    QTest::newRow("NewPage after EndDoc") << 2 << false;
    QTest::newRow("coordinate plus margin") << 3 << true;
    QTest::newRow("coordinate times resolution") << 4 << true;
    QTest::newRow("right end minus pad") << 5 << true;
}

void tst_PageCanvas::failuresRaise()
{
    QFETCH(int, step);
    QFETCH(bool, overflow);
    TPrevX c;
    // Step 0 never begins a document, steps 1 and 2 begin and end one, and steps 3 to 5 leave it
    // open so that the coordinate alone can be the cause of the failure.
    if (step >= 1) {
        c.BeginDoc();
        if (step <= 2)
            c.EndDoc();
    }
    try {
        switch (step) {
        case 0:
        case 1: c.TextOutAt(0, 0, QStringLiteral("x")); break;
        case 2: c.NewPage(); break;
        // The margin is read when the call is made, not at BeginDoc, so setting it here takes
        // effect: INT_MAX + 1 does not fit an int and has to raise instead of wrapping.
        case 3: c.MarginLeft = INT_MAX; c.MoveTo(1, 0); break;
        // 21474836 fits an int by itself; only the multiplication by the resolution leaves the
        // range.
        case 4: c.LineTo(INT_MAX / 100, 0); break;
        case 5: c.TextOutRight(0, INT_MIN, 0, 1, QStringLiteral("x")); break;
        }
        QFAIL("no failure raised");
    } catch (const PageCoordinateOverflow &) {
        // This handler stands before the general one, so an overflow is told apart even if its
        // class derives from EPrevError.
        QVERIFY(overflow);
    } catch (const EPrevError &) {
        QVERIFY(!overflow);
    }
}

void tst_PageCanvas::pagesAndZoom()
{
    TPrevX c;
    QCOMPARE(c.ZoomScale(), 25);
    // Values outside the range, 24 and 401 being the nearest misses, are ignored rather than
    // clamped: clamping would leave 400 after the last one.
    for (int z : {20, 500, 24, 401})
        c.SetZoomScale(z);
    QCOMPARE(c.ZoomScale(), 25);
    c.SetZoomScale(400);
    QCOMPARE(c.ZoomScale(), 400);

    c.BeginDoc();
    c.NewPage();
    c.NewPage();
    c.EndDoc();
    QCOMPARE(c.PageCount(), 3);
    for (int p : {0, 4, 1})
        c.SetPage(p);
    QCOMPARE(c.CurrentPage(), 1);
    c.SetPage(3);
    QCOMPARE(c.CurrentPage(), 3);
    c.BeginDoc(); // a new document shows its first page
    c.EndDoc();
    QCOMPARE(c.CurrentPage(), 1);
    QCOMPARE(c.PageCount(), 1);

    // At 100 % an A4 page is its real size on a 96 dpi screen.
    c.SetZoomScale(100);
    // 210 mm / 25.4 x 96 = 793.7 and 297 mm / 25.4 x 96 = 1122.5, both rounded to the nearest
    // pixel.
    QCOMPARE(c.PreviewPageSize(96), QSize(794, 1123));
}

void tst_PageCanvas::fontFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::newRow("gothic") << "ＭＳ ゴシック" << "IPAGothic";
    QTest::newRow("proportional gothic") << "ＭＳ Ｐゴシック" << "IPAPGothic";
    QTest::newRow("mincho") << "ＭＳ 明朝" << "IPAMincho";
    QTest::newRow("proportional mincho") << "ＭＳ Ｐ明朝" << "IPAPMincho";
}

void tst_PageCanvas::fontFaces()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    TFont font;
    font.Name = name;
    QCOMPARE(MapFontFace(name), family);
    // The face must be installed: the matched font is the IPA font itself.
    QCOMPARE(QFontInfo(ReferenceFont(font)).family(), family);
}

void tst_PageCanvas::pdfPaperSizes_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSizeF>("points");
    QTest::newRow("A4 portrait") << 9 << 1 << QSizeF(595.28, 841.89);
    QTest::newRow("A4 landscape") << 9 << 2 << QSizeF(841.89, 595.28);
    QTest::newRow("JIS B5 portrait") << 13 << 1 << QSizeF(515.91, 728.50);
}

void tst_PageCanvas::pdfPaperSizes()
{
    QFETCH(int, paper);
    QFETCH(int, orientation);
    QFETCH(QSizeF, points);

    TPrevX c;
    c.Title = QStringLiteral("用紙");
    c.SetPaper(paper, orientation);
    c.SetPaper(8, 1); // not a paper of the canvas: ignored
    c.BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            c.NewPage();
        SetGothic(c);
        c.TextOutAt(0, 0, QStringLiteral("%1頁").arg(page));
    }
    c.EndDoc();
    // Choosing the paper of the next report leaves the recorded pages on theirs.
    c.SetPaper(DMPAPER_A4, orientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("paper.pdf"));
    QString error;
    QVERIFY2(WritePdf(c, file, &error), qPrintable(error));
    const PdfInfo info = ReadPdf(file);
    QCOMPARE(info.pages, 3);
    QCOMPARE(info.sizes.size(), 3);
    for (const QSizeF &s : info.sizes) {
        // PDF writers give the standard sizes in whole points (JIS B5: 516 x 729).
        QVERIFY2(qAbs(s.width() - points.width()) < 1.0 && qAbs(s.height() - points.height()) < 1.0,
                 qPrintable(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height())));
    }
}

void tst_PageCanvas::pdfUnwritable()
{
    TPrevX c;
    QString error;
    QVERIFY(!WritePdf(c, QStringLiteral("/nonexistent-folder/x.pdf"), &error)); // no pages
    QVERIFY(!error.isEmpty());
    c.BeginDoc();
    c.EndDoc();
    error.clear();
    QVERIFY(!WritePdf(c, QStringLiteral("/nonexistent-folder/x.pdf"), &error));
    QVERIFY(error.contains(QStringLiteral("PDF")));
}

void tst_PageCanvas::pdfOnFullDisk_data()
{
    QTest::addColumn<int>("spaceLeft"); // bytes still free when the file is written
    QTest::addColumn<int>("pages");
    QTest::newRow("disk full") << 0 << 1;
    QTest::newRow("fills up partway") << 8192 << 60;
}

// A PDF file that does not fit on the disk is refused with the reason, and an older file of the
// name stays whole.
void tst_PageCanvas::pdfOnFullDisk()
{
    QFETCH(int, spaceLeft);
    QFETCH(int, pages);
    FullDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system to fill: ") + disk.why()));
    const QString file = disk.filePath(QStringLiteral("report.pdf"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write("%PDF-1.4 the older report") > 0);
    }
    const QString room = disk.filePath(QStringLiteral("room"));
    {
        QFile f(room);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(QByteArray(spaceLeft, 'r')), qint64(spaceLeft));
    }
    QVERIFY(disk.fill());
    QVERIFY(QFile::remove(room));
    TPrevX c;
    c.BeginDoc();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            c.NewPage();
        c.TextOutAt(0, 0, QStringLiteral("頁 %1").arg(i + 1));
    }
    c.EndDoc();
    QString error;
    QVERIFY(!WritePdf(c, file, &error));
    QVERIFY2(error.startsWith(QStringLiteral("PDFファイルを書き込めません。\n%1\n").arg(file)), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("ディスクの空き容量が足りません。")), qPrintable(error));
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("%PDF-1.4 the older report"));
    disk.free();
    QVERIFY2(WritePdf(c, file, &error), qPrintable(error));
    QVERIFY(QFileInfo(file).size() > spaceLeft);
}

namespace {

bool Dark(const QImage &img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 128;
}

int DarkCount(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Dark(img, x, y) ? 1 : 0;
    return n;
}

} // namespace

void tst_PageCanvas::renderedPixels()
{
    TPrevX c;
    c.BeginDoc();
    TPageCanvas &pc = c.PageCanvas();
    pc.Pen.Width = 24; // 1 mm
    c.MoveTo(200, 1000);
    c.LineTo(1800, 1000);
    pc.Pen.Width = 0; // hairline
    c.MoveTo(1500, 1200);
    c.LineTo(1500, 1400);
    pc.Brush.Color = QColor(0x33, 0x66, 0xcc);
    c.FillRect(400, 1500, 800, 1600);
    pc.Brush.Style = TBrushStyle::bsClear;
    SetGothic(c, 20);
    c.TextOutAt(300, 2000, QStringLiteral("■"));
    c.TextOutRight(0, 1800, 2200, 0, QStringLiteral("■"));
    c.TextOutAt(300, 2600, QStringLiteral("日本語"));
    pc.Brush.Style = TBrushStyle::bsSolid;
    pc.Brush.Color = QColor(255, 255, 0);
    c.TextOutAt(300, 2400, QStringLiteral("　")); // a blank with the brush behind it
    c.EndDoc();

    // One pixel per tenth of a millimetre.
    QImage img(2100, 2970, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    PlayPage(p, c, 0, QRectF(0, 0, 2100, 2970));
    p.end();

    // The thick line: ink on it, none 1 mm above or below or before its start.
    QVERIFY(Dark(img, 1000, 1000));
    QVERIFY(Dark(img, 1000, 1003));
    QVERIFY(!Dark(img, 1000, 1010));
    QVERIFY(!Dark(img, 1000, 990));
    QVERIFY(!Dark(img, 180, 1000));
    // The hairline.
    QVERIFY(Dark(img, 1500, 1300));
    QVERIFY(!Dark(img, 1504, 1300));
    // The fill in its colour, and only inside its corners.
    QCOMPARE(QColor(img.pixel(600, 1550)), QColor(0x33, 0x66, 0xcc));
    QCOMPARE(QColor(img.pixel(600, 1605)), QColor(Qt::white));
    QCOMPARE(QColor(img.pixel(395, 1550)), QColor(Qt::white));

    // A 20 point text cell is 71 units wide: ink inside the cell, none beside or above it.
    const PageItem *square = &c.Page(0).items[3];
    QCOMPARE(square->from, QPoint(300, 2000));
    QCOMPARE(square->size.width(), 71);
    const QRect cell(square->from, square->size);
    QVERIFY(DarkCount(img, cell) > cell.width() * cell.height() / 3);
    QCOMPARE(DarkCount(img, QRect(cell.left() - 25, cell.top(), 20, cell.height())), 0);
    QCOMPARE(DarkCount(img, QRect(cell.right() + 5, cell.top(), 20, cell.height())), 0);
    QCOMPARE(DarkCount(img, QRect(cell.left(), cell.top() - 25, cell.width(), 20)), 0);
    // The right-aligned one ends at x 1800.
    const QRect rightCell(c.Page(0).items[4].from, c.Page(0).items[4].size);
    QCOMPARE(rightCell.left() + rightCell.width(), 1800);
    QVERIFY(DarkCount(img, rightCell) > rightCell.width() * rightCell.height() / 3);
    QCOMPARE(DarkCount(img, QRect(1802, rightCell.top(), 30, rightCell.height())), 0);
    // Japanese text is drawn (glyphs, not blanks) within its cell.
    const QRect textCell(c.Page(0).items[5].from, c.Page(0).items[5].size);
    QCOMPARE(textCell.width(), 212);
    QVERIFY(DarkCount(img, textCell) > 500);
    QCOMPARE(DarkCount(img, QRect(textCell.right() + 5, textCell.top(), 30, textCell.height())), 0);
    // The solid brush behind the blank.
    QCOMPARE(QColor(img.pixel(310, 2420)), QColor(255, 255, 0));
}

QTEST_MAIN(tst_PageCanvas)
#include "tst_pagecanvas.moc"
