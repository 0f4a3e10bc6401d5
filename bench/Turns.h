#pragma once

// Program and floor timed in alternating turns, three of each, the best time of each counting, so
// that a change in the machine's load during the run, a cold cache or freshly written pages favour
// neither side. The order is floor, program; program, floor; floor, program: each goes first and
// last by turns. Where the floor needs what the program wrote (the rows to write again), the program
// starts instead: program, floor; floor, program; program, floor.
//
// A side is a callable. When it returns nothing, the whole call is timed; when it returns a double,
// that is the seconds of its measured work, so a turn that changes the database can first bring it
// back to its starting state (a fresh copy, an undo) outside the timing.

#include "BenchDatabases.h"
#include "data/DbQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct TurnTimes {
    double program = std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
    double ratio() const { return program / floor; }
};

// The seconds `work()` takes.
template <typename Work>
double TimedSeconds(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    std::forward<Work>(work)();
    return timer.nsecsElapsed() / 1e9;
}

template <typename Side>
double TurnSeconds(Side &side)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Side &>>)
        return TimedSeconds(side);
    else
        return double(side());
}

enum class FirstTurn { Floor, Program };

// The best of `turns` turns of each side, alternating.
template <typename Program, typename Floor>
TurnTimes BestOfAlternatingTurns(Program program, Floor floor, FirstTurn first = FirstTurn::Floor, int turns = 3)
{
    TurnTimes best;
    const int floorAt = first == FirstTurn::Floor ? 0 : 1;
    for (int turn = 0; turn < turns; ++turn) {
        for (int part = 0; part < 2; ++part) {
            if ((turn + part) % 2 == floorAt)
                best.floor = std::min(best.floor, TurnSeconds(floor));
            else
                best.program = std::min(best.program, TurnSeconds(program));
        }
    }
    return best;
}

// A new, empty database for one turn of a benchmark that writes, so that every turn starts from the
// same state: a SQLite file in a folder of its own (`folder` + `name`), or, when `server` is given, a
// PostgreSQL database made on it. Removed, or dropped, with the object.
class TurnDatabase {
public:
    TurnDatabase(const QString &folder, const std::optional<PgConnectParams> &server, const QString &name)
    {
        if (server) {
            m_postgres.emplace(*server, name);
            m_db = m_postgres->open();
        } else {
            m_folder = QDir(folder).filePath(name);
            QDir().mkpath(m_folder);
            SqliteOptions o;
            o.create = true;
            m_db = Db::openFolder(m_folder, o);
        }
    }
    ~TurnDatabase()
    {
        m_db.reset();
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }
    TurnDatabase(const TurnDatabase &) = delete;
    TurnDatabase &operator=(const TurnDatabase &) = delete;

    Db &db() { return *m_db; }

private:
    QString m_folder;
    std::optional<BenchPostgresDatabase> m_postgres;
    std::unique_ptr<Db> m_db;
};

// What a side wrote, to be compared with the other's: every row each statement returns, every value
// as text, hashed (each statement orders its rows).
inline QByteArray RowsDigest(Db &db, std::initializer_list<const char *> statements)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const char *sql : statements) {
        DbQuery q(db, QString::fromUtf8(sql));
        q.exec();
        while (q.next())
            for (int c = 0; c < q.columnCount(); ++c) {
                hash.addData(q.isNull(c) ? QByteArray("\\N") : q.value(c).toString().toUtf8());
                hash.addData(QByteArrayView("|"));
            }
    }
    return hash.result();
}

// "($1, ..., $w), (...)": the values of a statement of `rows` rows of `width` parameters each, a
// constant after them when given.
inline QByteArray ValueRows(int rows, int width, const QByteArray &constant = {})
{
    QByteArray out;
    for (int r = 0; r < rows; ++r) {
        out += r ? ", (" : "(";
        for (int c = 1; c <= width; ++c) {
            out += '$' + QByteArray::number(r * width + c);
            if (c < width)
                out += ", ";
        }
        if (!constant.isEmpty())
            out += ", " + constant;
        out += ')';
    }
    return out;
}
