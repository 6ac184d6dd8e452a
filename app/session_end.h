// The ends of a session that do not come through the window: the session manager logging the
// user out, and SIGTERM or SIGHUP sent to the process.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include "ui/main_window.h"

namespace plaitrex {

// Turns SIGTERM and SIGHUP into the Received signal, delivered in the event loop. The handler
// only writes a byte into a socket pair, which is safe in a signal handler; the loop reads it.
// While none exists, the two signals keep their default action and end the process at once.
class EndSignals : public QObject {
    Q_OBJECT
public:
    EndSignals();
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void Received();

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

// Ends the program as Exit does, also from inside a modal box: the window closes, which saves
// the settings once, and every event loop returns, so that the program ends with 0.
void EndSession(frmPlaitrex& window);

// From now on, the session manager's request to save the user's data (at a logout) and the
// two signals end the session with the window. On Qt 6.4 the request closes nothing by itself.
void EndSessionWhenAsked(frmPlaitrex& window, EndSignals& endSignals);

}  // namespace plaitrex
