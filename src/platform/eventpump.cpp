#include "platform/eventpump.h"

#include <QCoreApplication>

namespace platform {

namespace {
PumpObserver& observer() {
    static PumpObserver instance;
    return instance;
}
} // namespace

void doEvents() {
    static bool observing = false;
    if (observer() && !observing) {
        // The observer may press buttons whose handlers pump again; it sees only the outer pump.
        observing = true;
        PumpObserver current = observer(); // the observer may replace itself
        current();
        observing = false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void setPumpObserver(PumpObserver o) {
    observer() = std::move(o);
}

} // namespace platform
