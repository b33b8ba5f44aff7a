# shellcheck shell=bash
. "$here/scenario/phone.sh"
# The person reads "Trust This Computer?" on the phone and taps Trust.
pause_while 3 "trust-pending"
touch "$here/paired"
say "SUCCESS: Paired with device $udid"
exit 0
