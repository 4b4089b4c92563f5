#include "core/ThreadPriority.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void lowerCurrentThreadPriority()
{
#ifdef Q_OS_LINUX
    // Linux keeps a nice value per thread; Qt's thread priorities do nothing
    // under its default scheduler.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#else
    // On Windows this is SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL).
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}
