/*
 * Turns a signal into a call on the event loop: the handler writes a byte to one end of a socket
 * pair, and a notifier reads it at the other end and calls quit. The pair and the notifier exist
 * before the handlers are installed, so the handler does not meet unset descriptors.
 */
#include "termination.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace reelwick::host {

namespace {
int signalPipe[2] = { -1, -1 };

// Only what is safe inside a signal handler: one write to a socket.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

void quitOnTermination(std::function<void()> quit)
{
    // A descriptor already set marks an earlier call, and this one then does nothing.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        quit();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

} // namespace reelwick::host
