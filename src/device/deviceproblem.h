#pragma once

#include "model/deviceinfo.h"
#include "support/quorlinerror.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// A device failure told in plain language, saying what to do. Fills the gaps where a tool gives
// only an exit code; the fixed failure texts of the tools' own errors stay as they are.
class DeviceProblem : public QuorlinError {
public:
    enum class Kind {
        noDevice,        // nothing plugged in: the phone service's socket is missing
        serviceBroken,   // the socket is there but refuses connections
        deviceNotFound,  // no connected iPhone has the identifier
        phoneNeedsUser,  // locked, or has not trusted this computer yet
        toolMissing,     // a device tool is not installed
    };

    static DeviceProblem noDevice();
    static DeviceProblem serviceBroken();
    static DeviceProblem deviceNotFound(const QString &udid, const QList<DeviceInfo> &connected);
    static DeviceProblem phoneNeedsUser();
    static DeviceProblem toolMissing(const QString &toolName);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString description() const override { return m_description; }

private:
    DeviceProblem(Kind kind, QString description) : m_kind(kind), m_description(std::move(description)) {}

    Kind m_kind;
    QString m_description;
};

// The state of usbmuxd's socket: the path in USBMUXD_SOCKET_ADDRESS ("UNIX:/path"), as libusbmuxd
// reads it, or /var/run/usbmuxd.
enum class MuxServiceState { missing, refusing, answering, unknown };
[[nodiscard]] MuxServiceState muxServiceState();

// The plain-language problem behind a failed device call (an error thrown by the device layer),
// or nothing when no rule fits and the error's own text should be shown.
[[nodiscard]] std::optional<DeviceProblem> explainDeviceFailure(const std::exception_ptr &error);

} // namespace quorlin
