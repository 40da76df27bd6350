#include "controller/WayOutTable.h"

#include <gtest/gtest.h>

namespace
{
using Way = WayOutTable::Way;
using Work = WayOutTable::Work;
using Cell = WayOutTable::Cell;
} // namespace

// The cells the leaving sequences depend on, those that were each a case of
// their own before included: a signal at a pressed Save As, the page's close
// after a failed one, the display's loss with a written Save As not
// followed up, Open from Cloud during a pressed or an unanswered one.
TEST (WayOutTable, EachWayOutDoesWhatItsCellSays)
{
    struct Case
    {
        Way way;
        Work work;
        Cell expected;
    };
    const Case cases[] {
        { Way::signal, Work::saveAsPressed, Cell::endUnwrittenTold },
        { Way::displayLost, Work::saveAsPressed, Cell::endUnwrittenTold },
        { Way::quit, Work::saveAsPressed, Cell::waitAndWrite },
        { Way::pageClose, Work::saveAsPressed, Cell::waitAndWrite },
        { Way::openRecent, Work::saveAsPressed, Cell::waitAndWrite },
        { Way::openFromCloud, Work::saveAsPressed, Cell::waitAndWrite },
        { Way::openFromCloud, Work::saveAsUnanswered, Cell::endCancelled },
        { Way::signal, Work::saveAsWriting, Cell::waitAndWrite },
        { Way::secondRequest, Work::saveAsWriting, Cell::endAtOnce },
        { Way::signal, Work::changeNotWritten, Cell::waitAndWrite },
        { Way::signal, Work::saveAsFailed, Cell::endUnwrittenTold },
        { Way::displayLost, Work::saveAsFailed, Cell::endUnwrittenTold },
        { Way::pageClose, Work::saveAsFailed, Cell::askNotSaved },
        { Way::openRecent, Work::saveAsFailed, Cell::askNotSaved },
        { Way::quit, Work::saveAsFailed, Cell::askNotSaved },
        { Way::openRecent, Work::confirmOnItsWay, Cell::waitAndWrite },
        { Way::pageClose, Work::confirmOnItsWay, Cell::waitAndWrite },
        { Way::displayLost, Work::saveAsWrittenNotFollowedUp, Cell::waitAndWrite },
        { Way::signal, Work::saveAsWrittenNotFollowedUp, Cell::waitAndWrite },
        { Way::quit, Work::saveAsUnanswered, Cell::endCancelled },
        { Way::signal, Work::saveAsUnanswered, Cell::endCancelled },
        { Way::pageClose, Work::changeNotWritten, Cell::endCancelled },
        { Way::quit, Work::changeNotWritten, Cell::waitAndWrite },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WayOutTable::cell (c.way, c.work), c.expected)
            << WayOutTable::nameOf (c.way) << " at " << WayOutTable::nameOf (c.work) << ": "
            << WayOutTable::nameOf (WayOutTable::cell (c.way, c.work));
}

// The rule every cell keeps: nobody is asked where nobody can answer, and
// nothing ends untold there; only what the user never confirmed is
// cancelled; a second request ends at once whatever the work.
TEST (WayOutTable, NoCellAsksNobodyOrDropsConfirmedWork)
{
    for (int w = 0; w < WayOutTable::kWays; ++w)
        for (int s = 0; s < WayOutTable::kWorks; ++s)
        {
            const auto way = static_cast<Way> (w);
            const auto work = static_cast<Work> (s);
            const auto cell = WayOutTable::cell (way, work);
            SCOPED_TRACE (std::string (WayOutTable::nameOf (way)) + " at " + WayOutTable::nameOf (work));
            EXPECT_EQ (cell == Cell::endAtOnce, way == Way::secondRequest);
            if (cell == Cell::askNotSaved)
            {
                EXPECT_TRUE (WayOutTable::someoneCanAnswer (way));
            }
            if (cell == Cell::endUnwrittenTold)
            {
                EXPECT_FALSE (WayOutTable::someoneCanAnswer (way));
            }
            if (cell == Cell::endCancelled)
            {
                EXPECT_TRUE (work == Work::saveAsUnanswered || (work == Work::changeNotWritten && way == Way::pageClose));
            }
            if (work == Work::saveAsFailed && way != Way::secondRequest)
            {
                EXPECT_EQ (cell, WayOutTable::someoneCanAnswer (way) ? Cell::askNotSaved : Cell::endUnwrittenTold);
            }
        }
    EXPECT_TRUE (WayOutTable::notesBeforeWaiting (Way::signal));
    EXPECT_TRUE (WayOutTable::notesBeforeWaiting (Way::displayLost));
    EXPECT_FALSE (WayOutTable::notesBeforeWaiting (Way::quit));
}
