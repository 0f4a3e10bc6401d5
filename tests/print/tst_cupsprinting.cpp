// Printing to a real printer queue: the test starts a CUPS scheduler of its own (its own
// configuration, spool and socket, so it meets nothing else on the machine) with cups-pdf queues,
// prints reports from the print dialog, and reads what the queue wrote with pdfinfo and pdftotext:
// the report's paper, its page count and its text. A printer that goes away between listing and
// printing is told, and the pages are kept.
//
// cups-pdf runs as root only, so the scheduler must be root; it gets a private /etc/cups (where
// cups-pdf reads its settings) in a mount namespace of its own. Where that cannot be had, the test
// is skipped with the reason.
#include "PrivateHome.h"
#include "print/ListReport.h"
#include "print/ui/PagePrinter.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "print/ui/PrinterPropertiesDialog.h"

#include "common/IniFile.h"
#include "common/Messages.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

const QString Cupsd = QStringLiteral("/usr/sbin/cupsd");
const QString CupsPdfBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString CupsPdfPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// Runs until the condition holds or the time is up (the time only bounds a failure).
bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool WriteText(const QString &file, const QString &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// A CUPS scheduler of this test.
class CupsServer {
public:
    ~CupsServer() { stop(); }

    // Starts the scheduler; false, with the reason, when this machine cannot run it.
    bool start(QString *why)
    {
        auto fail = [&](const QString &text) {
            *why = text;
            return false;
        };
        if (::geteuid() != 0)
            return fail(QStringLiteral("the cups-pdf backend runs as root only, and this test is not root"));
        for (const QString &file : {Cupsd, CupsPdfBackend, CupsPdfPpd})
            if (!QFileInfo::exists(file))
                return fail(file + QStringLiteral(" is missing (scripts/setup.sh installs cups and printer-driver-cups-pdf)"));
        for (const char *tool : {"unshare", "runuser", "lpadmin", "lpstat", "pdfinfo", "pdftotext"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin")}).isEmpty())
                return fail(QStringLiteral("%1 is missing").arg(QString::fromLatin1(tool)));
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QDir base(m_dir.path());
        // The scheduler's filters run as the user lp: they must reach the folder.
        QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther);
        for (const char *sub : {"etc", "spool", "cache", "state", "tmp", "log", "out", "anon", "pdfspool", "ppd"})
            base.mkpath(QString::fromLatin1(sub));
        if (const group *lp = ::getgrnam("lp")) {
            if (::chown(QFile::encodeName(base.filePath(QStringLiteral("tmp"))).constData(), 0, lp->gr_gid) != 0)
                return fail(QStringLiteral("cannot hand the temporary folder to the group lp"));
            QFile::setPermissions(base.filePath(QStringLiteral("tmp")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                                          | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        }
        // The queue's filters run as the user lp and write into the scheduler's TempDir: where lp
        // cannot (a temporary folder above it that lp may not enter), every job would wait until the
        // test's watchdog ends the run. Said at once, as a reason to skip.
        {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::MergedChannels);
            probe.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("lp"), QStringLiteral("--"), QStringLiteral("sh"),
                                                    QStringLiteral("-c"), QStringLiteral(": > \"$0/.probe\" && rm -f \"$0/.probe\""),
                                                    base.filePath(QStringLiteral("tmp"))});
            const bool finished = probe.waitForFinished(30000);
            if (!finished || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                return fail(QStringLiteral("the queue's filters (user lp) cannot write %1: %2")
                                .arg(base.filePath(QStringLiteral("tmp")),
                                     finished ? QString::fromLocal8Bit(probe.readAll()).trimmed() : probe.errorString()));
        }
        m_socket = base.filePath(QStringLiteral("cups.sock"));
        const QString filesConf = base.filePath(QStringLiteral("cups-files.conf"));
        const QString cupsdConf = base.filePath(QStringLiteral("cupsd.conf"));
        const bool written =
            WriteText(filesConf, QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                                "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                                "PageLog %1/log/page_log\nPrintcap %1/printcap\n"
                                                "User lp\nGroup lp\nSystemGroup root\n")
                                     .arg(base.path()))
            && WriteText(cupsdConf, QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                                   "DefaultAuthType None\nMaxJobs 0\nPreserveJobHistory Yes\n"
                                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                        .arg(m_socket))
            // cups-pdf reads /etc/cups/cups-pdf.conf: in the scheduler's namespace that is this one,
            // writing each job to out/ as job_<id>-<title>.pdf.
            && WriteText(base.filePath(QStringLiteral("etc/cups-pdf.conf")),
                         QStringLiteral("Out %1/out\nAnonDirName %1/anon\nSpool %1/pdfspool\nLog %1/log\nLabel 1\nGrp root\n")
                             .arg(base.path()));
        if (!written)
            return fail(QStringLiteral("cannot write the scheduler's settings"));

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // The scheduler ends with this process however it ends (a watchdog's abort included):
        // unshare and sh exec into cupsd, which keeps the signal.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.start(QStringLiteral("unshare"),
                      {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                       QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc/cups && exec \"$1\" -f -c \"$2\" -s \"$3\""),
                       base.filePath(QStringLiteral("etc")), Cupsd, cupsdConf, filesConf});
        if (!m_cupsd.waitForStarted(30000))
            return fail(QStringLiteral("unshare did not start: ") + m_cupsd.errorString());
        const bool up = WaitFor(
            [&] {
                return m_cupsd.state() != QProcess::Running
                       || run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QStringLiteral("scheduler is running"));
            },
            60000);
        if (!up || m_cupsd.state() != QProcess::Running) {
            m_cupsd.waitForFinished(1000);
            return fail(QStringLiteral("the scheduler did not come up in its own namespace: ")
                        + QString::fromLocal8Bit(m_cupsd.readAll()).trimmed() + QLatin1Char(' ') + errorLog());
        }
        return true;
    }

    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(30000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(10000);
        }
    }

    const QString &socket() const { return m_socket; }
    QString outputFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("out")); }

    QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll());
    }

    // Adds an enabled cups-pdf queue and waits until the scheduler lists it. The queue turns the
    // job into PostScript with Ghostscript, which carries the characters' codes through to the PDF
    // that cups-pdf makes, so that its text stays readable.
    bool addQueue(const QString &name, QString *why)
    {
        int code = 0;
        const QString out = run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                            QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), CupsPdfPpd,
                                                            QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
                                &code);
        if (code != 0) {
            *why = QStringLiteral("lpadmin could not add the queue: ") + out;
            return false;
        }
        return WaitFor([&] { return run(QStringLiteral("lpstat"), {QStringLiteral("-p"), name}).contains(QStringLiteral("enabled")); },
                       30000);
    }

    bool removeQueue(const QString &name)
    {
        int code = 0;
        run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}, &code);
        return code == 0;
    }

    // The numbers of the finished jobs of a queue.
    QList<int> finishedJobs(const QString &queue) const
    {
        QList<int> ids;
        const QString out = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue});
        static const QRegularExpression line(QStringLiteral("^\\S+-(\\d+)\\s"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(out); it.hasNext();)
            ids << it.next().captured(1).toInt();
        return ids;
    }

    // The file cups-pdf wrote for a job, once the job has finished; empty when it wrote none.
    QString outputOf(int job) const
    {
        // Named from the title, with the job's number before or after it.
        const QRegularExpression name(QStringLiteral("(^job_%1-.*|-job_%1)\\.pdf$").arg(job));
        for (const QString &file : QDir(outputFolder()).entryList({QStringLiteral("*.pdf")}, QDir::Files))
            if (name.match(file).hasMatch())
                return QDir(outputFolder()).filePath(file);
        return QString();
    }

    QString errorLog() const
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(3000)) : QString();
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/mensalto-cups.XXXXXX")};
    QString m_socket;
    QProcess m_cupsd;
    QProcessEnvironment m_env;
};

// What pdfinfo tells of a file: its page count and the size of its first sheet.
struct PdfFacts {
    int pages = 0;
    QSizeF sheet; // points, as the sheet is seen (after its rotation)
    QString error;
};

PdfFacts ReadPdf(const QString &file)
{
    PdfFacts facts;
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    const QRegularExpressionMatch rot = QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(out);
    if (!pages.hasMatch() || !size.hasMatch()) {
        facts.error = out + QString::fromLocal8Bit(p.readAllStandardError());
        return facts;
    }
    facts.pages = pages.captured(1).toInt();
    facts.sheet = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    if (rot.hasMatch() && rot.captured(1).toInt() % 180 == 90)
        facts.sheet.transpose();
    return facts;
}

// The words pdftotext finds on the pages, with their boxes (points, as the page is seen).
struct PdfWord {
    int page = 0; // from 1
    QString text;
    QRectF box;
};

struct PdfText {
    QList<QSizeF> pages;
    QList<PdfWord> words;
    const PdfWord *word(const QString &text) const
    {
        for (const PdfWord &w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    }
};

PdfText ReadPdfText(const QString &file)
{
    PdfText result;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression item(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
        "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = item.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            result.pages << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        result.words << PdfWord{int(result.pages.size()), m.captured(7),
                                QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                                       QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()))};
    }
    return result;
}

constexpr double PointsPerMm = 72.0 / 25.4;

// A report of `pages` pages on the given paper: its title and, on each page, the page's number in
// words a text extractor finds again.
bool DrawTestReport(const ReportJob &job, PaperChoice paper, int pages)
{
    BeginReportDocument(job.canvas, job.settings, job.entry.name, paper);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            job.canvas.NewPage();
        SetPageFont(job.canvas, QStringLiteral("ＭＳ ゴシック"), 14);
        job.canvas.TextOutAt(100, 100, QStringLiteral("印刷試験"));
        job.canvas.TextOutAt(100, 300, QStringLiteral("PAGE-%1-OF-%2").arg(page).arg(pages));
    }
    job.canvas.EndDoc();
    return true;
}

const QString Queue = QStringLiteral("MensaltoTest");

} // namespace

class tst_CupsPrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void printerListShowsTheQueue();
    void jobHasTheReportsPaperPagesAndText_data();
    void jobHasTheReportsPaperPagesAndText();
    void printerGoneBeforePrinting_data();
    void printerGoneBeforePrinting();

private:
    // The print dialog as the program has it, with one report of the given paper attached.
    struct Dialog {
        IniFile ini;
        TfmPrevBox prev;
        TfmPrintDlg dlg{ini, prev};
        QObject window;
        Dialog(const QString &report, PaperChoice paper, int pages)
        {
            dlg.Reports().attach(&window, QStringLiteral("TfmCustomer"), QStringLiteral("PrintCustomerList"),
                                 [=](const ReportJob &job) { return DrawTestReport(job, paper, pages); });
            dlg.ComboBox2->clear();
            dlg.ComboBox2->addItem(report);
            dlg.show();
        }
        bool choosePrinter(const QString &name)
        {
            const int i = dlg.ComboBox1->findText(name);
            if (i < 0)
                return false;
            dlg.ComboBox1->setCurrentIndex(i);
            Q_EMIT dlg.ComboBox1->activated(i);
            return true;
        }
    };

    std::unique_ptr<CupsServer> m_cups;
};

void tst_CupsPrinting::initTestCase()
{
    UsePrivateTestHome();
    m_cups = std::make_unique<CupsServer>();
    QString why;
    if (!m_cups->start(&why))
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler can be started here: ") + why));
    // Every printer this process sees is the private scheduler's.
    qputenv("CUPS_SERVER", m_cups->socket().toLocal8Bit());
    QVERIFY2(m_cups->addQueue(Queue, &why), qPrintable(why + m_cups->errorLog()));
}

void tst_CupsPrinting::cleanupTestCase()
{
    m_cups.reset();
}

void tst_CupsPrinting::printerListShowsTheQueue()
{
    Dialog d(QStringLiteral("普通紙Ａ４（得意先一覧表）"), A4Portrait, 1);
    QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
    QVERIFY(AvailablePrinterNames().contains(Queue));
    QVERIFY(d.dlg.ComboBox1->findText(Queue) >= 0);
    QVERIFY(d.dlg.ComboBox1->findText(PdfPrinterName()) >= 0);
    QVERIFY(d.choosePrinter(Queue));
    // The queue's own properties, in Japanese, take no paper: the report has it.
    QVERIFY(d.dlg.Button2->isEnabled());
    QString shownName;
    QString title;
    d.dlg.RunPropertiesDialog = [&](QDialog &dialog) {
        auto &properties = static_cast<PrinterPropertiesDialog &>(dialog);
        title = properties.windowTitle();
        shownName = properties.NameLabel->text();
        return int(QDialog::Accepted);
    };
    d.dlg.Button2->click();
    QCOMPARE(title, QStringLiteral("プリンタのプロパティ"));
    QCOMPARE(shownName, Queue);
    QVERIFY(d.dlg.OptionsOf(Queue).has_value());
    // The list was read again and the queue is still the chosen printer.
    QCOMPARE(d.dlg.ComboBox1->currentText(), Queue);
    QCOMPARE(d.prev.PrinterName(), Queue);
    QVERIFY(d.choosePrinter(PdfPrinterName()));
    QVERIFY(!d.dlg.Button2->isEnabled());
}

void tst_CupsPrinting::jobHasTheReportsPaperPagesAndText_data()
{
    QTest::addColumn<int>("paperSize");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QSizeF>("paperMm"); // as the report's page is read
    QTest::newRow("A4 portrait") << DMPAPER_A4 << DMORIENT_PORTRAIT << 2 << QSizeF(210, 297);
    QTest::newRow("A4 landscape") << DMPAPER_A4 << DMORIENT_LANDSCAPE << 2 << QSizeF(297, 210);
    QTest::newRow("JIS B5") << DMPAPER_B5 << DMORIENT_PORTRAIT << 3 << QSizeF(182, 257);
}

void tst_CupsPrinting::jobHasTheReportsPaperPagesAndText()
{
    QFETCH(int, paperSize);
    QFETCH(int, orientation);
    QFETCH(int, pages);
    QFETCH(QSizeF, paperMm);
    ScriptedMessages messages;
    Dialog d(QStringLiteral("普通紙Ａ４（得意先一覧表）"), PaperChoice{paperSize, orientation}, pages);
    QVERIFY(d.choosePrinter(Queue));
    const QList<int> before = m_cups->finishedJobs(Queue);
    d.dlg.BitBtn1->click();
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
    QVERIFY(!d.dlg.isVisible());

    // The job finishes in the queue and leaves its file behind.
    QList<int> after;
    // A filter that fails stops the queue: that ends the wait too, and the test fails with the log.
    bool stopped = false;
    QVERIFY2(WaitFor(
                 [&] {
                     if ((after = m_cups->finishedJobs(Queue)).size() > before.size())
                         return true;
                     stopped = m_cups->run(QStringLiteral("lpstat"), {QStringLiteral("-p"), Queue}).contains(QStringLiteral("disabled"));
                     return stopped;
                 },
                 180000),
             qPrintable(m_cups->errorLog()));
    QVERIFY2(!stopped, qPrintable(QStringLiteral("the queue stopped: ") + m_cups->errorLog()));
    int job = 0;
    for (int id : after)
        if (!before.contains(id))
            job = id;
    const QString file = m_cups->outputOf(job);
    QVERIFY2(!file.isEmpty(), qPrintable(QStringLiteral("job %1 wrote no file\n").arg(job) + m_cups->errorLog()));

    const PdfFacts facts = ReadPdf(file);
    QVERIFY2(facts.error.isEmpty(), qPrintable(facts.error));
    QCOMPARE(facts.pages, pages);
    // The sheet is the report's paper. A printer takes a landscape page on the sheet turned: the
    // text then runs along the sheet's long side.
    const QSizeF paperPt = paperMm * PointsPerMm;
    const auto near = [](double a, double b) { return qAbs(a - b) < 2.5; };
    const bool sameSheet = (near(facts.sheet.width(), paperPt.width()) && near(facts.sheet.height(), paperPt.height()))
                           || (near(facts.sheet.width(), paperPt.height()) && near(facts.sheet.height(), paperPt.width()));
    QVERIFY2(sameSheet, qPrintable(QStringLiteral("sheet %1 x %2 pt").arg(facts.sheet.width()).arg(facts.sheet.height())));

    const PdfText text = ReadPdfText(file);
    QCOMPARE(text.pages.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        const PdfWord *mark = text.word(QStringLiteral("PAGE-%1-OF-%2").arg(page).arg(pages));
        QVERIFY2(mark, qPrintable(QStringLiteral("page %1 not found").arg(page)));
        QCOMPARE(mark->page, page);
        const QSizeF sheet = text.pages.at(page - 1);
        const bool runsDown = mark->box.height() > mark->box.width();
        const bool landscapeContent = (sheet.width() > sheet.height()) != runsDown;
        QCOMPARE(landscapeContent, paperMm.width() > paperMm.height());
    }
    QVERIFY(text.word(QStringLiteral("印刷試験")));
}

void tst_CupsPrinting::printerGoneBeforePrinting_data()
{
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("print button") << false;
    QTest::newRow("from the preview") << true;
}

void tst_CupsPrinting::printerGoneBeforePrinting()
{
    QFETCH(bool, fromPreview);
    const QString gone = QStringLiteral("MensaltoGone%1").arg(fromPreview ? 2 : 1);
    QString why;
    QVERIFY2(m_cups->addQueue(gone, &why), qPrintable(why));
    ScriptedMessages messages;
    Dialog d(QStringLiteral("普通紙Ａ４（得意先一覧表）"), A4Portrait, 2);
    QVERIFY(QTest::qWaitForWindowExposed(&d.dlg));
    // Listed and chosen, then taken off the system before the job.
    QVERIFY(d.choosePrinter(gone));
    const QList<int> before = m_cups->finishedJobs(gone);
    QVERIFY(m_cups->removeQueue(gone));

    if (fromPreview) {
        bool stillShown = false;
        int pagesShown = 0;
        QTimer::singleShot(0, &d.prev, [&] {
            d.prev.APrintBtn->trigger();
            stillShown = d.prev.isVisible();
            pagesShown = d.prev.PrevX1.PageCount();
            d.prev.ACloseBtn->trigger();
        });
        d.dlg.BitBtn2->click();
        // The preview stayed open with its pages.
        QVERIFY(stillShown);
        QCOMPARE(pagesShown, 2);
    } else {
        d.dlg.BitBtn1->click();
    }
    QCOMPARE(messages.texts(), QStringList{PrinterGoneText(gone)});
    QVERIFY(!d.prev.Printed());
    // The dialog stays for another printer; its list no longer offers the one that went.
    QVERIFY(d.dlg.isVisible());
    QCOMPARE(d.dlg.ComboBox1->findText(gone), -1);
    QCOMPARE(d.dlg.ComboBox1->currentText(), d.prev.PrinterName());
    QCOMPARE(d.prev.PrevX1.PageCount(), 2);
    QVERIFY(m_cups->finishedJobs(gone).size() <= before.size());
}

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
