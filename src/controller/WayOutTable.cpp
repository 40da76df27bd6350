#include "WayOutTable.h"

namespace
{
using Cell = WayOutTable::Cell;
constexpr Cell W = Cell::waitAndWrite;
constexpr Cell A = Cell::askNotSaved;
constexpr Cell T = Cell::endUnwrittenTold;
constexpr Cell C = Cell::endCancelled;
constexpr Cell E = Cell::endAtOnce;

// Rows in the order of WayOutTable::Work, columns in the order of
// WayOutTable::Way:
//   open, openRecent, newSetup, import, openFromCloud, theTemplate,
//   pageClose, quit, signal, secondRequest, displayLost.
// The same table stands in docs/DESIGN.md ("The setup's file owner").
constexpr Cell kTable[WayOutTable::kWorks][WayOutTable::kWays] {
    // A change not yet written: the way out's own save writes it (the page's
    // close gives back what its page holds unconfirmed and reads the last
    // setup again). A write that fails is the row of a failed write.
    { W, W, W, W, W, W, C, W, W, E, W },
    // A Save As dialog not answered: never confirmed, it ends as cancelled.
    { C, C, C, C, C, C, C, C, C, E, C },
    // Save pressed, its name's check, its held folder or "Replace the file?"
    // under way: the user's work, waited for; nobody answers a signal's or
    // the lost display's question, so it ends unwritten and is told.
    { W, W, W, W, W, W, W, W, T, E, T },
    // A Save As answered, its copy or its write under way: what the disk owes
    // is waited for, a signal's wait within its bound and noted first.
    { W, W, W, W, W, W, W, W, W, E, W },
    // A write that failed: asked where someone can answer, told at the next
    // start where nobody can.
    { A, A, A, A, A, A, A, A, T, E, T },
    // A page's Confirm on its way: carried out first (the wizard's end on a
    // setup never saved through its Save As dialog).
    { W, W, W, W, W, W, W, W, W, E, W },
    // A Save As written, its follow-up not run: the follow-up runs before the
    // way out goes on, the shutdown's included.
    { W, W, W, W, W, W, W, W, W, E, W },
};
} // namespace

WayOutTable::Cell WayOutTable::cell (Way way, Work work)
{
    return kTable[static_cast<int> (work)][static_cast<int> (way)];
}

bool WayOutTable::someoneCanAnswer (Way way)
{
    return way != Way::signal && way != Way::secondRequest && way != Way::displayLost;
}

bool WayOutTable::notesBeforeWaiting (Way way) { return ! someoneCanAnswer (way); }

const char* WayOutTable::nameOf (Way way)
{
    switch (way)
    {
        case Way::open: return "Open";
        case Way::openRecent: return "Open Recent";
        case Way::newSetup: return "New";
        case Way::import: return "Import";
        case Way::openFromCloud: return "Open from Cloud";
        case Way::theTemplate: return "the template";
        case Way::pageClose: return "the page's close";
        case Way::quit: return "the quit";
        case Way::signal: return "a signal";
        case Way::secondRequest: return "a second signal or close";
        case Way::displayLost: return "the display's loss";
    }
    return "?";
}

const char* WayOutTable::nameOf (Work work)
{
    switch (work)
    {
        case Work::changeNotWritten: return "a change not yet written";
        case Work::saveAsUnanswered: return "a Save As dialog not answered";
        case Work::saveAsPressed: return "a Save As pressed";
        case Work::saveAsWriting: return "a Save As copying or writing";
        case Work::saveAsFailed: return "a write that failed";
        case Work::confirmOnItsWay: return "a page's Confirm on its way";
        case Work::saveAsWrittenNotFollowedUp: return "a Save As written, not followed up";
    }
    return "?";
}

const char* WayOutTable::nameOf (Cell cell)
{
    switch (cell)
    {
        case Cell::waitAndWrite: return "wait for it and write it";
        case Cell::askNotSaved: return "ask \"Setup not saved\"";
        case Cell::endUnwrittenTold: return "end it unwritten, tell it at the next start";
        case Cell::endCancelled: return "end it as cancelled";
        case Cell::endAtOnce: return "end at once";
    }
    return "?";
}
