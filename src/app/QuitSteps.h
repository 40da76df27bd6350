#pragma once

#include <functional>

class Alerts;

// The start of a quit, in the order the units need it.
namespace QuitSteps
{
// Asked before a quit the user starts (File > Exit, the main window's close
// button): true to go on. The setup is written first, while the program can
// still stay: when its file cannot be written the user is told why and
// chooses to save it elsewhere (Save As..., the program stays), to quit
// without saving, or to cancel. While a firmware update runs the user is asked
// first, since quitting stops it between two of its steps. While a data
// folder's copy the user asked for runs (Save As, a group duplicated or
// renamed, a converted setup's data) the user is asked whether to quit once
// it has ended: Yes lets the copy and its follow-up end, its window showing
// it going on, and then runs `quitLater` (`quit` when
// none is given); the answer is false either way. While the quit waits so,
// the copy's window offers Cancel, and Cancel or a second request to quit
// ends the program at once (endNow), without asking: on a disk that no
// longer answers the copy might never end. Work the task thread has ahead of
// the quit (a look at a folder held on such a disk) is waited for the same
// way, after the copies, in a window of its own with that Cancel, and the
// start's clearing is cut short at once (a copy waiting for it gives up).
bool mayQuit (Alerts& alerts, std::function<void()> quitLater = {});

// A quit that asks nothing (SIGTERM): false, and `quitLater` runs once the
// copies, the setup's save beside the message thread and the task thread's
// work have ended, each waited for in a window whose Cancel ends at once (a
// second request while it waits ends at once, as above). A setup that could
// not be written is logged, and the program ends with an error code; so it
// does when the SIGTERM comes while the user is asked about such a setup.
bool quitNowOrAfterCopies (std::function<void()> quitLater);

// True while a quit waits for a data folder's copy or the task thread.
bool waitingForCopies();

// Ends the program at once, without its shutdown: nothing more reaches the
// units or the disk. What the copy stopped so leaves (files under temporary
// names; the setup file it was for is written only after it) is cleared at
// the next start.
void endNow();
// What endNow does instead of ending the process (tests); nullptr: the end.
void installEnd (std::function<void()> end);

// The application's quit (its shutdown follows), or what a test installed
// instead (nullptr: the application's).
void quit();
void installQuit (std::function<void()> replacement);

// How long a quit a signal asked for may wait for the disk before it ends
// at once (a logout gives a program some tens of seconds), and a shorter
// one a test gives (0: the program's own).
int signalBoundMs();
void installSignalBound (int ms);

// How long each wait of a quit the user asked for (the setup's save, a data
// folder's copy, the work under way) may last before the quit ends at once,
// logged with what it waited for; a question waits for the user's answer.
// A shorter one a test gives (0: the program's own).
int quitWaitBoundMs();
void installQuitWaitBound (int ms);

// How long a quit waits for the settings' folder before it goes on without
// it, logged with the folder's path (20 s; a test sets a short one).
void setSettingsWaitBound (int boundMs);

// The shutdown's first steps: every job still running (a firmware update, a
// measurement, a cloud run) ends between two of its steps, its worker waited
// for, never killed, so its own end steps reach the units before anything of
// the quit; a data folder's copy the user asked for is not stopped but ends,
// and its follow-up runs, so the setup written last never names data that is
// not there and no Save As is dropped; then `closeWindows` (windows forced to close put back what was
// not confirmed), the page on display (likewise), the task thread's queued
// work, and the controller's quit: the poll ended, the setup written (unless
// the user chose to quit without saving) and, when the setup says so, the
// units put to standby. After the first standby frame nothing else goes out.
// The setup is written here only when the shutdown changed it since the
// quit's save (see MainController::prepareForQuit). False when the setup
// could not be written (the reason logged), here or by a SIGTERM's quit: the
// program then ends with an error code.
bool prepare (const std::function<void()>& closeWindows);
} // namespace QuitSteps
