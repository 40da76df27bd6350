#!/usr/bin/env bash
# A toggle's press beside a group change, in the program on the simulated
# room (rnx_sim_app), driven through its "act" file as slow_disk_bench.sh
# drives it: does every press end in the group it was made after, stored
# there, in effect and on the units?
#
# One program run. Every source of a press is switched on as a user does
# ("sources": MIDI, the keyboard shortcuts, the USB knob, the tray's level
# panel; the main panel is there). Then, for each toggle (bypass, mute, dim),
# source (midi, knob, key, tray, panel; the knob has no dim: mute is its
# press, bypass its long press), the two groups storing the toggle alike
# (both off) or differing (the second on), and each order, at each gap
# (RNX_PRESS_GAPS, ms; default 0 30 ... 270):
# - the start put back ("states"): group 1 in place, every stored state off
#   but the second group's toggle when differing, -30 dB, all off in effect,
#   awaited (settled, as asked);
# - "press": after: the main panel's second group button clicked, the press
#   made gap ms later; before: the press, the click gap ms later (timed in
#   the program, on the source's own thread where it has one);
# - awaited: the press delivered, then the status settled (nothing queued or
#   in a turn) and the same on two writes running (RNX_PRESS_SETTLE_S, 20 s,
#   bounds it: running out counts as wrong);
# - checked: group 2 active; made after: group 1 still off, group 2 storing
#   its own state turned over; made before: group 1 storing it on, group 2
#   its own; in effect group 2's stored state; the units the same (the
#   subwoofers' bypass; the master gain plain, dimmed or muted).
# Prints a row per source, toggle, groups and order: right/total, and for
# each wrong trial its gap and what the status said.
#
# Usage: bench/group_press_bench.sh [BUILD_DIR]   (default: build, with
# rnx_sim_app; runs itself under xvfb-run without a display).
# RNX_PRESS_TOGGLES, RNX_PRESS_SOURCES, RNX_PRESS_GROUPS, RNX_PRESS_ORDERS
# and RNX_PRESS_GAPS narrow the loops; RNX_PRESS_KEEP=1 keeps the home (logs).
set -u
. "$(dirname "$0")/sim_app_steps.sh"
startSimAppBench rnx-group-press RNX_PRESS_KEEP "$0" "$@"

TOGGLES=${RNX_PRESS_TOGGLES:-"bypass mute dim"}
SOURCES=${RNX_PRESS_SOURCES:-"midi knob key tray panel"}
GROUPS_=${RNX_PRESS_GROUPS:-"alike differing"}
ORDERS=${RNX_PRESS_ORDERS:-"after before"}
GAPS=${RNX_PRESS_GAPS:-"0 30 60 90 120 150 180 210 240 270"}
SETTLE=${RNX_PRESS_SETTLE_S:-20}

readStatus() {
    readFields group stored1 stored2 effect units delivered settled
    S_all="group $S_group stored1 $S_stored1 stored2 $S_stored2 effect $S_effect units $S_units"
}

# A triple "bypass mute dim" with the toggle's place set to $2 (others 0).
triple() {
    case $1 in
        bypass) echo "$2 0 0" ;;
        mute) echo "0 $2 0" ;;
        dim) echo "0 0 $2" ;;
    esac
}

# What the units should have got for the states in effect $1 ("b m d").
unitsFor() { echo "${1%% *} $(gainFor "$1")"; }

# The units as the check reads them: a subwoofer never sent a bypass has
# the bypass off.
unitsSeen() { sed 's/^none /0 /' <<<"$S_units"; }

makeHome run
(cd "$SETUPS" && HOME=$H "$APP" --write-setup "Simulated room.kvo" Mix Film) >>"$H/written.txt" 2>&1 || exit 2
T0=$(now)
startPlain
within 300 ready || { echo "the program did not show its units" >&2; exit 1; }
act sources || exit 1
within 60 eval '[ "$(status knob)" = 1 ]' || { echo "the knob was not connected" >&2; exit 1; }
sleep 1

declare -A RIGHT TOTAL WRONG
ROWS=()
TRIALS=0
for toggle in $TOGGLES; do
for source in $SOURCES; do
    [ "$source" = knob ] && [ "$toggle" = dim ] && continue
for groups in $GROUPS_; do
for order in $ORDERS; do
    row="$source $toggle $groups $order"
    ROWS+=("$row")
    RIGHT[$row]=0; TOTAL[$row]=0; WRONG[$row]=
    on=0; [ "$groups" = differing ] && on=1
    off=$(( 1 - on ))
    start1=$(triple "$toggle" 0); start2=$(triple "$toggle" "$on")
    if [ "$order" = after ]; then
        want1=$start1; want2=$(triple "$toggle" "$off")
    else
        want1=$(triple "$toggle" 1); want2=$start2
    fi
    for gap in $GAPS; do
        TOTAL[$row]=$(( ${TOTAL[$row]} + 1 ))
        TRIALS=$(( TRIALS + 1 ))
        ended && { WRONG[$row]+=" ${gap}:(program ended)"; continue; }
        # The start put back.
        act states "$groups" "$toggle" || { WRONG[$row]+=" ${gap}:(states not taken)"; continue; }
        startOk=
        end=$(( $(now) + SETTLE * 1000 ))
        while [ "$(now)" -lt "$end" ]; do
            if settled 5 && [ "$S_group" = 1 ] && [ "$S_stored1" = "$start1" ] && [ "$S_stored2" = "$start2" ] \
                && [ "$S_effect" = "0 0 0" ] && [ "$(unitsSeen)" = "0 plain" ]; then
                startOk=1; break
            fi
        done
        [ -z "$startOk" ] && { WRONG[$row]+=" ${gap}:(no start: $S_all)"; continue; }
        before=$S_delivered
        act press "$order" "$gap" "$source" "$toggle" || { WRONG[$row]+=" ${gap}:(press not taken)"; continue; }
        if ! within "$SETTLE" eval 'readStatus; [ "${S_delivered:-0}" -gt "${before:-0}" ] 2>/dev/null'; then
            WRONG[$row]+=" ${gap}:(not delivered)"; continue
        fi
        if ! settled "$SETTLE"; then
            WRONG[$row]+=" ${gap}:(not settled in ${SETTLE} s: $S_all)"; continue
        fi
        if [ "$S_group" = 2 ] && [ "$S_stored1" = "$want1" ] && [ "$S_stored2" = "$want2" ] \
            && [ "$S_effect" = "$want2" ] && [ "$(unitsSeen)" = "$(unitsFor "$want2")" ]; then
            RIGHT[$row]=$(( ${RIGHT[$row]} + 1 ))
        else
            WRONG[$row]+=" ${gap}:($S_all)"
        fi
    done
    echo "$row: ${RIGHT[$row]}/${TOTAL[$row]}" >&2
done
done
done
done
ELAPSED=$(( ($(now) - T0) / 1000 ))
kill -TERM "$PID" 2>/dev/null; within 30 ended; kill -KILL "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; PID=

echo "a toggle's press beside a group change (1 -> 2), gaps (ms): $GAPS"
echo "rnx_sim_app of $BUILD, $TRIALS trials, ${ELAPSED} s"
echo "want: after: stored1 as at the start, stored2 turned over; before: stored1 on, stored2 its own; effect and units = stored2"
printf '%-34s %s\n' "source toggle groups order" "right/total  wrong gaps (status)"
for row in "${ROWS[@]}"; do
    printf '%-34s %s/%s%s\n' "$row" "${RIGHT[$row]}" "${TOTAL[$row]}" "${WRONG[$row]:+  }${WRONG[$row]}"
done
