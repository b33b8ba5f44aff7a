# shellcheck shell=bash
. "$here/scenario/phone.sh"
# The phone is plugged in a few seconds after the first look, so the scanning screen shows first.
now="$(date +%s.%N)"
[ -e "$here/first-listing" ] || printf '%s\n' "$now" >"$here/first-listing"
since="$(awk -v a="$(cat "$here/first-listing")" -v b="$now" 'BEGIN { printf "%.3f", b - a }')"
plugged_after="$(awk -v p="$pace" 'BEGIN { printf "%.3f", 3 * p }')"
if [ -e "$here/unplugged" ] || awk -v s="$since" -v w="$plugged_after" 'BEGIN { exit !(s < w) }'; then
    exit 0
fi
say "$phone_udid"
exit 0
