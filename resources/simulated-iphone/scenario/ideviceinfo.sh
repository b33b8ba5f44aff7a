# shellcheck shell=bash
. "$here/scenario/phone.sh"
if [ "$udid" != "$phone_udid" ]; then
    warn "ERROR: Device $udid not found!"
    exit 255
fi
if [ -n "${domain:-}" ]; then
    [ "$domain" = "com.apple.disk_usage" ] || exit 255
    say "TotalDataCapacity: 255744434176"
    say "TotalDataAvailable: 201326592000"
    exit 0
fi
case "$key" in
DeviceName) say "$phone_name" ;;
ProductType) say "iPhone15,2" ;;
ProductVersion) say "17.5" ;;
*) exit 255 ;;
esac
exit 0
