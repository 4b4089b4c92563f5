/*
 * Ends the main loop on request, once it runs and nothing defers the quit. request() sets a flag
 * and schedules check(), which quits or schedules itself again.
 */
#include "core/Termination.h"
#include "core/Guard.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
bool g_requested = false;
bool g_loopRunning = false;
bool g_checkPending = false;
std::function<bool()> g_deferWhile;

void check();

void schedule(int delayMs)
{
    // One timer at a time is enough. Without an application object nothing is scheduled, but the
    // flag stays set for mainLoopStarting() to act on.
    if (g_checkPending || !QCoreApplication::instance())
        return;
    g_checkPending = true;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), Guard::slot([] {
        // Cleared before check(), which may need to schedule the next round.
        g_checkPending = false;
        check();
    }));
}

void check()
{
    if (!g_requested || !g_loopRunning)
        return;
    if (g_deferWhile && g_deferWhile()) {
        schedule(50);
        return;
    }
    QCoreApplication::quit();
}
}

void Termination::request()
{
    g_requested = true;
    schedule(0);
}

bool Termination::requested()
{
    return g_requested;
}

void Termination::mainLoopStarting()
{
    // The zero timer fires once events are processed; a quit() before the loop runs would have no
    // effect.
    QTimer::singleShot(0, QCoreApplication::instance(), Guard::slot([] {
        g_loopRunning = true;
        check();
    }));
}

void Termination::setDeferWhile(std::function<bool()> predicate)
{
    g_deferWhile = std::move(predicate);
}

void Termination::reset()
{
    g_requested = false;
    g_loopRunning = false;
}
