#include "data/BackgroundFetch.h"

#include "core/AppError.h"
#include "core/Guard.h"
#include "core/Termination.h"
#include "core/ThreadPriority.h"
#include "data/Connection.h"

#include <QMetaObject>
#include <QMutex>

namespace {
QMutex g_hookMutex;
std::function<void()> g_workerHook;

void runWorkerHook()
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_workerHook;
    }
    if (hook)
        hook();
}

// The window's thread comes first when the two want the same processor: a
// fetch may wait a little, the window should not.
void yieldToTheWindow()
{
    lowerCurrentThreadPriority();
}
} // namespace

void BackgroundFetch::setWorkerHook(std::function<void()> hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_workerHook = std::move(hook);
}

BackgroundFetch::BackgroundFetch(DataSet *target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
    m_thread.setObjectName(QStringLiteral("fetch"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, &yieldToTheWindow, Qt::QueuedConnection);
    m_retry.setSingleShot(true);
    m_retry.setInterval(50);
    connect(&m_retry, &QTimer::timeout, this, Guard::slot([this] { tryApply(); }));
    m_sign.setSingleShot(true);
    m_sign.setInterval(kSignDelayMs);
    connect(&m_sign, &QTimer::timeout, this, Guard::slot([this] {
        m_reading = true;
        emit readingChanged(true);
    }));
    if (m_target)
        m_target->addObserver(this);
}

BackgroundFetch::~BackgroundFetch()
{
    if (m_target)
        m_target->removeObserver(this);
    // The connection goes on its own thread, after the statement under way.
    QMetaObject::invokeMethod(m_worker, [this] { m_conn.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void BackgroundFetch::request()
{
    if (m_running || m_ready)
        return;
    start();
}

void BackgroundFetch::requestFresh()
{
    if (m_running) {
        m_stale = true;
        return;
    }
    m_ready.reset();
    start();
}

void BackgroundFetch::dataSetWritten(DataSet *)
{
    // The fetch may have read the row before the write.
    if (m_running)
        m_stale = true;
    m_ready.reset();
    if (!m_running && m_retry.isActive()) {
        m_retry.stop();
        start();
    }
}

void BackgroundFetch::start()
{
    if (!m_target || Termination::requested())
        return;
    Connection *main = m_target->connection();
    m_running = true;
    m_stale = false;
    if (!m_sign.isActive() && !m_reading)
        m_sign.start();
    // What the fetch needs is taken here, on the owner's thread: the
    // statement with the parameter values of this moment and the opening's
    // parameter list. The clone and the connection are used only there.
    std::shared_ptr<DataSet> clone(m_target->cloneOn(nullptr).release());
    clone->moveToThread(&m_thread);
    const QStringList params = main->openedParams().isEmpty() ? main->Params : main->openedParams();
    const AppSettings settings = main->settings();
    const QString folder = main->programFolder();
    // The rows must come from the file the program's connection writes to,
    // not from one put in its place since.
    const FileIdentity file = main->databaseFile();
    QMetaObject::invokeMethod(m_worker, [this, clone, params, settings, folder, file] {
        std::shared_ptr<DataSet::Rows> rows;
        Failure failure = Failure::None;
        QString message;
        try {
            if (!m_conn || m_conn->Params != params || m_conn->requiredDatabaseFile() != file) {
                m_conn = std::make_unique<Connection>();
                m_conn->Params = params;
                m_conn->setSettings(settings);
                m_conn->setProgramFolder(folder);
                m_conn->requireDatabaseFile(file);
            }
            clone->setConnection(m_conn.get());
            runWorkerHook();
            rows = clone->fetchRows();
        } catch (const AbortError &) {
            failure = Failure::Abort;
        } catch (const DatabaseError &e) {
            failure = Failure::Database;
            message = e.message();
        } catch (const ConvertError &e) {
            failure = Failure::Convert;
            message = e.message();
        } catch (const AppError &e) {
            failure = Failure::App;
            message = e.message();
        } catch (const std::exception &e) {
            // Nothing leaves the thread's loop: told on the owner's thread like the others.
            failure = Failure::App;
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = Failure::App;
            message = QStringLiteral("Unknown error");
        }
        QMetaObject::invokeMethod(
            this, Guard::slot([this, rows, failure, message] { delivered(rows, failure, message); }),
            Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void BackgroundFetch::endReading()
{
    m_sign.stop();
    if (m_reading) {
        m_reading = false;
        emit readingChanged(false);
    }
}

void BackgroundFetch::delivered(std::shared_ptr<DataSet::Rows> rows, Failure failure, const QString &message)
{
    m_running = false;
    // Once the program is ending nothing of the fetch is taken or told.
    if (Termination::requested() || !m_target) {
        endReading();
        return;
    }
    if (m_stale) {
        start();
        return;
    }
    endReading();
    switch (failure) {
    case Failure::None:
        break;
    case Failure::Abort:
        return;
    case Failure::Database:
        m_target->connection()->raiseError(message);
    case Failure::Convert:
        throw ConvertError(message);
    case Failure::App:
        throw AppError(message);
    }
    m_ready = std::move(rows);
    tryApply();
}

void BackgroundFetch::tryApply()
{
    if (!m_ready || !m_target || Termination::requested())
        return;
    if (CanApply && !CanApply()) {
        m_retry.start();
        return;
    }
    std::shared_ptr<DataSet::Rows> rows = std::move(m_ready);
    m_ready.reset();
    m_target->adoptRows(std::move(rows));
    if (AfterApply)
        AfterApply();
}
