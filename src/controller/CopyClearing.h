#pragma once

#include <memory>
#include <thread>

class Alerts;

// The start's clearing of what data folder copies stopped midway left
// (DataCopyJournal::recover), on a thread of its own: their targets may be on
// a disk that does not answer, and neither the start nor the quit waits for
// it. What it found is told as a warning on the message thread, and each
// copy's note goes only once that warning has come up on the screen: a quit
// before (or a warning never shown) leaves the notes for the next start,
// which clears and tells them again.
class CopyClearing
{
public:
    CopyClearing() = default;
    // Cuts the clearing short (cutShort).
    ~CopyClearing();
    CopyClearing (const CopyClearing&) = delete;
    CopyClearing& operator= (const CopyClearing&) = delete;

    // Begins a clearing (a running one is waited for first); copies noted
    // from now on wait for its end (DataCopyJournal::clearingBegins). What
    // it has to tell goes to `alerts` (none: only the log).
    void begin (Alerts* alerts);

    // Waits until the clearing has ended and posted what it tells (a start
    // again; tests). Nothing once it was cut short.
    void wait();

    // The quit: the clearing stops at its next safe point (between two
    // removals, each whole by itself), tells and logs nothing from now on,
    // and is not waited for. One held on a disk that does not answer ends
    // when the disk answers, or with the process; the notes of what it had
    // not cleared and told stay for the next start.
    void cutShort();

    // True while a clearing a quit cut short is still running (tests: a
    // stand-in disk outlives every clearing that may call it).
    static bool anyRunning();

    struct State;

private:
    std::shared_ptr<State> state;
    std::thread thread;
};
