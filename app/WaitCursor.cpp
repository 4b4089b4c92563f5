/*
 * Pushes a wait cursor at each busy start and pops it at the end.
 */
#include "app/WaitCursor.h"

#include <QApplication>

void WaitCursor::busyStarted()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WaitCursor::busyEnded()
{
    QApplication::restoreOverrideCursor();
}

void installWaitCursor()
{
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    // Static, because the registered pointer is used after this function returns.
    static WaitCursor cursor;
    setBusyIndicator(&cursor);
}
