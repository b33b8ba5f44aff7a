/*
 * Builds the DeviceProblem values, each a kind plus an instruction for the user. It also probes
 * the usbmuxd socket to tell whether the phone service is missing, refusing or answering.
 * explainDeviceFailure turns a caught exception into one of these problems when it recognizes it,
 * and uses the socket probe to tell "nothing plugged in" apart from "service broken" when a tool
 * reports no device.
 */
#include "device/deviceproblem.h"

#include "device/mobiledeviceerror.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorlin {

DeviceProblem DeviceProblem::noDevice()
{
    return {Kind::noDevice, QStringLiteral("No iPhone found. Connect it with a USB cable and unlock it.")};
}

DeviceProblem DeviceProblem::serviceBroken()
{
    return {Kind::serviceBroken,
            QStringLiteral("The iPhone connection service (usbmuxd) is not answering. Restart it with "
                           "'sudo systemctl restart usbmuxd', then reconnect the iPhone.")};
}

DeviceProblem DeviceProblem::deviceNotFound(const QString &udid, const QList<DeviceInfo> &connected)
{
    QString text = QStringLiteral("No iPhone with the identifier %1 is connected.").arg(udid);
    // With devices present, each is listed as name and identifier. For example, a phone "A" with
    // identifier "x1" gives " Connected: A (x1)."
    if (connected.isEmpty()) {
        text += QStringLiteral(" No iPhone is connected now: connect it with a USB cable and unlock it.");
    } else {
        QStringList names;
        for (const DeviceInfo &device : connected)
            names.append(QStringLiteral("%1 (%2)").arg(device.deviceName, device.udid));
        text += QStringLiteral(" Connected: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return {Kind::deviceNotFound, text};
}

DeviceProblem DeviceProblem::phoneNeedsUser()
{
    return {Kind::phoneNeedsUser,
            QStringLiteral("Unlock your iPhone and, if it asks whether to trust this computer, tap Trust and "
                           "enter your passcode. Then try again.")};
}

DeviceProblem DeviceProblem::toolMissing(const QString &toolName)
{
    return {Kind::toolMissing,
            QStringLiteral("The device tool %1 is missing. Install it with 'sudo apt install "
                           "libimobiledevice-utils'.")
                .arg(toolName)};
}

MuxServiceState muxServiceState()
{
    QString path = QStringLiteral("/var/run/usbmuxd");
    // A non-empty environment value overrides the default socket path.
    const QByteArray address = qgetenv("USBMUXD_SOCKET_ADDRESS");
    if (!address.isEmpty()) {
        // Only a "UNIX:" address names a socket file; any other value cannot be probed, so the
        // state stays unknown.
        if (!address.startsWith("UNIX:"))
            return MuxServiceState::unknown; // a network address: nothing to look at here
        // mid(5) drops the five-character "UNIX:" prefix.
        path = QFile::decodeName(address.mid(5));
    }
    if (!QFileInfo::exists(path))
        return MuxServiceState::missing;
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, which the zero-initialized struct supplies. A
    // path as long as the buffer or longer cannot be probed.
    if (size_t(encoded.size()) >= sizeof socketAddress.sun_path)
        return MuxServiceState::unknown;
    std::memcpy(socketAddress.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return MuxServiceState::unknown;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&socketAddress), sizeof socketAddress);
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    if (result == 0)
        return MuxServiceState::answering;
    // The socket path exists, but nothing accepts the connection.
    if (error == ECONNREFUSED || error == ENOTSOCK)
        return MuxServiceState::refusing;
    // The path vanished between the existence check and connect.
    if (error == ENOENT)
        return MuxServiceState::missing;
    return MuxServiceState::unknown;
}

std::optional<DeviceProblem> explainDeviceFailure(const std::exception_ptr &error)
{
    try {
        // Rethrowing lets the catch clauses sort the error by its type. Any other type, or
        // unrecognized text, gives nullopt and leaves the message to the caller.
        std::rethrow_exception(error);
    } catch (const DeviceProblem &problem) {
        return problem;
    } catch (const MobileDeviceError &deviceError) {
        switch (deviceError.kind()) {
        case MobileDeviceError::Kind::binaryNotFound:
            return DeviceProblem::toolMissing(deviceError.command());
        case MobileDeviceError::Kind::commandFailed:
        case MobileDeviceError::Kind::pairingFailed: {
            // Lowercased so the phrase tests ignore case.
            const QString text = deviceError.standardError().toLower();
            static const char *const phoneNeedsUser[] = {
                "passwordprotected", "password protected", "pairing dialog response pending",
                "user denied pairing", "invalid hostid", "not paired", "could not validate",
                "please accept the trust dialog", "device is locked"};
            // Phrases meaning the phone needs the user are tried first. The "no device" test below
            // is only reached when none of them appears.
            for (const char *phrase : phoneNeedsUser)
                if (text.contains(QLatin1String(phrase)))
                    return DeviceProblem::phoneNeedsUser();
            if (text.contains(QLatin1String("no device found")) ||
                text.contains(QLatin1String("unable to retrieve device list"))) {
                // The tool's "no device" text alone cannot say why, so the socket probe decides.
                // An answering or unknown service gives nullopt.
                switch (muxServiceState()) {
                case MuxServiceState::missing:
                    return DeviceProblem::noDevice();
                case MuxServiceState::refusing:
                    return DeviceProblem::serviceBroken();
                default:
                    break;
                }
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quorlin
