#include "device/fakedevicetools.h"
#include "device/tooloutcome.h"
#include "common/testregistration.h"

#include "device/deviceproblem.h"
#include "device/mobiledeviceservice.h"
#include "common/waitfortask.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorlin;

namespace {

QStringList infoCall(const QString &udid, const QString &key)
{
    return {QStringLiteral("ideviceinfo"), QStringLiteral("-u"), udid, QStringLiteral("-k"), key};
}

// A socket file that exists but accepts no connection, as a crashed usbmuxd leaves it.
class RefusingSocket {
public:
    explicit RefusingSocket(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    ~RefusingSocket() { ::close(m_fd); }

private:
    int m_fd = -1;
};

} // namespace

class TestDeviceDiscovery : public QObject {
    Q_OBJECT

private slots:
    void listsDevicesInOrderWithTheirDetails()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "AAA\n\nBBB  \n");
        tools.setOutput(QStringLiteral("ideviceinfo.DeviceName"), "Anna's iPhone\r\n");
        tools.setOutput(QStringLiteral("ideviceinfo.ProductType"), "  iPhone15,3 \n");
        tools.setOutput(QStringLiteral("ideviceinfo.ProductVersion"), "18.1\n");
        MobileDeviceService service(tools.folder());
        const QList<DeviceInfo> devices = waitForTask(service.listDevices());
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices[0], (DeviceInfo{QStringLiteral("AAA"), QStringLiteral("Anna's iPhone"),
                                         QStringLiteral("iPhone15,3"), QStringLiteral("18.1"), true}));
        QCOMPARE(devices[1].udid, QStringLiteral("BBB  ")); // identifiers keep their spaces
        QCOMPARE(tools.calls().size(), 9);
        QCOMPARE(tools.calls().mid(0, 5),
                 (QList<QStringList>{{QStringLiteral("idevice_id"), QStringLiteral("-l")},
                                     infoCall(QStringLiteral("AAA"), QStringLiteral("DeviceName")),
                                     infoCall(QStringLiteral("AAA"), QStringLiteral("ProductType")),
                                     infoCall(QStringLiteral("AAA"), QStringLiteral("ProductVersion")),
                                     {QStringLiteral("idevicepair"), QStringLiteral("-u"),
                                      QStringLiteral("AAA"), QStringLiteral("validate")}}));
    }

    void noDeviceRunsNothingElse()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "");
        MobileDeviceService service(tools.folder());
        QVERIFY(waitForTask(service.listDevices()).isEmpty());
        QCOMPARE(tools.calls().size(), 1);
    }

    void trustFailureMeansNotPaired_data()
    {
        QTest::addColumn<bool>("removeTool");
        QTest::newRow("validate exits 1") << false;
        QTest::newRow("pairing tool missing") << true;
    }
    void trustFailureMeansNotPaired()
    {
        QFETCH(bool, removeTool);
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevicepair.validate"), "",
                        "ERROR: Device 1 is not paired with this host\n", 1);
        if (removeTool)
            QFile::remove(tools.path(QStringLiteral("idevicepair")));
        MobileDeviceService service(tools.folder());
        const QList<DeviceInfo> devices = waitForTask(service.listDevices());
        QCOMPARE(devices.size(), 1);
        QVERIFY(!devices[0].isPaired);
        QCOMPARE(devices[0].deviceName, QStringLiteral("Test iPhone"));
    }

    void failingInfoFailsTheWholeListing()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "AAA\nBBB\n");
        tools.setScript(
            QStringLiteral("ideviceinfo.ProductType"),
            "if [ \"$udid\" = BBB ]; then echo 'ERROR: Could not connect to lockdownd, error code "
            "-21' >&2; exit 255; fi\n"
            "echo iPhone14,2; exit 0\n");
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = awaitOutcome(asText(service.listDevices()));
        QCOMPARE(
            outcome.errorText(),
            QStringLiteral(
                "ideviceinfo exited with code 255: ERROR: Could not connect to lockdownd, error code -21\n"));
        // The second device's remaining runs never happened.
        QCOMPARE(tools.calls().last(), infoCall(QStringLiteral("BBB"), QStringLiteral("ProductType")));
    }

    // udev runs usbmuxd only while an iPhone is plugged in: a missing socket means none is.
    void listingFailureIsExplainedByThePhoneService_data()
    {
        QTest::addColumn<QString>("socketState");
        QTest::addColumn<QString>("result");
        QTest::newRow("no socket: nothing plugged in") << QStringLiteral("missing") << QStringLiteral("0");
        QTest::newRow("socket refuses: service broken")
            << QStringLiteral("refusing") << DeviceProblem::serviceBroken().description();
        QTest::newRow("network address: the tool's own error")
            << QStringLiteral("network")
            << QStringLiteral("idevice_id exited with code 255: ERROR: Unable to retrieve device list!\n");
    }
    void listingFailureIsExplainedByThePhoneService()
    {
        QFETCH(QString, socketState);
        QFETCH(QString, result);
        QTemporaryDir folder;
        const QString socketPath = folder.filePath(QStringLiteral("usbmuxd"));
        std::optional<RefusingSocket> socket;
        if (socketState == QLatin1String("refusing"))
            socket.emplace(socketPath);
        const QString address = socketState == QLatin1String("network") ? QStringLiteral("127.0.0.1:27015")
                                                                         : QStringLiteral("UNIX:") + socketPath;
        qputenv("USBMUXD_SOCKET_ADDRESS", address.toUtf8());
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "", "ERROR: Unable to retrieve device list!\n", 255);
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = awaitOutcome(asText(service.listDevices()));
        qunsetenv("USBMUXD_SOCKET_ADDRESS");
        QCOMPARE(outcome.error ? *outcome.error : outcome.value, result);
        QCOMPARE(tools.calls().size(), 1);
    }

    void plainLanguageExplanations_data()
    {
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("toolText");
        QTest::addColumn<QString>("explanation");
        const QString needsUser = DeviceProblem::phoneNeedsUser().description();
        QTest::newRow("tool missing") << 0 << QStringLiteral("ideviceinfo")
                                      << DeviceProblem::toolMissing(QStringLiteral("ideviceinfo")).description();
        QTest::newRow("trust dialog pending")
            << 1 << QStringLiteral("ERROR: Could not connect to lockdownd: Pairing dialog response pending (-19)")
            << needsUser;
        QTest::newRow("locked with a passcode")
            << 1 << QStringLiteral("ERROR: Could not connect to lockdownd: PasswordProtected (-17)") << needsUser;
        QTest::newRow("pairing refused until trusted")
            << 2 << QStringLiteral("ERROR: Please accept the trust dialog on the screen of device AAA") << needsUser;
        QTest::newRow("nothing to add") << 1 << QStringLiteral("ERROR: something else") << QString();
    }
    void plainLanguageExplanations()
    {
        QFETCH(int, errorKind);
        QFETCH(QString, toolText);
        QFETCH(QString, explanation);
        std::exception_ptr error;
        if (errorKind == 0)
            error = std::make_exception_ptr(MobileDeviceError::binaryNotFound(toolText));
        else if (errorKind == 1)
            error = std::make_exception_ptr(MobileDeviceError::commandFailed(QStringLiteral("ideviceinfo"), toolText, 255));
        else
            error = std::make_exception_ptr(MobileDeviceError::pairingFailed(toolText));
        const std::optional<DeviceProblem> problem = explainDeviceFailure(error);
        QCOMPARE(problem ? problem->description() : QString(), explanation);
    }

    void missingDeviceNamesTheConnectedOnes()
    {
        const DeviceInfo anna{QStringLiteral("AAA"), QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone15,3"),
                              QStringLiteral("18.1"), true};
        QCOMPARE(DeviceProblem::deviceNotFound(QStringLiteral("ZZZ"), {anna}).description(),
                 QStringLiteral("No iPhone with the identifier ZZZ is connected. Connected: Anna's iPhone (AAA)."));
        QVERIFY(DeviceProblem::deviceNotFound(QStringLiteral("ZZZ"), {})
                    .description()
                    .contains(QStringLiteral("No iPhone is connected now")));
    }

    void pairing()
    {
        FakeDeviceTools tools;
        MobileDeviceService service(tools.folder());
        waitForTask(service.pairDevice(QStringLiteral("AAA")));
        QCOMPARE(tools.calls().last(), (QStringList{QStringLiteral("idevicepair"), QStringLiteral("-u"),
                                                    QStringLiteral("AAA"), QStringLiteral("pair")}));

        tools.setOutput(
            QStringLiteral("idevicepair.pair"), "",
            "ERROR: Please accept the trust dialog on the screen of device AAA, then attempt to pair again.",
            2);
        ToolOutcome outcome = awaitOutcome(asText(service.pairDevice(QStringLiteral("AAA"))));
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::pairingFailed);
        QCOMPARE(outcome.errorText(),
                 QStringLiteral("Pairing failed: ERROR: Please accept the trust dialog on "
                                "the screen of device AAA, then attempt to pair again."));

        QFile::remove(tools.path(QStringLiteral("idevicepair")));
        outcome = awaitOutcome(asText(service.pairDevice(QStringLiteral("AAA"))));
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::binaryNotFound);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestDeviceDiscovery)
#include "tst_devicediscovery.moc"
