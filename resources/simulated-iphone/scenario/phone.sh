# The simulated iPhone, shared by its scenario scripts (sourced by the stand-in tools' player,
# which provides $here, $udid, say, warn and progress).
phone_udid="00008120-001E2D3C4B5A6978"
phone_name="Demo iPhone"
mode="${QUORLIN_SIMULATED_IPHONE:-trusted}"
pace="${QUORLIN_SIMULATED_IPHONE_PACE:-1}"

# Waits the given seconds scaled by the pace; no wait at all at pace 0.
pause() {
    local seconds
    seconds="$(awk -v s="$1" -v p="$pace" 'BEGIN { printf "%.3f", s * p }')"
    [ "$seconds" = "0.000" ] || sleep "$seconds"
}

# Waits the given seconds, then for as long as the switch file $here/$2 exists.
pause_while() {
    pause "$1"
    while [ -e "$here/$2" ]; do
        sleep 0.05
    done
}

is_paired() {
    [ "$mode" != "untrusted" ] || [ -e "$here/paired" ]
}
