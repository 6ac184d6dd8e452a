#include "app/session_end.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <csignal>

namespace plaitrex {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

// [0] is written by the handler, [1] read by the event loop.
int signalSockets[2] = {-1, -1};

void OnEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

// A signal ignored when the program started (nohup) stays ignored.
void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

EndSignals::EndSignals() {
    // Without the pair the signals keep their default action: the program still ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Drain);
    SetHandler(OnEndSignal);
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    SetHandler(SIG_DFL);
    delete notifier_;
    for (int& socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

// Two signals in a row end the program once: every byte waiting is read before the report.
void EndSignals::Drain() {
    char bytes[16];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    emit Received();
}

void EndSession(frmPlaitrex& window) {
    if (window.isVisible()) window.close();
    QCoreApplication::exit(0);
}

void EndSessionWhenAsked(frmPlaitrex& window, EndSignals& endSignals) {
    const auto end = [&window] { EndSession(window); };
    QObject::connect(&endSignals, &EndSignals::Received, &window, end);
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &window, end);
}

}  // namespace plaitrex
