# The steps the window benchmarks drive the program with (sourced by
# slow_disk_bench.sh, quit_start_bench.sh, group_press_bench.sh,
# midi_scene_bench.sh and refused_press_bench.sh, the last three started by
# startSimAppBench): $APP is the simulated program,
# $H the run's home, $PID the program's process, $SETUP the last used setup.

now() { date +%s%3N; }

# The start of a benchmark that needs only the simulated program, called with
# its folder's name, the variable that keeps the files (1: kept) and the
# script's own path and arguments: $BUILD and $APP from the build folder (the
# first argument, by default build), a display (without one the script runs
# itself again under xvfb-run), and $ROOT, a fresh folder that goes at the
# end with the program ($PID) killed.
startSimAppBench() {
    local name=$1 keep=$2 script=$3
    shift 3
    BUILD=$(cd "${1:-build}" && pwd)
    APP=$BUILD/tests/rnx_sim_app
    [ -x "$APP" ] || { echo "missing $APP: build rnx_sim_app" >&2; exit 2; }
    if [ -z "${DISPLAY:-}" ]; then
        exec xvfb-run -a -s "-screen 0 1280x800x24" "$script" "$@"
    fi
    ROOT=$(mktemp -d "/tmp/$name.XXXXXX")
    PID=
    KEEP=${!keep:-0}
    trap endSimAppBench EXIT
}

endSimAppBench() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
    [ "$KEEP" = 1 ] && echo "files kept in $ROOT" || rm -rf "$ROOT"
}

# A fresh home under $ROOT named $1: the room's setup ($SETUP) as the last
# used one and a second setup ($OTHER) in "Setup Files" ($SETUPS), both in the
# recent list (and whatever else follows: a line each), and the settings.
makeHome() {
    H=$ROOT/$1
    shift
    SETUPS="$H/Documents/Varkelo/RNX4/Setup Files"
    SYSTEM="$H/Documents/Varkelo/RNX4/System"
    SETUP="$SETUPS/Simulated room.kvo"
    OTHER="$SETUPS/Other room.kvo"
    mkdir -p "$H/run" "$H/share" "$H/xdg/Varkelo" "$SETUPS" "$SYSTEM"
    chmod 700 "$H/run"
    (cd "$SETUPS" && HOME=$H "$APP" --write-setup "Simulated room.kvo" && HOME=$H "$APP" --write-setup "Other room.kvo") \
        >"$H/written.txt" 2>&1 || exit 2
    printf '%s\r\n' "$SETUP" "$OTHER" "$@" > "$SYSTEM/recentfileslist.txt"
    writeSettings
}

# The settings of a fresh home: the last used setup, and a cloud that does
# not answer (nothing leaves the machine).
writeSettings() {
    cat > "$H/xdg/Varkelo/RNXv4.cfg" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="cloudHost" val="http://127.0.0.1:9/"/>
  <VALUE name="lastUsedSetup" val="$SETUP"/>
</PROPERTIES>
EOF
}

# A line of the simulated program's status file.
status() { { tr -d "\r" < "$H/sim-status.txt"; } 2>/dev/null | sed -n "s/^$1 //p" | head -1; }

# Waits up to $1 s for the condition in the rest; false when it ran out.
within() {
    local end=$(( $(now) + $1 * 1000 )); shift
    until "$@"; do
        [ "$(now)" -ge "$end" ] && return 1
        sleep 0.05
    done
}

ready() { [ "$(status page)" = MonitorController ] && [ "$(status online)" = "$(status shown)" ] && [ "$(status online)" -gt 0 ] 2>/dev/null; }
windowUp() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
ended() { ! kill -0 "$PID" 2>/dev/null; }

# Hands the program an act and waits until it has taken it. The file comes
# whole (renamed into place): the program may look between a write's
# truncation and its text, and would take an empty act.
act() {
    local before; before=$(status acts)
    echo "$*" > "$H/act.new" && mv -f "$H/act.new" "$H/act"
    within 60 eval '[ "$(status acts)" -gt "${before:-0}" ] 2>/dev/null' || { echo "the act '$*' was not taken" >&2; return 1; }
}

# The program started in the home $H as it is, no disk watched.
startPlain() {
    env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME \
        HOME="$H" XDG_RUNTIME_DIR="$H/run" XDG_CONFIG_DIRS="$H/xdg" XDG_DATA_DIRS="$H/share" \
        "$APP" >>"$H/stdout.txt" 2>>"$H/stderr.txt" &
    PID=$!
}

# The status file read once: S_<name> for each line named (its value after
# the name).
readFields() {
    local text f; text=$( { tr -d "\r" < "$H/sim-status.txt"; } 2>/dev/null)
    for f in "$@"; do
        printf -v "S_$f" '%s' "$(sed -n "s/^$f //p" <<<"$text")"
    done
}

# The start a row puts back, awaited for up to $1 s: settled with group 1, all
# off in effect and the units plain (the caller's readStatus fills S_*).
startSettled() {
    local end=$(( $(now) + $1 * 1000 ))
    while [ "$(now)" -lt "$end" ]; do
        settled 5 && [ "$S_group" = 1 ] && [ "$S_effect" = "0 0 0" ] && [ "${S_units#* }" = plain ] && return 0
    done
    return 1
}

# Settled, and the same on two writes running (a status is written every
# 200 ms); false when $1 s ran out. The caller's readStatus sets S_settled
# and S_all, what has to stay the same.
settled() {
    local end=$(( $(now) + $1 * 1000 )) last=
    while [ "$(now)" -lt "$end" ]; do
        readStatus
        if [ "$S_settled" = 1 ]; then
            [ "$S_all" = "$last" ] && return 0
            last=$S_all
        else
            last=
        fi
        sleep 0.25
    done
    return 1
}

# The units' master gain for the states in effect $1 ("b m d"): plain,
# dim or mute.
gainFor() {
    local b m d gain=plain
    read -r b m d <<<"$1"
    [ "$d" = 1 ] && gain=dim
    [ "$m" = 1 ] && gain=mute
    echo "$gain"
}
