/*
 * Holds the installed busy sign and lets a scope start and end it on the application's thread.
 */
#include "data/BusyIndicator.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
// Read by a fetch on any thread, installed on the application's.
std::atomic<BusyIndicator *> g_indicator{nullptr};
}

void setBusyIndicator(BusyIndicator *indicator)
{
    g_indicator.store(indicator);
}

BusyScope::BusyScope()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    m_started = g_indicator.load();
    if (m_started)
        m_started->busyStarted();
}

void BusyScope::release()
{
    BusyIndicator *started = m_started;
    // Cleared before the call, so an early release() and the destructor together end the sign
    // once.
    m_started = nullptr;
    if (started)
        started->busyEnded();
}
