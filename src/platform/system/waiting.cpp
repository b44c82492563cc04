#include "platform/system/waiting.h"

#include "platform/system/servingthreads.h"
#include "platform/system/steadyclock.h"

#include <QScopedValueRollback>

namespace platform {

namespace {

WaitHandler g_handler = nullptr;
qint64 g_intervalNanos = 16'666'667;
bool g_serving = false;
thread_local bool t_onWorker = false;

} // namespace

void serveWindow() {
    const QScopedValueRollback serving(g_serving, true);
    g_handler();
}

void markWorkerThread() {
    t_onWorker = true;
}

void setWaitHandler(WaitHandler handler, qint64 intervalNanos) {
    g_handler = handler;
    g_intervalNanos = qMax<qint64>(1'000'000, intervalNanos);
}

bool canServeWindow() {
    return !t_onWorker && g_handler && !g_serving;
}

bool onWorkerThread() {
    return t_onWorker;
}

ServedWait::ServedWait() : m_started(nowNanos()) {}

qint64 ServedWait::elapsedNanos() const {
    return nowNanos() - m_started;
}

qint64 serveIntervalNanos() {
    return g_intervalNanos;
}

bool ServedWait::pastInlineBudget() const {
    return nowNanos() - m_started >= g_intervalNanos / 4;
}

} // namespace platform
