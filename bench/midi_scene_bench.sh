#!/usr/bin/env bash
# A scene recalled from a MIDI controller, in the program on the simulated
# room (rnx_sim_app), driven through its "act" file as group_press_bench.sh
# drives it: a change to a group that stores its own mute (or dim) and the
# controller's own mute (or dim) in one delivery, in either order. Does the
# last value the controller got back for the function show the state in
# effect (an on/off function), or did it get none (a momentary one), and do
# the stored state and the units agree with what is in effect?
#
# One program run. For each row (the function, its message type, which
# message comes first, the function's own value and what the second group
# stores), RNX_SCENE_RUNS times (default 6):
# - the start put back ("scenestart"): MIDI on with the made-up pad as both
#   devices, the message type set, group 1 in place, the second group
#   storing the function as the row says, -30 dB, all off in effect,
#   awaited (settled, as asked);
# - "scene": the two control changes delivered from the pad's thread;
# - awaited: the delivery, then the status settled and the same on two
#   writes running (RNX_SCENE_SETTLE_S, 20 s, bounds it: running out counts
#   as wrong);
# - checked: group 2 active; the group's stored state is the one in effect;
#   the units' master gain muted, dimmed or plain as in effect; the last echo
#   127 or 0 as in effect (on/off), none at all (momentary).
# Prints a row each: right/total, and for each wrong run what the status said.
#
# Usage: bench/midi_scene_bench.sh [BUILD_DIR]   (default: build, with
# rnx_sim_app; runs itself under xvfb-run without a display).
# RNX_SCENE_KEEP=1 keeps the home (logs).
set -u
. "$(dirname "$0")/sim_app_steps.sh"
startSimAppBench rnx-midi-scene RNX_SCENE_KEEP "$0" "$@"

RUNS=${RNX_SCENE_RUNS:-6}
SETTLE=${RNX_SCENE_SETTLE_S:-20}

# function type first value stored(second group)
ROWS=(
    "mute 0 group 0 1"
    "mute 0 own 0 1"
    "mute 0 group 127 0"
    "mute 0 own 127 0"
    "mute 1 group 127 1"
    "mute 1 own 127 1"
    "dim 0 group 0 1"
    "dim 0 own 0 1"
    "dim 0 group 127 0"
    "dim 1 group 127 1"
)

readStatus() {
    readFields group stored2 effect units echo delivered settled
    S_all="group $S_group stored2 $S_stored2 effect $S_effect units $S_units echo $S_echo"
}

makeHome run
(cd "$SETUPS" && HOME=$H "$APP" --write-setup "Simulated room.kvo" Mix Film) >>"$H/written.txt" 2>&1 || exit 2
T0=$(now)
startPlain
within 300 ready || { echo "the program did not show its units" >&2; exit 1; }
sleep 1

declare -A RIGHT WRONG
TRIALS=0
for row in "${ROWS[@]}"; do
    read -r fn type first value stored <<<"$row"
    RIGHT[$row]=0; WRONG[$row]=
    for run in $(seq "$RUNS"); do
        TRIALS=$(( TRIALS + 1 ))
        ended && { WRONG[$row]+=" ${run}:(program ended)"; continue; }
        act scenestart "$fn" "$type" "$stored" || { WRONG[$row]+=" ${run}:(start not taken)"; continue; }
        startSettled "$SETTLE" || { WRONG[$row]+=" ${run}:(no start: $S_all)"; continue; }
        before=$S_delivered
        act scene "$fn" "$first" "$value" || { WRONG[$row]+=" ${run}:(scene not taken)"; continue; }
        if ! within "$SETTLE" eval 'readStatus; [ "${S_delivered:-0}" -gt "${before:-0}" ] 2>/dev/null'; then
            WRONG[$row]+=" ${run}:(not delivered)"; continue
        fi
        if ! settled "$SETTLE"; then
            WRONG[$row]+=" ${run}:(not settled in ${SETTLE} s: $S_all)"; continue
        fi
        read -r _ m d <<<"$S_effect"
        read -r _ sm sd <<<"$S_stored2"
        read -r echoMute echoDim <<<"$S_echo"
        if [ "$fn" = mute ]; then on=$m; kept=$sm; echo_=$echoMute; else on=$d; kept=$sd; echo_=$echoDim; fi
        if [ "$type" = 0 ]; then want=$(( on == 1 ? 127 : 0 )); else want=none; fi
        if [ "$S_group" = 2 ] && [ "$kept" = "$on" ] && [ "${S_units#* }" = "$(gainFor "$S_effect")" ] && [ "$echo_" = "$want" ]; then
            RIGHT[$row]=$(( ${RIGHT[$row]} + 1 ))
        else
            WRONG[$row]+=" ${run}:($S_all)"
        fi
    done
    echo "$row: ${RIGHT[$row]}/$RUNS" >&2
done
ELAPSED=$(( ($(now) - T0) / 1000 ))
kill -TERM "$PID" 2>/dev/null; within 30 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=

echo "a scene recalled from the MIDI pad: a change to group 2 (control 32) and the function's own control change in one delivery"
echo "rnx_sim_app of $BUILD, $TRIALS runs, ${ELAPSED} s"
echo "want: group 2; its stored state = the state in effect = the units' gain; the last echo 127/0 as in effect (on/off), none (momentary)"
printf '%-30s %s\n' "function type first value stored" "right/total  wrong runs (status)"
for row in "${ROWS[@]}"; do
    printf '%-30s %s/%s%s\n' "$row" "${RIGHT[$row]}" "$RUNS" "${WRONG[$row]:+  }${WRONG[$row]}"
done
