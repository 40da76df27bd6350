#pragma once

// What every way out of a setup does with the user's work, in one table: its
// rows are the states the work can be in, its columns the ways out, and each
// cell says what the way out does with work in that state. The file owner's
// leaving sequences (an open's leaving save, the page's close, the quit, the
// shutdown) read the cell rather than decide for themselves, so a way out or
// a state added later is a row or a column here, not a case of its own.
//
// The rule behind the cells: what the user confirmed is written in the file
// they named, or they are asked, or, with nobody there to answer (a signal,
// the display lost), the next start tells what was not kept and why; only
// what the user never confirmed (a dialog not answered) ends as cancelled.
// A second request to quit ends at once: what was noted for the next start
// before it stays noted.
class WayOutTable
{
public:
    // The states of the user's work a way out can meet.
    enum class Work
    {
        changeNotWritten,         // a change in the setup not yet in its file
        saveAsUnanswered,         // a Save As dialog whose Save was not pressed
        saveAsPressed,            // Save pressed: its name's check, its held folder, "Replace the file?"
        saveAsWriting,            // Save As answered: its data folder's copy, its write
        saveAsFailed,             // a Save As (or the way out's own save) whose write failed
        confirmOnItsWay,          // a page's Confirm on its way: the wizard's end, a rename, a Delete or Duplicate
        saveAsWrittenNotFollowedUp // written; its follow-up (the path, the last-used setting, the recent list) not run
    };

    // The ways out of the setup.
    enum class Way
    {
        open,            // File > Open
        openRecent,      // File > Open Recent
        newSetup,        // File > New
        import,          // File > Import
        openFromCloud,   // File > Open from Cloud, its login page included
        theTemplate,     // the template read at a start with no setup
        pageClose,       // the main window's close on a page: the last setup read again
        quit,            // the main window's close on the main panel, File > Exit
        signal,          // SIGTERM, SIGINT, the desktop's logout
        secondRequest,   // a second signal or close while a quit waits
        displayLost      // the display's loss: the shutdown's steps at once
    };

    // What the way out does with the work.
    enum class Cell
    {
        waitAndWrite,       // waited for and written before the way out goes on
        askNotSaved,        // "Setup not saved" asked: someone is there to answer
        endUnwrittenTold,   // ended unwritten, told at the next start: nobody can answer
        endCancelled,       // ended as cancelled: the user never confirmed it
        endAtOnce           // the program ends at once; what was noted before stays noted
    };

    static constexpr int kWorks = 7;
    static constexpr int kWays = 11;

    // The cell of `way` for work in state `work`.
    static Cell cell (Way way, Work work);

    // Whether someone is there to answer a question at `way`: false for a
    // signal, a second request and the display's loss.
    static bool someoneCanAnswer (Way way);

    // Whether `way` notes what it waits for on the disk before it waits: a
    // way nobody can answer may be ended at once while it waits (a second
    // signal, its bound), and the next start must still tell it.
    static bool notesBeforeWaiting (Way way);

    // Names for the log and the tests.
    static const char* nameOf (Way way);
    static const char* nameOf (Work work);
    static const char* nameOf (Cell cell);
};
