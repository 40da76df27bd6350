#!/usr/bin/env bash
# A mute, dim or bypass pressed while the reference level's measurement runs,
# in the program on the simulated room (rnx_sim_app), driven through its "act"
# file as midi_scene_bench.sh drives it. The press is refused; does the MIDI
# pad's last echo of the function show the state in effect (off: 0), at the
# refusal and again once the measurement has ended, and do the states in
# effect and the units' gain stay as they were?
#
# One program run. For each row (the source: the pad's on/off key sending
# 127, the USB knob's press or long press; and the toggle), RNX_REFUSED_RUNS times (default 3):
# - the start put back ("refusedstart"): the pad's keys on/off, group 1, all
#   off in effect, settled;
# - the Setup menu's reference level page, its Start Calibration, awaited
#   until the measurement holds the level ("measuring 1");
# - "refused": the press delivered from its source, awaited (delivered and
#   settled, RNX_REFUSED_SETTLE_S, 20 s, bounds each wait);
# - checked at the refusal: all off in effect, the last echo of the function 0
#   (the units play the measurement's own level meanwhile);
# - the measurement's end awaited (its result's messages answered), checked
#   again, the units' gain plain too; the page's Cancel back to the main panel.
# Prints a row each: right/total at the refusal and after the end, and for
# each wrong run what the status said.
#
# Usage: bench/refused_press_bench.sh [BUILD_DIR]   (default: build, with
# rnx_sim_app; runs itself under xvfb-run without a display).
# RNX_REFUSED_KEEP=1 keeps the home (logs); RNX_REFUSED_ROWS="midi mute,knob
# bypass" runs only those rows.
set -u
. "$(dirname "$0")/sim_app_steps.sh"
startSimAppBench rnx-refused-press RNX_REFUSED_KEEP "$0" "$@"

RUNS=${RNX_REFUSED_RUNS:-3}
SETTLE=${RNX_REFUSED_SETTLE_S:-20}

# source toggle
ROWS=(
    "midi mute"
    "midi dim"
    "midi bypass"
    "knob mute"
    "knob bypass"
)
# The tray's level panel and the keys are no source here: the measurement's
# job window holds the program's modal state, so their buttons and key
# mappings do not act on a press at all (nothing flips, nothing to show);
# "refused tray <toggle>" stays for a look by hand.

readStatus() {
    readFields group effect units echo echobypass measuring delivered settled
    S_all="group $S_group effect $S_effect units $S_units echo $S_echo echobypass $S_echobypass measuring $S_measuring"
}
lastEchoOf() {
    local m d
    read -r m d <<<"$S_echo"
    case $1 in mute) echo "$m" ;; dim) echo "$d" ;; *) echo "$S_echobypass" ;; esac
}
onPage() { [ "$(status page)" = "$1" ]; }
offPanel() { ! onPage MonitorController; }
measuring() { [ "$(status measuring)" = 1 ]; }
# Start's questions answered (the room's noise, the calibration's own) until
# the measurement holds the level.
startedMeasuring() {
    measuring && return 0
    answer "High background noise level" || answer "Standard Loudness SPL Calibration" || true
    return 1
}
# The run's messages answered (the first refusal's, the result's) until the
# measurement has given the level back.
answer() { windowUp "$1" && xdotool search --onlyvisible --name "^$1\$" | head -1 \
    | xargs -r -I{} sh -c 'xdotool windowactivate --sync {} 2>/dev/null; sleep 0.3; xdotool key Return'; }
endedMeasuring() {
    answer "Measurement running" || true
    measuring && return 1
    answer "Standard Loudness SPL Calibration" || answer "High background noise level" \
        || answer "Reference Level Calibration" || true
    return 0
}
# Right when all is off in effect and the function's last echo 0; after the
# end the units plain too (while it runs they play the measurement's level).
rightNow() {
    readStatus
    [ "$S_effect" = "0 0 0" ] && [ "$(lastEchoOf "$1")" = 0 ] && { [ "$2" = measuring ] || [ "${S_units#* }" = plain ]; }
}

makeHome run
(cd "$SETUPS" && HOME=$H "$APP" --write-setup "Simulated room.kvo" Mix Film) >>"$H/written.txt" 2>&1 || exit 2
T0=$(now)
startPlain
within 300 ready || { echo "the program did not show its units" >&2; exit 1; }
sleep 1
act sources || exit 1
within 60 eval '[ "$(status knob)" = 1 ]' || { echo "the knob was not connected" >&2; exit 1; }

declare -A AT END WRONG
TRIALS=0
if [ -n "${RNX_REFUSED_ROWS:-}" ]; then
    IFS=, read -r -a ROWS <<<"$RNX_REFUSED_ROWS"
fi
for row in "${ROWS[@]}"; do
    read -r source toggle <<<"$row"
    AT[$row]=0; END[$row]=0; WRONG[$row]=
    for run in $(seq "$RUNS"); do
        TRIALS=$(( TRIALS + 1 ))
        ended && { WRONG[$row]+=" ${run}:(program ended)"; continue; }
        within 120 onPage MonitorController || { WRONG[$row]+=" ${run}:(not on the main panel)"; continue; }
        act refusedstart "$toggle" || { WRONG[$row]+=" ${run}:(start not taken)"; continue; }
        startSettled "$SETTLE" || { WRONG[$row]+=" ${run}:(no start: $S_all)"; continue; }
        act menu 1 10 && within 60 offPanel && sleep 1 && act start && within 60 startedMeasuring \
            || { WRONG[$row]+=" ${run}:(no measurement: $(status page))"; act cancel; continue; }
        before=$(status delivered)
        act refused "$source" "$toggle" || { WRONG[$row]+=" ${run}:(press not taken)"; continue; }
        within "$SETTLE" eval '[ "$(status delivered)" -gt "${before:-0}" ] 2>/dev/null' \
            || { WRONG[$row]+=" ${run}:(not delivered)"; }
        # Settled: the press's turn on the task thread has run (its echo is out).
        settled "$SETTLE" >/dev/null
        wasMeasuring=$(status measuring)
        if rightNow "$toggle" measuring && [ "$wasMeasuring" = 1 ]; then
            AT[$row]=$(( ${AT[$row]} + 1 ))
        else
            WRONG[$row]+=" ${run}:(at the refusal: $S_all)"
        fi
        within 300 endedMeasuring || { WRONG[$row]+=" ${run}:(the measurement did not end)"; }
        settled "$SETTLE" >/dev/null
        if rightNow "$toggle" ended; then
            END[$row]=$(( ${END[$row]} + 1 ))
        else
            WRONG[$row]+=" ${run}:(after the end: $S_all)"
        fi
        act cancel
        within 120 onPage MonitorController
        answer "Measurement running" || true
    done
    echo "$row: ${AT[$row]}/$RUNS at the refusal, ${END[$row]}/$RUNS after the end${WRONG[$row]:+ }${WRONG[$row]}" >&2
done
ELAPSED=$(( ($(now) - T0) / 1000 ))
kill -TERM "$PID" 2>/dev/null; within 30 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=

echo "a mute, dim or bypass pressed while the reference level's measurement runs (refused)"
echo "rnx_sim_app of $BUILD, $TRIALS runs, ${ELAPSED} s"
echo "want: all off in effect and the pad's last echo of the function 0, at the refusal and after the measurement's end (the units plain then)"
printf '%-16s %s\n' "source toggle" "at refusal  after end  wrong runs (status)"
for row in "${ROWS[@]}"; do
    printf '%-16s %s/%s         %s/%s%s\n' "$row" "${AT[$row]}" "$RUNS" "${END[$row]}" "$RUNS" "${WRONG[$row]:+  }${WRONG[$row]}"
done
