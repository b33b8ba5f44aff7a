# shellcheck shell=bash
. "$here/scenario/phone.sh"
if is_paired; then
    say "SUCCESS: Validated pairing with device $udid"
    exit 0
fi
warn "ERROR: Device $udid is not paired with this host"
exit 255
