// The customer register over many customers: opening the window (its list of every customer and
// the first record), moving the list to a customer by ID, a search by the start of a name, and
// one save (which reads the list again), each next to its floor: the list's SELECT read into
// memory, and a scan of those rows in memory for the same customer.
// Usage: bench_customers [N]   (default 100,000). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "data/DataModule.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "masters/Customer.h"
#include "masters/ui/CustomerWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

const char16_t *Names[] = {u"喫茶ポプラ", u"レストラン桜", u"食堂あおば", u"割烹みやび", u"カフェ・ルポ",
                           u"居酒屋だるま", u"ベーカリー麦", u"仕出し弁当まるや", u"ホテル青葉台", u"寿司処いなせ"};

QString nameAt(int i)
{
    return QString::fromUtf16(Names[i % 10]) + QStringLiteral(" %1").arg(i, 6, 10, QChar(u'0'));
}

void fill(Db &db, int n)
{
    DbTransaction tx(db);
    DbBulkInsert bulk(db, QStringLiteral("Customer"),
                      {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("Address1"),
                       QStringLiteral("Address2"), QStringLiteral("Tel"), QStringLiteral("Fix_0"), QStringLiteral("Fix_1"),
                       QStringLiteral("Fix_2"), QStringLiteral("Fix_3"), QStringLiteral("FirstClaim")});
    for (int i = 0; i < n; ++i) {
        bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), nameAt(i),
                    QStringLiteral("東京都港区南青山%1-%2").arg(i % 9 + 1).arg(i % 30 + 1),
                    i % 3 == 0 ? QStringLiteral("第%1ビル").arg(i % 50) : QString(),
                    QStringLiteral("03-%1-%2").arg(1000 + i % 9000).arg(i % 10000, 4, 10, QChar(u'0')), i % 3,
                    i % 4 == 0 ? 31 : 20, 1, 10, Currency::fromYen(i % 1000));
    }
    bulk.finish();
    tx.commit();
}

struct ListRow {
    qint64 id;
    QString no, name, address1, address2, tel, deal, closing;
};

// The floor of opening the list: its SELECT, every row read into memory.
std::vector<ListRow> readList(Db &db)
{
    std::vector<ListRow> rows;
    DbQuery q(db, CustomerListSql());
    q.exec();
    while (q.next())
        rows.push_back({q.int64(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), q.text(7)});
    return rows;
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-34s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, what, layer, floor, layer / floor);
}

void measure(const char *engine, Tdm &dm, int n)
{
    Db &db = *dm.db();
    QElapsedTimer t;
    t.start();
    readList(db); // the first read warms the engine's cache for both
    t.restart();
    const std::vector<ListRow> rows = readList(db);
    const double floorOpen = seconds(t);

    Services services(dm);
    TfmCustomer w(services);
    const double open = seconds(t);
    if (w.DBGrid1->recordCount() != n)
        std::fprintf(stderr, "%s: the list holds %d rows, not %d\n", engine, w.DBGrid1->recordCount(), n);

    // A customer near the end of the list, by ID.
    const qint64 wanted = rows[size_t(n - 7)].id;
    t.restart();
    qint64 found = 0;
    for (const ListRow &r : rows)
        if (r.id == wanted) {
            found = r.id;
            break;
        }
    const double floorLocate = seconds(t);
    w.locateKey(wanted);
    const double locate = seconds(t);
    if (found != wanted || w.DBGrid1->currentValue(QStringLiteral("ID")).toLongLong() != wanted)
        std::fprintf(stderr, "%s: locate missed\n", engine);

    // The start of a name far down the list.
    const QString prefix = nameAt(n - 3).left(nameAt(n - 3).size() - 1);
    t.restart();
    const ListRow *hit = nullptr;
    for (const ListRow &r : rows)
        if (r.no.contains(prefix) || r.tel.contains(prefix) || r.name.contains(prefix) || r.address1.contains(prefix)) {
            hit = &r;
            break;
        }
    const double floorSearch = seconds(t);
    w.Edit1->setText(prefix);
    w.SearchButtonClick();
    const double search = seconds(t);
    if (!hit || w.DBGrid1->currentValue(QStringLiteral("ID")).toLongLong() != hit->id)
        std::fprintf(stderr, "%s: search missed\n", engine);

    // One save of the record shown: one transaction, then the list is read again.
    w.Memo->setText(QStringLiteral("bench"));
    Q_EMIT w.Memo->textEdited(QStringLiteral("bench"));
    t.restart();
    if (!w.SaveCustomer())
        std::fprintf(stderr, "%s: save failed\n", engine);
    const double save = seconds(t);

    std::printf("%-10s %d customers\n", engine, n);
    line(engine, "open (list + first record)", open, floorOpen);
    line(engine, "locate by ID (list + record)", locate, floorLocate);
    line(engine, "search by name start", search, floorSearch);
    line(engine, "save + list read again", save, floorOpen);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;

    QTemporaryDir dir;
    fill(*NewBenchSqlite(dir.path()), n);
    {
        Tdm dm;
        dm.sessionSettings.SessionType = 0;
        dm.sessionSettings.LocalDatabase = dir.path();
        if (!dm.connectDatabase())
            return 1;
        measure("SQLite", dm, n);
    }

    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        const PgConnectParams &p = pg.params();
        {
            auto db = pg.openWithSchema();
            fill(*db, n);
            db->exec(QStringLiteral("ANALYZE"));
        }
        {
            Tdm dm;
            dm.remoteSessionAllowed = true;
            dm.sessionSettings.SessionType = 1;
            dm.sessionSettings.RemoteHost = p.hostOrAddress();
            dm.sessionSettings.RemotePort = std::uint16_t(p.port);
            dm.sessionSettings.RemoteUser = p.user;
            dm.sessionSettings.RemotePassword = p.password;
            dm.sessionSettings.RemoteDatabase = p.database;
            if (dm.connectDatabase())
                measure("PostgreSQL", dm, n);
        }
    }
    return 0;
}
