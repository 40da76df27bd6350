#!/usr/bin/env bash
# The program (itself, and its build on the simulated room, rnx_sim_app)
# where a quit or a start meets a disk that will not do what it is asked, driven as
# slow_disk_bench.sh drives it (its "act" file, xdotool, the program's own
# 5 ms beat for the message thread's gaps):
#
# - quit: File > Exit over a setup that cannot be written (its folder and
#   file read-only, the program run without the capabilities that write
#   past them), the question "Setup not saved" answered "Quit without
#   saving", by a click ("mouse") or by Tab and Return ("keys"), and no
#   input after: the time from the answer to the process's end
#   ("quit_ms"; target: under 1000 ms, every run), RNX_QUIT_RUNS (10) runs
#   of each, without and then with a window manager (openbox), in the
#   program itself ("real": RNX4, its adapter not found, File > Exit
#   clicked) and on the simulated room ("sim": rnx_sim_app, its act).
#   RNX_QUIT_PROGRAMS picks them. The simulated room's beat and status
#   timer keep its message loop turning, so only the program itself would
#   show a loop that acts on the quit at the next event alone. Then one run
#   of the program itself where SIGTERM comes while the question is up:
#   the log's line of why the setup was not saved (it must not say the user
#   chose), the time to the end and the exit code.
# - silent: a start whose recent list names a setup on a disk that does not
#   answer (held by the disk watch, tests/fswatch, the whole run), the last
#   setup local and fine: the time until the main window shows its units
#   ("shown_ms") and from one SIGTERM to the end ("term_ms"; target: under
#   2000 ms), RNX_SILENT_RUNS (5) runs.
# - system: "RNX4/System" (the recent list's folder) held 10 s from just
#   before File > Save, and again from just before File > Open Recent: the
#   message thread's longest gap from the act until 1 s after the hold ended
#   ("gap_ms"; target: under 250 ms in a Debug build) and whether the act
#   was done (the setup written, the other setup open), RNX_SYSTEM_RUNS (3)
#   runs of each.
#
# Usage: bench/quit_start_bench.sh [BUILD_DIR]   (default: build, a Debug
# build with RNX4, rnx_sim_app and rnx_fswatch; needs xdotool, setpriv, openbox
# for the runs with a window manager; runs itself under xvfb-run without a
# display). RNX_QUIT_PARTS picks parts (e.g. "quit system"),
# RNX_QUIT_KEEP=1 keeps each run's homes (logs) in the folder printed.
set -u
BUILD=$(cd "${1:-build}" && pwd)
APP=$BUILD/tests/rnx_sim_app
WATCH=$BUILD/tests/librnx_fswatch.so
REAL=$BUILD/src/app/RNX4_artefacts/Debug/RNX4
for f in "$APP" "$WATCH" "$REAL"; do
    [ -e "$f" ] || { echo "missing $f: build RNX4, rnx_sim_app and rnx_fswatch" >&2; exit 2; }
done
for c in xdotool setpriv; do
    command -v $c >/dev/null || { echo "$c is not installed" >&2; exit 2; }
done
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

ROOT=$(mktemp -d /tmp/rnx-quit-start.XXXXXX)
PID=
WM=
cleanup() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
    [ -n "$WM" ] && kill "$WM" 2>/dev/null
    chmod -R u+w "$ROOT" 2>/dev/null
    [ "${RNX_QUIT_KEEP:-0}" = 1 ] && echo "files kept in $ROOT" || rm -rf "$ROOT"
}
trap cleanup EXIT

. "$(dirname "$0")/sim_app_steps.sh"


# Starts the program in the home prepared; extra environment entries (and
# a command it runs under, after "--") may follow.
start() {
    local envs=() under=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
    [ "${1:-}" = -- ] && { shift; under=("$@"); }
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME \
        HOME="$H" XDG_RUNTIME_DIR="$H/run" XDG_CONFIG_DIRS="$H/xdg" XDG_DATA_DIRS="$H/share" \
        LD_PRELOAD="$WATCH" "${envs[@]}" "${under[@]}" \
        "${PROGRAM:-$APP}" >>"$H/stdout.txt" 2>>"$H/stderr.txt" &
    PID=$!
}

stop() { kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=; }


# The time until the program ends, polled every 10 ms with nothing sent to
# it; empty when it runs $1 s on.
timeToEnd() {
    local t0=$2 end=$(( $2 + $1 * 1000 ))
    while ! ended; do
        [ "$(now)" -ge "$end" ] && return
        sleep 0.01
    done
    echo $(( $(now) - t0 ))
}

# The question's window, focused (as a user's click on it would), once up.
question() {
    within 60 windowUp "Setup not saved" || return 1
    Q=$(xdotool search --onlyvisible --name "^Setup not saved\$" | head -1)
    xdotool windowactivate --sync "$Q" 2>/dev/null || xdotool windowfocus --sync "$Q"
    sleep 0.5
}

# ---- quit: "Quit without saving" over a setup that cannot be written ----
# Without the capabilities that write past a file's permissions, as a user's
# read-only share meets the program.
NOBYPASS=(setpriv --inh-caps=-dac_override,-dac_read_search,-fowner
          --bounding-set=-dac_override,-dac_read_search,-fowner)

startUnwritable() {
    makeHome "$1"
    chmod a-w "$SETUP" "$SETUPS"
    if [ "$2" = sim ]; then
        start -- "${NOBYPASS[@]}"
        within 300 ready && act menu 0 8 && question
        return
    fi
    # The program itself, its adapter not found: File > Exit clicked.
    PROGRAM=$REAL start -- "${NOBYPASS[@]}"
    within 60 windowUp "RNX4 .*" || return 1
    sleep 3
    local w; w=$(xdotool search --onlyvisible --name "^RNX4 .*\$" | head -1)
    xdotool mousemove --window "$w" 24 12 click 1
    sleep 0.7
    xdotool mousemove --window "$w" 33 263 click 1
    question
}

# The answer's button, clicked: the second of the three at the box's
# bottom (their places read from the box's size: the framework lays its
# buttons out centred, each as wide as the widest).
QUIT_MS=()
clickQuit() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$Q")"
    xdotool mousemove --window "$Q" $(( WIDTH / 2 )) $(( HEIGHT - 42 ))
    sleep 0.3
    local t0; t0=$(now)
    xdotool click 1
    echo "$t0"
}
keysQuit() {
    xdotool key Tab
    sleep 0.3
    local t0; t0=$(now)
    xdotool key Return
    echo "$t0"
}

quitRuns() {
    local label=$1 how t0 t program
    for program in ${RNX_QUIT_PROGRAMS:-real sim}; do
    for how in mouse keys; do
        local row="$program $label $how:"
        for i in $(seq 1 "${RNX_QUIT_RUNS:-10}"); do
            if ! startUnwritable "quit-$program-$label-$how-$i" "$program"; then
                row+=" (no question)"; stop; continue
            fi
            if [ "$how" = mouse ]; then t0=$(clickQuit); else t0=$(keysQuit); fi
            t=$(timeToEnd 30 "$t0")
            if [ -z "$t" ]; then
                row+=" (running 30 s on)"
            else
                wait "$PID"
                row+=" $t"
                grep -q "Quitting without saving the setup, as the user chose" "$H/stderr.txt" || row+="(not as chosen)"
            fi
            stop
        done
        QUIT_MS+=("$row")
    done
    done
}

# SIGTERM while the question is up: the log's line and the time to the end.
TERM_LINE=-
termDuringQuestion() {
    startUnwritable quit-sigterm real || { TERM_LINE="(no question)"; stop; return; }
    local t0; t0=$(now)
    kill -TERM "$PID"
    local t; t=$(timeToEnd 30 "$t0")
    wait "$PID" 2>/dev/null; local code=$?
    TERM_LINE="${t:-(running 30 s on)} ms, exit $code: $(grep -h 'Quitting without saving\|could not be saved at the quit' "$H/stderr.txt" | tr '\n' ' ')"
    stop
}

# ---- silent: a recent entry on a disk that does not answer ----
SILENT=()
silentRuns() {
    for i in $(seq 1 "${RNX_SILENT_RUNS:-5}"); do
        makeHome "silent-$i"
        local silent="$H/share-offline"
        mkdir -p "$silent"
        printf '%s\r\n' "$SETUP" "$silent/Far room.kvo" "$OTHER" > "$SYSTEM/recentfileslist.txt"
        touch "$H/disk-held"
        local t0; t0=$(now)
        start RNX_FSWATCH_HOLD_WHILE="$H/disk-held" RNX_FSWATCH_HOLD_UNDER="$silent"
        local row="run $i:"
        if within 60 ready; then
            row+=" shown_ms $(( $(now) - t0 ))"
            sleep 1
            t0=$(now)
            kill -TERM "$PID"
            local t; t=$(timeToEnd 30 "$t0")
            wait "$PID" 2>/dev/null
            row+=" term_ms ${t:-(running 30 s on)}"
        else
            row+=" (no main window in 60 s)"
        fi
        rm -f "$H/disk-held"
        stop
        SILENT+=("$row")
    done
}

# ---- system: "RNX4/System" held 10 s over Save and Open Recent ----
SYSTEM_GAPS=()
saved() { [ "$(stat -c %Y "$SETUP")" != "$1" ]; }
opened() { [ "$(status setup)" = "$OTHER" ]; }
heldAct() {
    local what=$1; shift
    local before; before=$(stat -c %Y "$SETUP")
    touch "$H/system-held"
    local t0; t0=$(now)
    act "$@" || { rm -f "$H/system-held"; echo "(not taken)"; return; }
    local done=
    while [ $(( $(now) - t0 )) -lt 10000 ]; do
        [ -z "$done" ] && { [ "$what" = save ] && saved "$before" || { [ "$what" = open ] && opened; }; } \
            && done=$(( $(now) - t0 ))
        sleep 0.05
    done
    rm -f "$H/system-held"
    if [ -z "$done" ]; then
        if [ "$what" = save ]; then within 10 saved "$before"; else within 10 opened; fi && done=$(( $(now) - t0 ))
    fi
    sleep 1
    # The setup acted on heads the recent list on the disk once it answers.
    local first want=$SETUP
    [ "$what" = open ] && want=$OTHER
    first=$(tr -d '\r' < "$SYSTEM/recentfileslist.txt" | head -1)
    echo "gap_ms $(status longestgap) done_ms ${done:-(not done)} listed $([ "$first" = "$want" ] && echo first || echo "NOT first ($(basename "$first") is)")"
}
systemRuns() {
    for i in $(seq 1 "${RNX_SYSTEM_RUNS:-3}"); do
        makeHome "system-$i"
        # The file's time moves by whole seconds.
        touch -d '1 minute ago' "$SETUP"
        start RNX_FSWATCH_HOLD_WHILE="$H/system-held" RNX_FSWATCH_HOLD_UNDER="$SYSTEM"
        if ! within 300 ready; then SYSTEM_GAPS+=("run $i: (no start)"); stop; continue; fi
        sleep 1
        local save open
        save=$(heldAct save menu 0 3)
        sleep 1
        # Open Recent's item: the other setup's line in the list (items from 20).
        local n; n=$(tr -d '\r' < "$SYSTEM/recentfileslist.txt" | grep -nxF "$OTHER" | cut -d: -f1)
        open=$(heldAct open menu 0 $(( 20 + ${n:-2} - 1 )))
        SYSTEM_GAPS+=("run $i: Save $save; Open Recent $open")
        kill -TERM "$PID"; within 30 ended; stop
    done
}

PARTS=${RNX_QUIT_PARTS:-"quit silent system"}
for p in $PARTS; do
    case $p in
        quit)
            quitRuns "no-wm"
            termDuringQuestion
            if command -v openbox >/dev/null; then
                openbox --sm-disable >/dev/null 2>&1 &
                WM=$!
                sleep 1
                quitRuns "openbox"
                kill "$WM" 2>/dev/null; wait "$WM" 2>/dev/null; WM=
            else
                QUIT_MS+=("openbox: not installed")
            fi
            ;;
        silent) silentRuns ;;
        system) systemRuns ;;
    esac
done

if [ ${#QUIT_MS[@]} -gt 0 ]; then
    echo "quit without saving, ms from the answer to the end (target < 1000 each):"
    printf '  %s\n' "${QUIT_MS[@]}"
    echo "SIGTERM under the question: $TERM_LINE"
fi
if [ ${#SILENT[@]} -gt 0 ]; then
    echo "start with a silent recent entry (term target < 2000 ms):"
    printf '  %s\n' "${SILENT[@]}"
fi
if [ ${#SYSTEM_GAPS[@]} -gt 0 ]; then
    echo "RNX4/System held 10 s, message thread's longest gap (target < 250 ms):"
    printf '  %s\n' "${SYSTEM_GAPS[@]}"
fi
