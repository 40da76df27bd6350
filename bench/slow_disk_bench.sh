#!/usr/bin/env bash
# The real program (its build on the simulated room, rnx_sim_app) on a slow
# disk: every call under "Setup Files" (the setup, its data folders, what
# Save As writes) waits RNX_SLOW_DISK_MS (300) first, from the disk watch's
# preload (tests/fswatch), which also names every such call the message
# thread makes (counted here, never failed).
#
# For Duplicate, Delete, Save As, the group's rename, the wizard's end
# (the new setup's group page confirmed and saved), and SaveAsExit,
# SaveAsQuitInCheck and OpenRecentOverRefCal (below) it reports the message
# thread's longest gap from the act until its end is seen on the disk and
# the page ("gap_ms", the program's own 5 ms beat; target: under 250 ms in a
# Debug build), how long the act took ("took_ms") and the watch's findings
# meanwhile; then, in a fresh run of each, the time from a second SIGTERM
# sent during the act to the program's end and its exit code ("quit_ms";
# target: under 5000 ms; "first" when the first SIGTERM already ended it).
#
# Three acts where a user can lose a setup check the files as well ("checks",
# for the run of the gaps and for the quit's run):
# - SaveAsExit: Save As to a new name, and File > Exit at once, while its
#   copy is still on its way; its end is the program's own end ("quit 0":
#   it ended by itself, with its exit code). "old same": the setup it left
#   is byte for byte as before; "new whole": the new file reads and is
#   written again to the same lines (rnx_sim_app --check-setup). The quit's
#   question whether to wait for the copy is answered Yes once the copy's
#   window, which comes up over it, has gone.
# - SaveAsQuitInCheck: a level set (not saved), Save As to a new name, and
#   one SIGTERM at once after its Return, while the dialog checks the name
#   on the disk: nobody can answer a signal's quit, so the dialog ends, the
#   Save As is not written and the program ends with an error ("quit 1";
#   the next start tells it). "old same": the setup it left is byte for
#   byte as before (the level never goes into the old one); "new whole" and
#   "new level" (the new file holds the level set) are "no" then.
# - OpenRecentOverRefCal: the reference-level page with a measured result
#   not confirmed (its Start run on the room, the questions answered), then
#   File > Open Recent to another setup of the list. "left same": the file
#   left is byte for byte as before the run, or written again (the leaving
#   save) with its reference lines as before; otherwise the reference lines
#   that changed; "asked": a question came up instead.
# Last, a start held on a silent disk (held 60 s): the time from a single
# SIGTERM to the end ("held_start_ms"). Then the rows of a Save As met by
# the main window's close or by SIGTERM, and of a Delete met by a quit, each
# trial a fresh run (see "A Save As met by a page's close" below).
#
# Usage: bench/slow_disk_bench.sh [BUILD_DIR]   (default: build, a Debug
# build with rnx_sim_app and rnx_fswatch; needs xdotool; runs itself under
# xvfb-run without a display). RNX_SLOW_DISK_ACTS picks acts (e.g. "Delete
# Wizard"), RNX_SLOW_DISK_MS the delay, RNX_SLOW_DISK_WIZARD_RUNS how often
# the wizard's end is run (10; its worst gap is shown, every run's listed
# below the table), RNX_SLOW_DISK_KEEP=1 keeps each
# run's homes (logs, the watch's report) in the folder printed. The acts are
# driven through the program's menu items and the pages' Confirm (its "act"
# file, see tests/app/simapp), the questions and the file dialog by keys;
# the calls the watch names are listed at the end by count, call and path.
set -u
BUILD=$(cd "${1:-build}" && pwd)
APP=$BUILD/tests/rnx_sim_app
WATCH=$BUILD/tests/librnx_fswatch.so
DELAY=${RNX_SLOW_DISK_MS:-300}
for f in "$APP" "$WATCH"; do
    [ -e "$f" ] || { echo "missing $f: build rnx_sim_app and rnx_fswatch" >&2; exit 2; }
done
command -v xdotool >/dev/null || { echo "xdotool is not installed" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

ROOT=$(mktemp -d /tmp/rnx-slow-disk.XXXXXX)
PID=
cleanup() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
    rm -f "$ROOT"/*/disk-held
    [ "${RNX_SLOW_DISK_KEEP:-0}" = 1 ] && echo "files kept in $ROOT" || rm -rf "$ROOT"
}
trap cleanup EXIT

. "$(dirname "$0")/sim_app_steps.sh"

# A fresh home (a second setup in the recent list, for Open Recent), and
# its group's data folder with a few measurements.
prepare() {
    makeHome "$1"
    mkdir -p "$SETUPS/_Simulated room/Mix"
    for i in 1 2 3 4 5 6; do
        head -c 20000 /dev/zero > "$SETUPS/_Simulated room/Mix/sweep_$i.wav"
    done
}

# Starts the program in the home prepared, on the slow disk; extra
# environment entries may follow.
start() {
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME \
        HOME="$H" XDG_RUNTIME_DIR="$H/run" XDG_CONFIG_DIRS="$H/xdg" XDG_DATA_DIRS="$H/share" \
        LD_PRELOAD="$WATCH" RNX_FSWATCH_ROOTS="$SETUPS" RNX_FSWATCH_REPORT="$H/fswatch.txt" \
        RNX_FSWATCH_HOLD_UNDER="$SETUPS" RNX_FSWATCH_DELAY_MS="$DELAY" "$@" \
        "$APP" >>"$H/stdout.txt" 2>>"$H/stderr.txt" &
    PID=$!
}

onPage() { [ "$(status page)" = "$1" ]; }

# Keys to the window of this title, once it is up.
keysTo() {
    local title=$1; shift
    within 60 windowUp "$title" || { echo "no window '$title'" >&2; return 1; }
    local w; w=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
    sleep 0.3
    xdotool "$@"
}

# The acts, one after the other in one run: pre<act> brings the program to
# where the act starts (not timed), do<act> acts, done<act> sees its end on
# the disk and on the page.
RENAMED=Vocals
data() { local s; s=$(status setup); echo "${s%/*}/_$(basename "$s" .kvo)"; }
groups() { grep -c '^Group_Name:' "$(status setup)" 2>/dev/null; }
dirs() { find "$1" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l; }
files() { find "$1" -type f 2>/dev/null | wc -l; }
saveAs() { keysTo "RNX4 - Save As..." key ctrl+a type --delay 40 "$1" && xdotool key Return; }

preDuplicate() { :; }
doDuplicate() { act menu 1 2; }
doneDuplicate() { onPage MonitorController && [ "$(groups)" = 2 ] && [ "$(files "$(data)")" = 12 ]; }

preDelete() { :; }
doDelete() { act menu 1 5 && keysTo Notification key Return; }
doneDelete() { onPage MonitorController && [ "$(groups)" = 1 ] && [ "$(dirs "$(data)")" = 1 ]; }

preSaveAs() { :; }
doSaveAs() { act menu 0 4 && saveAs "Copied room.kvo"; }
doneSaveAs() { onPage MonitorController && [ "$(status setup)" = "$SETUPS/Copied room.kvo" ] && [ "$(files "$SETUPS/_Copied room")" = 6 ]; }

preRename() { act menu 1 3 && within 60 onPage EditGroup; }
doRename() { act rename "$RENAMED"; }
# Its Confirm goes on to the calibration page once the group's data are
# copied and the setup written (the name is written with the group later).
doneRename() { ! onPage EditGroup && [ "$(files "$(data)/$RENAMED")" = 6 ]; }

# The wizard: File > New, every unit placed, the layout confirmed; the act
# is the group page's Confirm, which asks where the new setup goes.
unitsOnLine() { [ "$(status online)" -gt 0 ] 2>/dev/null; }
layoutLeft() { onPage EditGroup || windowUp Notification; }
preWizard() {
    act menu 0 1 && within 120 onPage CreateLayout && within 60 unitsOnLine && act place && sleep 1 && act confirm \
        && within 120 layoutLeft || return 1
    windowUp Notification && keysTo Notification key Return
    within 120 onPage EditGroup
}
# Each run of the act saves under a name of its own ("Wizard room 2.kvo").
WIZARD_NAME="Wizard room"
doWizard() { act confirm && saveAs "$WIZARD_NAME.kvo"; }
doneWizard() { [ -f "$SETUPS/$WIZARD_NAME.kvo" ] && ! onPage EditGroup; }

# Save As and Exit at once: its end is the program's; the file it left is
# copied before, the exit code kept for the checks.
EXITED=
preSaveAsExit() { LEFT=$(status setup) && cp "$LEFT" "$ROOT/left.kvo"; }
# Exit once the dialog has answered (no menu reaches the program while it is
# up) and the copy has begun. The quit asks whether to wait for the copy;
# the copy's window, up over the question, takes every key and click until
# it has gone: the question is answered Yes then.
copying() { grep -q "Duplicating data folder: .* to $SETUPS/_Exit room\$" "$H/stderr.txt"; }
# The copy's window comes up some time after the question: the answer is
# given again until the question has gone. Its Yes is clicked (left of the
# two buttons at the bottom's middle): the keyboard's place on it varies.
answeredYes() {
    windowUp "Copy in progress" || return 0
    if ! windowUp "RNX4 - Save As..."; then
        local w WIDTH HEIGHT X Y SCREEN WINDOW
        w=$(xdotool search --onlyvisible --name "^Copy in progress\$" | head -1)
        eval "$(xdotool getwindowgeometry --shell "$w")"
        xdotool mousemove --window "$w" $(( WIDTH / 2 - 38 )) $(( HEIGHT - 38 )) click 1
    fi
    sleep 1
    ! windowUp "Copy in progress"
}
doSaveAsExit() {
    act menu 0 4 && saveAs "Exit room.kvo" && within 60 copying && act menu 0 8 || return 1
    within 10 windowUp "Copy in progress" || return 0
    within 300 answeredYes
}
doneSaveAsExit() { ended && { wait "$PID"; EXITED=$?; true; }; }
checkSaveAsExit() {
    local new="$SETUPS/Exit room.kvo" whole=no
    [ -f "$new" ] && "$APP" --check-setup "$new" >/dev/null 2>&1 && whole=yes
    echo "quit ${EXITED:-(see quit_ms)}, old same $(cmp -s "$LEFT" "$ROOT/left.kvo" && echo yes || echo NO)," \
        "new whole $whole"
}

# A level set, Save As, and a SIGTERM while its name is checked.
preSaveAsQuitInCheck() { act level -33 && LEFT=$(status setup) && cp "$LEFT" "$ROOT/left.kvo"; }
doSaveAsQuitInCheck() { act menu 0 4 && saveAs "Checked room.kvo" && kill -TERM "$PID"; }
doneSaveAsQuitInCheck() { ended && { wait "$PID"; EXITED=$?; true; }; }
checkSaveAsQuitInCheck() {
    local new="$SETUPS/Checked room.kvo" whole=no level=no
    [ -f "$new" ] && "$APP" --check-setup "$new" >/dev/null 2>&1 && whole=yes
    tr -d '\r' < "$new" 2>/dev/null | grep -qx 'Volume: -33' && level=yes
    echo "quit ${EXITED:-(see quit_ms)}, old same $(cmp -s "$LEFT" "$ROOT/left.kvo" && echo yes || echo NO)," \
        "new whole $whole, new level $level"
}

# The reference-level page with a result not confirmed, then File > Open
# Recent to the other setup (its item found in the recent list on the disk).
answer() { windowUp "$1" && keysTo "$1" key Return; }
measured() {
    [ "$(status unconfirmed)" = 1 ] && ! windowUp "Reference Level Calibration" && return
    answer "Standard Loudness SPL Calibration" || answer "High background noise level" \
        || answer "Reference Level Calibration" || true
    return 1
}
offPanel() { ! onPage MonitorController; }
preOpenRecentOverRefCal() {
    act menu 1 10 && within 60 offPanel && sleep 1 && act start && within 300 measured || return 1
    LEFT=$(status setup) && cp "$LEFT" "$ROOT/left.kvo"
}
recentItem() {
    local n; n=$(tr -d '\r' < "$H/Documents/Varkelo/RNX4/System/recentfileslist.txt" | grep -nxF "$OTHER" | cut -d: -f1)
    echo $(( 20 + ${n:-1} - 1 ))
}
doOpenRecentOverRefCal() { act menu 0 "$(recentItem)"; }
asked() { windowUp Notification || windowUp "Setup not saved"; }
doneOpenRecentOverRefCal() { { [ "$(status setup)" = "$OTHER" ] && onPage MonitorController; } || asked; }
checkOpenRecentOverRefCal() {
    local how=
    asked && how="asked, "
    local changed
    changed=$(diff <(tr -d '\r' < "$ROOT/left.kvo") <(tr -d '\r' < "$LEFT") \
        | grep -E '^[<>] *(VolumePreset1|Loudness_|ReferenceLevelActive)' | tr '\n' ' ')
    if cmp -s "$LEFT" "$ROOT/left.kvo"; then
        echo "${how}left same"
    elif [ -z "$changed" ]; then
        echo "${how}left written again, its reference lines as before"
    else
        echo "${how}left's reference CHANGED: $changed"
    fi
}

# The longest gap of the message thread from the act on, once it is done;
# a thread still held at the end adds the time since its last status (a
# program that ended wrote its last as it ended).
gapNow() {
    local gap age
    gap=$(status longestgap)
    ended && { echo "${gap:--}"; return; }
    age=$(( $(now) - $(date -r "$H/sim-status.txt" +%s%3N 2>/dev/null || now) ))
    [ "$age" -gt 400 ] && gap=$(( gap > age ? gap : age ))
    echo "${gap:--}"
}

findings() { cat "$H/fswatch.txt" 2>/dev/null | grep -c '^fswatch: ' || true; }

declare -A GAP TOOK QUIT FOUND CHECK QCHECK GAPS
ACTS=${RNX_SLOW_DISK_ACTS:-"Duplicate Delete SaveAs Rename Wizard"}
# The wizard's end is run this many times (its gap once seen far above the
# others in one run of several): every run's gap is listed, the worst shown.
WIZARD_RUNS=${RNX_SLOW_DISK_WIZARD_RUNS:-10}

# "none": the rows below alone.
[ "$ACTS" = none ] && ACTS=
if [ -n "$ACTS" ]; then
    prepare gaps
    start
    within 300 ready || { echo "the program did not come up: see $H" >&2; exit 1; }
fi
for a in $ACTS; do
    runs=1
    [ "$a" = Wizard ] && runs=$WIZARD_RUNS
    worst=-1 found=0 GAPS[$a]=
    for ((run = 1; run <= runs; run++)); do
        WIZARD_NAME="Wizard room"
        [ "$run" -gt 1 ] && WIZARD_NAME="Wizard room $run"
        # A fresh program after an act that ended it.
        if ended; then
            prepare "gaps-$a-$run"
            start
            within 300 ready || { GAP[$a]="(no start)"; continue; }
        fi
        # Back from the page an act left (the rename's calibration page).
        onPage MonitorController || act cancel
        # After a wizard's end the panel shows only the units it placed:
        # the panel is enough then.
        if [ "$run" -gt 1 ]; then
            within 120 onPage MonitorController || { GAP[$a]="(not back)"; continue; }
        else
            within 120 ready || { GAP[$a]="(not back)"; continue; }
        fi
        sleep 1
        "pre$a" || { GAP[$a]="(not reached)"; continue; }
        f0=$(findings)
        t0=$(now)
        gap=
        if ! "do$a"; then
            gap="(not driven)"
        elif within 300 "done$a"; then
            TOOK[$a]=$(( $(now) - t0 ))
            sleep 0.5
            gap=$(gapNow)
        else
            gap="$(gapNow) (not done)"
        fi
        GAPS[$a]="${GAPS[$a]} $gap"
        g=${gap%% *}
        if [[ "$g" =~ ^[0-9]+$ ]] && [ "$g" -gt "$worst" ]; then worst=$g; fi
        GAP[$a]=$gap
        [ "$worst" -ge 0 ] && GAP[$a]=$worst
        declare -F "check$a" >/dev/null && CHECK[$a]=$("check$a")
        EXITED=
        found=$(( found + $(findings) - f0 ))
    done
    FOUND[$a]=$found
done
[ -n "$PID" ] && { kill -TERM "$PID" 2>/dev/null; within 60 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=; }

# RNX_SLOW_DISK_QUIT=0: the gaps alone (a baseline on a fast disk with
# RNX_SLOW_DISK_MS=0).
[ "${RNX_SLOW_DISK_QUIT:-1}" = 0 ] && ACTS_QUIT= || ACTS_QUIT=$ACTS
HELD=-

# A quit during each act, in a run of its own: SIGTERM 1 s into the act,
# a second 0.5 s later; the exit code follows the time.
for a in $ACTS_QUIT; do
    prepare "quit-$a"
    start
    if ! within 300 ready || ! "pre$a" || ! "do$a"; then
        QUIT[$a]="(not reached)"
    else
        sleep 1
        kill -TERM "$PID"
        sleep 0.5
        if ended; then
            wait "$PID"; QUIT[$a]="first,exit $?"
        else
            t0=$(now)
            kill -TERM "$PID"
            if within 30 ended; then
                t=$(( $(now) - t0 )); wait "$PID"; QUIT[$a]="$t,exit $?"
            else
                QUIT[$a]="(running 30 s on)"
            fi
        fi
        declare -F "check$a" >/dev/null && QCHECK[$a]=$("check$a")
    fi
    kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=
done

# A start held on a silent disk: the hold ends by itself after 60 s.
heldStart() {
    prepare held
    touch "$H/disk-held"
    ( sleep 60; rm -f "$H/disk-held" ) &
    start RNX_FSWATCH_HOLD_WHILE="$H/disk-held"
    if within 60 windowUp RNX4; then
        local t0; t0=$(now)
        kill -TERM "$PID"
        if within 30 ended; then HELD=$(( $(now) - t0 )); wait "$PID"; HELD="$HELD,exit $?"; else HELD="(running 30 s on)"; fi
    else
        HELD="(no word of the wait)"
    fi
    kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=
}
[ -n "$ACTS_QUIT" ] && heldStart

# ---- A Save As met by a page's close or by a signal; a Delete met by a quit ----
# Each trial in a fresh home, on the slow disk, a hold of the whole "Setup
# Files" made by the file "disk-held" where the row says so (the disk watch's
# RNX_FSWATCH_HOLD_WHILE). RNX_SLOW_DISK_ROWS picks rows, RNX_SLOW_DISK_ROW_PHASES
# their phases, RNX_SLOW_DISK_ROW_RUNS (3) the trials of each (RNX_SLOW_DISK_ACTS=none
# runs the rows alone):
# - WizardClose: the wizard's end (as Wizard above) saved as "Wizard room.kvo",
#   Return, then the main window's close (WM_DELETE_WINDOW, as the window
#   manager's close button sends it) while the name is checked ("check": at
#   once), while the folder is held ("held": 0.5 s into a 3 s hold) or while
#   "Replace the file?" is up ("replace": the name taken by a copy of the
#   other setup; the question answered Yes 1 s after the close). Checked:
#   the new file whole (rnx_sim_app --check-setup; for "replace" no longer
#   the copy it replaced), the setup left byte for byte as when the wizard
#   began, the setup shown the new one on the main panel, the time from
#   the close to that ("shown_ms"), and the log's word that the close waited
#   for the Save As and read the new file. "none" (run only when named in
#   RNX_SLOW_DISK_ROW_PHASES) is the same without a close, to compare.
# - SaveAsTerm: a level set (not saved), File > Save As onto the other
#   setup's name, "Replace the file?" up, one SIGTERM: the time to the end,
#   the exit code (1), both files byte for byte, the note the quit left in
#   the copies' journal ("save-as-not-written", its file) and whether the
#   next start says "Setup not saved".
# - TwoTerms: a level set, Save As to a new name, Return, two SIGTERMs 1 s
#   apart while its name is checked ("slow": the slow disk alone; "held": the
#   folder held from before the Return until the end; "heldquick": held, the
#   second 0.1 s after the first; "copy": the slow disk alone, the name
#   "Copied room.kvo", the first SIGTERM as the log says the data folder's
#   copy begins, and what the next start told and whether its log line names
#   the file; "copyheld": the same with the folder held from the copy's
#   start until the end), the second not sent when the first has ended the program by
#   then: as SaveAsTerm.
# - FolderGone ("gone", "held"): a level set, the setup's folder removed
#   (moved away, put back after the end) or held, one SIGTERM: the end, the exit code, what the next
#   start told.
# - QuitInTell ("close", "term"): the note SaveAsTerm leaves, the next
#   start's "Setup not saved" met by the main window's close or one
#   SIGTERM; what the start after told.
# - FailedSaveAsClose: the wizard's end, its Save As failing ("Setup Files"
#   moved away as it is written), then the main window's close on the group
#   page: whether "Setup not saved" asks.
# - DisplayLoss ("check", "copy"): a level set, Save As "Copied room.kvo"
#   answered, the program's own X server killed 0.2 s later or as the copy
#   begins: the file written and whether
#   the next start opens it.
# - CloudDuringSaveAs: a level set, Save As "Copied room.kvo" answered, File
#   > Open from Cloud 0.6 s later ("held": the folder held from before the
#   Return until 3 s after): whether the file is written first.
# - DeleteQuit: a setup of two groups ("Group_2", active, with 40 files of
#   its own in its data folder, and "Mix" with 6); Group Preset > Delete; once
#   the setup is written without it and its folder has left its name, the
#   folder held, and 0.5 s later the main window's close on the main panel
#   (the quit: "close") or one SIGTERM ("term"), the hold ended 3 s later.
#   Then what the data folder holds after the end (an aside's name shown as
#   "(aside)", the files left in it), after the next start (and whether it
#   told "Delete"), and after Group Preset > Duplicate of "Mix", which takes
#   the name "Group_2" again (the first free from the group count on): its
#   folder must hold only Mix's files.
builtAt() { date -r "$APP" '+%F %T' 2>/dev/null; }
BUILT_BEFORE=$(builtAt)
ROWS=${RNX_SLOW_DISK_ROWS:-"WizardClose SaveAsTerm TwoTerms DeleteQuit FolderGone QuitInTell FailedSaveAsClose DisplayLoss CloudDuringSaveAs"}
ROW_RUNS=${RNX_SLOW_DISK_ROW_RUNS:-3}
# The question's title, as the window's name is searched for (a pattern).
REPLACE='Replace the file[?]'
declare -a ROW_LINES=()

# WM_DELETE_WINDOW to the program's main window ("RNX4  <version>"), as a
# window manager sends it for its close button.
mainWindow() { xdotool search --name '^RNX4  [0-9.]+$' 2>/dev/null | head -1; }
closeMain() {
    local w; w=$(mainWindow)
    [ -n "$w" ] || return 1
    python3 - "$w" <<'PYEOF'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
e = Event()
e.xclient.type = 33   # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
e.xclient.data[1] = 0
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(d)
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XCloseDisplay(d)
PYEOF
}

# The home's program started (its last status gone, so that nothing reads
# the run before); a start the build being written refused (the binary
# busy or missing while it is linked again) is made again.
startAgain() {
    local try
    rm -f "$H/sim-status.txt"
    for try in 1 2 3 4; do
        start "$@"
        sleep 1
        ended || return 0
        wait "$PID"; PID=
        tail -1 "$H/stderr.txt" | grep -q "Permission denied\|Text file busy\|No such file" || return 0
        echo "the build was being written: started again" >&2
        sleep 20
    done
}
# On the slow disk with the hold's file.
startHeldable() { startAgain RNX_FSWATCH_HOLD_WHILE="$H/disk-held"; }
endRun() {
    rm -f "$H/disk-held"
    [ -n "$PID" ] && { ended || kill -TERM "$PID" 2>/dev/null; within 30 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }
    PID=
}
same() { cmp -s "$1" "$2" && echo same || echo CHANGED; }
whole() { [ -f "$1" ] && "$APP" --check-setup "$1" >/dev/null 2>&1 && echo whole || { [ -f "$1" ] && echo NOT-WHOLE || echo absent; }; }
# The journal's notes of a Save As not written: their files.
JOURNAL_REL=.local/state/Varkelo/rnx4-copies
notes() { grep -rlas 'save-as-not-written' "$H/$JOURNAL_REL" 2>/dev/null | while read -r f; do grep -ao '[^/]*\.kvo' "$f" | head -1; done | tr '\n' ',' | sed 's/,$//'; }
# The next start in the same home: whether it says "Setup not saved" (the
# box is then answered): TOLD.
nextStartTells() {
    local title=$1
    TOLD=no
    startAgain
    if within 300 ready; then
        within 20 windowUp "$title" && TOLD=yes
        [ "$TOLD" = yes ] && { keysTo "$title" key Return; sleep 0.5; }
    else
        TOLD="(no start)"
    fi
}
# The time until the program ends, polled every 10 ms, from $2; empty when
# it runs $1 ms on.
timeToEnd() {
    local t0=$2 end=$(( $2 + $1 ))
    while ! ended; do
        [ "$(now)" -ge "$end" ] && return
        sleep 0.01
    done
    echo $(( $(now) - t0 ))
}
elapsedSince() { echo $(( $(now) - $1 )); }

# One trial of WizardClose at $1 (check, held, replace).
wizardClose() {
    local phase=$1 new="$SETUPS/Wizard room.kvo" t0 shown_ms=-
    [ "$phase" = replace ] && cp "$OTHER" "$new" && cp "$new" "$H/replaced-before.kvo"
    startHeldable
    within 300 ready && preWizard || { LINE="(wizard not reached)"; return; }
    cp "$SETUP" "$H/left-before.kvo"
    act confirm && keysTo "RNX4 - Save As..." key ctrl+a type --delay 40 "Wizard room.kvo" || { LINE="(no Save As)"; return; }
    [ "$phase" = held ] && touch "$H/disk-held"
    xdotool key Return
    case $phase in
        none) t0=$(now) ;;
        check) t0=$(now); closeMain ;;
        held) sleep 0.5; t0=$(now); closeMain; sleep 3; rm -f "$H/disk-held" ;;
        replace)
            within 30 windowUp "$REPLACE" || { LINE="(no question)"; return; }
            t0=$(now); closeMain; sleep 1
            keysTo "$REPLACE" key Return ;;
    esac
    if within 120 eval 'onPage MonitorController && [ "$(status setup)" = "$new" ]'; then
        shown_ms=$(elapsedSince "$t0")
    fi
    sleep 1
    LINE="new $(whole "$new")"
    [ "$phase" = replace ] && { cmp -s "$new" "$H/replaced-before.kvo" && LINE+=" (STILL THE OLD COPY)" || LINE+=" (replaced)"; }
    LINE+=", left $(same "$SETUP" "$H/left-before.kvo"), shown $( [ "$(status setup)" = "$new" ] && echo new || echo "OTHER: $(basename "$(status setup)")") on $(status page), shown_ms $shown_ms"
    # The close's wait for the Save As and its read of the setup written.
    LINE+=", log: waited $(grep -c 'Waiting for the Save As under way' "$H/stderr.txt"), read again $(grep -c 'Opening .*/Wizard room.kvo' "$H/stderr.txt")"
    windowUp "Setup not saved" && LINE+=", ASKED Setup not saved"
    ended && LINE+=", PROGRAM ENDED"
}

# One trial of SaveAsTerm.
saveAsTerm() {
    local t0 t code
    startHeldable
    within 300 ready && act level -33 || { LINE="(not reached)"; return; }
    sleep 1
    cp "$SETUP" "$H/left-before.kvo"; cp "$OTHER" "$H/other-before.kvo"
    act menu 0 4 && saveAs "Other room.kvo" && within 30 windowUp "$REPLACE" || { LINE="(no question)"; return; }
    sleep 0.5
    t0=$(now); kill -TERM "$PID"
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    LINE="end_ms ${t:-(running 60 s on)}, exit $code, left $(same "$SETUP" "$H/left-before.kvo"), other $(same "$OTHER" "$H/other-before.kvo"), note [$(notes)]"
    local said; said=$(grep -h 'not written\|Save As' "$H/stderr.txt" | tail -2 | tr '\n' ' ')
    LINE+=", log: ${said//$SETUPS\//}"
    nextStartTells "Setup not saved"
    LINE+=", next start told: $TOLD, note after [$(notes)]"
}

# One trial of TwoTerms at $1 (slow, held).
twoTerms() {
    local phase=$1 gap=$2 t0 t code first
    startHeldable
    within 300 ready && act level -33 || { LINE="(not reached)"; return; }
    sleep 1
    cp "$SETUP" "$H/left-before.kvo"
    local name="Checked room" tr
    [ "${phase#copy}" != "$phase" ] && name="Copied room"
    act menu 0 4 && keysTo "RNX4 - Save As..." key ctrl+a type --delay 40 "$name.kvo" || { LINE="(no Save As)"; return; }
    [ "$phase" != slow ] && [ "${phase#copy}" = "$phase" ] && touch "$H/disk-held"
    xdotool key Return
    tr=$(now)
    if [ "${phase#copy}" != "$phase" ]; then
        within 30 grep -q "Duplicating data folder: .* to $SETUPS/_$name\$" "$H/stderr.txt" || { LINE="(no copy seen)"; return; }
        [ "$phase" = copyheld ] && touch "$H/disk-held"
    fi
    t0=$(now); kill -TERM "$PID"
    first=$(timeToEnd "$gap" "$t0")
    [ -z "$first" ] && kill -TERM "$PID"
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    rm -f "$H/disk-held"
    LINE="first $((t0 - tr)) ms after Return, end_ms ${t:-(running 60 s on)} (from the first)$([ -n "$first" ] && echo ", ended by the first (${first} ms), none sent $gap ms after it"), exit $code, left $(same "$SETUP" "$H/left-before.kvo"), new $(whole "$SETUPS/$name.kvo"), note [$(notes)]"
    local said; said=$(grep -h 'not written\|Save As\|could not be saved' "$H/stderr.txt" | tail -2 | tr '\n' ' ')
    LINE+=", log: ${said//$SETUPS\//}"
    if [ "${phase#copy}" != "$phase" ]; then
        nextStartSays "$name"
        LINE+=", next start told: $TOLD (log names the file: $SAID), note after [$(notes)]"
    else
        nextStartTells "Setup not saved"
        LINE+=", next start told: $TOLD, note after [$(notes)]"
    fi
}

# The next start in the same home, and what it told (TOLD: the titles of
# the start's messages, each answered, or "nothing"), and whether the log's
# line of what it told names $1 (SAID).
TELLS='Setup not saved|Copy not finished|Copy finished'
nextStartSays() {
    local named=$1 from t seen=
    from=$(wc -l < "$H/stderr.txt" 2>/dev/null || echo 0)
    startAgain
    if within 300 ready; then
        local end=$(( $(now) + 20000 ))
        while [ "$(now)" -lt "$end" ]; do
            for t in "Setup not saved" "Copy not finished" "Copy finished"; do
                if windowUp "$t"; then seen+="${seen:+,}$t"; keysTo "$t" key Return; sleep 1; end=$(( $(now) + 3000 )); fi
            done
            sleep 0.2
        done
        TOLD=${seen:-nothing}
    else
        TOLD="(no start)"
    fi
    SAID=$(tail -n +"$((from + 1))" "$H/stderr.txt" | grep -E -A2 "^($TELLS):" | grep -qF "$named" && echo yes || echo no)
}

# One trial of FolderGone at $1 (gone, held): a level set, the setup's
# folder moved away (the program sees it removed; put back after the end)
# or held (until the end), one SIGTERM; then the next start.
folderGone() {
    local phase=$1 t0 t code
    startHeldable
    within 300 ready && act level -33 || { LINE="(not reached)"; return; }
    sleep 1
    cp "$SETUP" "$H/left-before.kvo"
    if [ "$phase" = held ]; then touch "$H/disk-held"; else mv "$SETUPS" "$H/setups-away"; fi
    sleep 0.5
    t0=$(now); kill -TERM "$PID"
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    if [ "$phase" = held ]; then rm -f "$H/disk-held"; else mv "$H/setups-away" "$SETUPS"; fi
    LINE="end_ms ${t:-(running 60 s on)}, exit $code, left $(same "$SETUP" "$H/left-before.kvo")"
    local said; said=$(grep -h 'not saved\|not written\|could not be saved\|Cannot' "$H/stderr.txt" | tail -2 | tr '\n' ' ')
    LINE+=", log: ${said//$SETUPS\//}"
    nextStartSays "Simulated room"
    LINE+=", next start told: $TOLD (its log line names the setup: $SAID)"
}

# One trial of QuitInTell by $1 (close, term): a note left as SaveAsTerm
# leaves it ("Replace the file?" up, one SIGTERM), the next start's "Setup
# not saved" met by the main window's close or one SIGTERM, then the start
# after.
quitInTell() {
    local how=$1 t0 t code
    startHeldable
    within 300 ready && act level -33 || { LINE="(not reached)"; return; }
    sleep 1
    act menu 0 4 && saveAs "Other room.kvo" && within 30 windowUp "$REPLACE" || { LINE="(no question)"; return; }
    sleep 0.5
    kill -TERM "$PID"; within 60 ended; wait "$PID"; PID=
    LINE="note [$(notes)]"
    startAgain
    within 300 ready && within 30 windowUp "Setup not saved" || { LINE+=", (second start did not tell)"; return; }
    sleep 0.5
    t0=$(now)
    if [ "$how" = close ]; then closeMain; else kill -TERM "$PID"; fi
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    LINE+=", quit in the message: end_ms ${t:-(running 60 s on)}, exit $code, note after [$(notes)]"
    nextStartSays "Other room"
    LINE+=", the start after told: $TOLD (its log line names the file: $SAID), note after [$(notes)]"
}

# One trial of FailedSaveAsClose: the wizard's end (as Wizard above), its
# Save As answered "Wizard room.kvo", "Setup Files" moved away as the log
# says its write starts (each call waits 300 ms) so that it fails, put back once the failure is told and
# answered; then the main window's close on the group page. Checked: whether
# "Setup not saved" asks (Cancel then answered: Escape), the page and the
# setup shown after, the log's word of the last setup opened again.
failedSaveAsClose() {
    local from
    startHeldable
    within 300 ready && preWizard || { LINE="(wizard not reached)"; return; }
    act confirm && keysTo "RNX4 - Save As..." key ctrl+a type --delay 40 "Wizard room.kvo" || { LINE="(no Save As)"; return; }
    from=$(wc -l < "$H/stderr.txt")
    xdotool key Return
    within 60 eval 'tail -n +"$((from + 1))" "$H/stderr.txt" | grep -q "Writing the setup beside: .*/Wizard room.kvo"' || { LINE="(no write seen)"; return; }
    mv "$SETUPS" "$H/setups-away"
    within 60 windowUp "Setup not saved" || { mv "$H/setups-away" "$SETUPS"; LINE="(the failure not told; page $(status page))"; return; }
    mv "$H/setups-away" "$SETUPS"
    LINE="failure told, new $(whole "$SETUPS/Wizard room.kvo")"
    keysTo "Setup not saved" key Return; sleep 1
    windowUp "Setup not saved" && { keysTo "Setup not saved" key Return; sleep 1; }
    LINE+=", page before the close $(status page)"
    from=$(wc -l < "$H/stderr.txt")
    closeMain
    if within 20 windowUp "Setup not saved"; then
        LINE+=", close: ASKED Setup not saved"
        sleep 1; keysTo "Setup not saved" key Escape; sleep 2
    else
        LINE+=", close: NOT ASKED"
    fi
    sleep 2
    LINE+=", then page $(status page), shown $(basename "$(status setup)")$(ended && echo ", PROGRAM ENDED")"
    LINE+=", log after the close: opened again $(tail -n +"$((from + 1))" "$H/stderr.txt" | grep -c 'Opening .*Simulated room.kvo')"
}

# One trial of DisplayLoss at $1 (check, copy): the program on an X server
# of its own; a level set, File > Save As "Copied room.kvo", Return, and the
# server killed 0.2 s later, while the name is checked ("check"), or as the
# log says the data folder's copy begins ("copy"). Checked: the end, the new file, and whether the next start (on the
# benchmark's display) opens it and what it told.
displayLoss() {
    local phase=$1 back=$DISPLAY n=$(( 150 + RANDOM % 100 )) xpid t0 t code
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    export DISPLAY=":$n"
    within 20 xdotool getdisplaygeometry >/dev/null 2>&1 || { DISPLAY=$back; kill "$xpid"; LINE="(no X server)"; return; }
    startHeldable
    within 300 ready && act level -33 || { DISPLAY=$back; kill "$xpid"; LINE="(not reached)"; return; }
    sleep 1
    cp "$SETUP" "$H/left-before.kvo"
    act menu 0 4 && saveAs "Copied room.kvo" || { DISPLAY=$back; kill "$xpid"; LINE="(no Save As)"; return; }
    if [ "$phase" = copy ]; then
        within 30 grep -q "Duplicating data folder: .* to $SETUPS/_Copied room\$" "$H/stderr.txt" || { DISPLAY=$back; kill "$xpid"; LINE="(no copy seen)"; return; }
    else
        sleep 0.2
    fi
    t0=$(now); kill "$xpid"; wait "$xpid" 2>/dev/null
    export DISPLAY=$back
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    LINE="end_ms ${t:-(running 60 s on)}, exit $code, left $(same "$SETUP" "$H/left-before.kvo"), new $(whole "$SETUPS/Copied room.kvo")"
    [ -f "$SETUPS/Copied room.kvo" ] && tr -d '\r' < "$SETUPS/Copied room.kvo" | grep -qx 'Volume: -33' && LINE+=" (level in it)"
    nextStartSays "Copied room"
    LINE+=", next start opened $(basename "$(status setup)"), told: $TOLD (its log line names the file: $SAID)"
}

# One trial of CloudDuringSaveAs at $1 (slow, held): a level set, File >
# Save As "Copied room.kvo", Return (for "held" the folder held from before
# it until 3 s after the cloud's act), and File > Open from Cloud 0.6 s
# later (not logged in: its login page). Checked after 20 s: the new file (whole, the level in
# it), what was told, the page.
cloudDuringSaveAs() {
    local phase=$1 t0 from
    startHeldable
    within 300 ready && act level -33 || { LINE="(not reached)"; return; }
    sleep 1
    cp "$SETUP" "$H/left-before.kvo"
    from=$(wc -l < "$H/stderr.txt")
    act menu 0 4 && keysTo "RNX4 - Save As..." key ctrl+a type --delay 40 "Copied room.kvo" || { LINE="(no Save As)"; return; }
    [ "$phase" = held ] && touch "$H/disk-held"
    xdotool key Return
    t0=$(now); sleep 0.6
    act menu 0 5
    [ "$phase" = held ] && { sleep 3; rm -f "$H/disk-held"; }
    LINE="cloud $(elapsedSince "$t0") ms after Return"
    within 60 eval '[ "$(whole "$SETUPS/Copied room.kvo")" = whole ]' && LINE+=", written after $(elapsedSince "$t0") ms (page then $(status page))"
    sleep 20
    LINE+=", new $(whole "$SETUPS/Copied room.kvo")"
    [ -f "$SETUPS/Copied room.kvo" ] && tr -d '\r' < "$SETUPS/Copied room.kvo" | grep -qx 'Volume: -33' && LINE+=" (level in it)"
    LINE+=", left $(same "$SETUP" "$H/left-before.kvo"), page $(status page), shown $(basename "$(status setup)")"
    windowUp "Setup not saved" && LINE+=", TOLD Setup not saved"
    windowUp "RNX4 - Save As..." && LINE+=", SAVE AS DIALOG STILL UP"
    local said; said=$(tail -n +"$((from + 1))" "$H/stderr.txt" | grep -E '^(Setup not saved|Open from Cloud)' | head -2 | tr '\n' ' ')
    [ -n "$said" ] && LINE+=", log: $said"
}

# The data folder's entries, by name, aside names shortened.
# The group deleted: the name a Duplicate of the one left takes (the first
# free from the group count on).
DELETED=Group_2
listing() { ls -A "$SETUPS/_Simulated room" 2>/dev/null | sed 's/.*de1e7ed0.*/(aside)/' | sort | tr '\n' ' '; }
groupNames() { tr -d '\r' < "$SETUP" | sed -n 's/^Group_Name: *//p' | tr '\n' ',' | sed 's/,$//'; }
deleteSaved() { [ "$(groups)" = 1 ] && [ ! -e "$SETUPS/_Simulated room/$DELETED" ]; }
# One trial of DeleteQuit by $1 (close, term).
deleteQuit() {
    local how=$1 t0 t code dup
    (cd "$SETUPS" && HOME=$H "$APP" --write-setup "Simulated room.kvo" "$DELETED" Mix) >>"$H/written.txt" 2>&1
    rm -rf "$SETUPS/_Simulated room"; mkdir -p "$SETUPS/_Simulated room/$DELETED" "$SETUPS/_Simulated room/Mix"
    for i in $(seq 1 40); do head -c 2000 /dev/zero > "$SETUPS/_Simulated room/$DELETED/old_$i.wav"; done
    for i in 1 2 3 4 5 6; do head -c 2000 /dev/zero > "$SETUPS/_Simulated room/Mix/sweep_$i.wav"; done
    startHeldable
    within 300 ready || { LINE="(not reached)"; return; }
    [ "$(status group)" = 1 ] || { LINE="(group $(status group) active, not $DELETED)"; return; }
    sleep 1
    act menu 1 5 && keysTo Notification key Return || { LINE="(no Delete)"; return; }
    within 120 deleteSaved || { LINE="(not saved without the group: $(listing))"; return; }
    touch "$H/disk-held"; sleep 0.5
    LINE="at the quit: $(listing)"
    t0=$(now)
    if [ "$how" = close ]; then closeMain; else kill -TERM "$PID"; fi
    sleep 3; rm -f "$H/disk-held"
    t=$(timeToEnd 60000 "$t0"); wait "$PID"; code=$?; PID=
    LINE+="| end_ms ${t:-(running 60 s on)}, exit $code; after the end: $(listing)($(find "$SETUPS/_Simulated room" -path '*de1e7ed0*' -type f | wc -l) files aside)"
    nextStartTells Delete
    LINE+="| next start told Delete: $TOLD; after it: $(listing)"
    onPage MonitorController || act cancel
    act menu 1 2
    within 120 eval '[ "$(groups)" = 2 ] && [ "$(files "$SETUPS/_Simulated room/$DELETED")" -ge 6 ]'
    sleep 2
    dup=$(ls -A "$SETUPS/_Simulated room/$DELETED" 2>/dev/null | sort | tr '\n' ' ')
    LINE+="| after Duplicate: groups [$(groupNames)], $DELETED holds $(files "$SETUPS/_Simulated room/$DELETED") files"
    ls -A "$SETUPS/_Simulated room/$DELETED" 2>/dev/null | grep -q '^old_' && LINE+=" (OLD FILES: $dup)" || LINE+=" (only Mix's: $dup)"
}

for row in $ROWS; do
    case $row in
        WizardClose) phases="check held replace" ;;
        TwoTerms) phases="slow held heldquick copy copyheld" ;;
        DeleteQuit) phases="close term" ;;
        QuitInTell) phases="close term" ;;
        DisplayLoss) phases="check copy" ;;
        FolderGone) phases="gone held" ;;
        CloudDuringSaveAs) phases="slow held" ;;
        *) phases="-" ;;
    esac
    [ -n "${RNX_SLOW_DISK_ROW_PHASES:-}" ] && phases=$RNX_SLOW_DISK_ROW_PHASES
    for phase in $phases; do
        for ((run = 1; run <= ROW_RUNS; run++)); do
            prepare "row-$row-$phase-$run"
            LINE=
            case $row in
                WizardClose) wizardClose "$phase" ;;
                SaveAsTerm) saveAsTerm ;;
                TwoTerms) twoTerms "$phase" "$([ "$phase" = heldquick ] && echo 100 || echo 1000)" ;;
                DeleteQuit) deleteQuit "$phase" ;;
                FolderGone) folderGone "$phase" ;;
                QuitInTell) quitInTell "$phase" ;;
                FailedSaveAsClose) failedSaveAsClose ;;
                DisplayLoss) displayLoss "$phase" ;;
                CloudDuringSaveAs) cloudDuringSaveAs "$phase" ;;
            esac
            endRun
            ROW_LINES+=("$row $phase $run: $LINE")
            echo "$row $phase $run: $LINE" >&2
        done
    done
done

cat "$ROOT"/*/fswatch.txt 2>/dev/null | grep -h '^fswatch: ' | sort | uniq -c | sort -rn > "$ROOT/findings.txt"

printf "\nslow disk: %s ms a call under \"Setup Files\"\n" "$DELAY"
printf '%-10s %10s %10s %16s %18s\n' act gap_ms took_ms watch_findings quit_ms,exit
for a in $ACTS; do
    printf '%-10s %10s %10s %16s %18s\n' "$a" "${GAP[$a]:--}" "${TOOK[$a]:--}" "${FOUND[$a]:-0}" "${QUIT[$a]:--}"
done
for a in $ACTS; do
    [ "$a" = Wizard ] && [ "$WIZARD_RUNS" -gt 1 ] && printf 'Wizard gap_ms of each run (worst above):%s\n' "${GAPS[$a]}"
done
for a in $ACTS; do
    [ -n "${CHECK[$a]:-}${QCHECK[$a]:-}" ] && printf '%s checks: %s; in the quit run: %s\n' "$a" "${CHECK[$a]:--}" "${QCHECK[$a]:--}"
done
printf 'held_start_ms %s\n' "$HELD"
if [ ${#ROW_LINES[@]} -gt 0 ]; then
    echo "a Save As met by a close or a signal, a Delete met by a quit (row phase trial: checks):"
    printf '  %s\n' "${ROW_LINES[@]}"
    echo "rnx_sim_app written $BUILT_BEFORE before the rows, $(builtAt) after them"
fi
if [ -s "$ROOT/findings.txt" ]; then
    echo "calls on the message thread (count, call, path):"
    cat "$ROOT/findings.txt"
fi
