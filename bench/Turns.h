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

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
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
