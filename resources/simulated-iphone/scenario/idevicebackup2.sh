# shellcheck shell=bash
. "$here/scenario/phone.sh"
if ! is_paired; then
    warn "ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)"
    exit 1
fi
say "Backup directory is \"$target\""
pause 0.3
say "Started \"com.apple.mobilebackup2\" service on port 49532."
say "Negotiated Protocol Version 2.1"
pause 0.3
say "Starting backup..."
say "Enforcing full backup from device."
say "Backup will be unencrypted."
say "Requesting backup from device..."
pause 0.6
if [ "$mode" = "error209" ]; then
    warn "ERROR: Could not start the backup on the device: error code 209 (MBErrorDomain)"
    exit 1
fi
# Since iOS 16.1 the phone asks for its passcode before it sends anything.
say "*** Waiting for passcode to be entered on the device ***"
pause_while 2.5 "locked"
say "Full backup mode."
say "Receiving files"
for p in 0 2.5 5 7.5 10 12.5 15 17.5 20 25 30 35 40 45 50 55 60 65 70 75 80 85 90 92.5 95 97.5 100; do
    progress "$p"
    pause 0.12
done
# The files the phone sends make up the sample snapshot, under this phone's identity. They are
# staged under a ".working-" name, which the next run clears if this one is interrupted.
staging="$target/.working-simulated-$$"
rm -rf "$staging"
if ! snapshot="$("$here/quorlin-cli" sample-backup --into "$staging" --udid "$udid" --device-name "$phone_name")"; then
    rm -rf "$staging"
    warn "ERROR: Could not receive files from the device."
    exit 1
fi
rm -rf "${target:?}/$udid"
mv "$snapshot" "$target/$udid"
rm -rf "$staging"
say "Received 1412 files from device."
say "Backup Successful."
exit 0
