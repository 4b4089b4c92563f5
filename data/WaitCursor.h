#pragma once

#include <QApplication>
#include <QThread>

// Shows the wait cursor while the database client works, when there is a
// widget application to show it in and the work runs on its thread (a
// fetch in the background leaves the pointer alone).
class WaitCursor
{
public:
    WaitCursor()
        : m_active(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr
                   && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() { release(); }
    // Before a message box: the user must see a normal pointer there.
    void release()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
        m_active = false;
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active;
};
