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
# SIGTERM to the end ("held_start_ms").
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

prepare gaps
start
within 300 ready || { echo "the program did not come up: see $H" >&2; exit 1; }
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
cat "$ROOT"/*/fswatch.txt 2>/dev/null | grep -h '^fswatch: ' | sort | uniq -c | sort -rn > "$ROOT/findings.txt"
kill -TERM "$PID" 2>/dev/null; within 60 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=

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
if [ -s "$ROOT/findings.txt" ]; then
    echo "calls on the message thread (count, call, path):"
    cat "$ROOT/findings.txt"
fi
