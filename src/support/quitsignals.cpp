#include "support/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorlin {

namespace {

constexpr std::array<int, 3> quitSignalNumbers{SIGINT, SIGTERM, SIGHUP};

// Shared with the handler, so only plain values a handler may touch.
volatile sig_atomic_t receivedSignal = 0;
int readEnd = -1;
int writeEnd = -1;
std::array<struct sigaction, quitSignalNumbers.size()> replaced{};

extern "C" void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    if (receivedSignal == 0)
        receivedSignal = signal;
    const char byte = char(signal);
    // Non-blocking: when the socket is full, a byte is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        qFatal("Quorlin could not create the socket pair that watches for quit signals.");
    readEnd = ends[0];
    writeEnd = ends[1];
    receivedSignal = 0;
    m_notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: other blocking calls carry on; waitReadable() watches the socket instead.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < quitSignalNumbers.size(); ++i)
        ::sigaction(quitSignalNumbers[i], &action, &replaced[i]);
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < quitSignalNumbers.size(); ++i)
        ::sigaction(quitSignalNumbers[i], &replaced[i], nullptr);
    m_notifier.reset();
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = -1;
    writeEnd = -1;
}

int QuitSignals::received()
{
    return receivedSignal;
}

bool QuitSignals::waitReadable(int fd)
{
    if (readEnd < 0)
        return true;
    // The socket stays readable until the event loop reads it, and the event loop cannot run while
    // this waits, so a signal that came just before the poll still ends it.
    for (;;) {
        if (receivedSignal != 0)
            return false;
        std::array<pollfd, 2> watched{pollfd{fd, POLLIN, 0}, pollfd{readEnd, POLLIN, 0}};
        const int ready = ::poll(watched.data(), watched.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // the read that follows reports the failure
        if (watched[1].revents != 0 && receivedSignal != 0)
            return false;
        if (watched[0].revents != 0)
            return true;
    }
}

void QuitSignals::throwIfReceived()
{
    if (const int signal = receivedSignal)
        throw QuitRequested{signal};
}

void QuitSignals::readSignal()
{
    char bytes[16];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    const int signal = receivedSignal;
    if (signal == 0)
        return;
    emit quitRequested(signal);
    QCoreApplication::exit(QuitRequested{signal}.exitStatus());
}

} // namespace quorlin
