/*
 * Reads a data set again on a private thread and brings the rows back to the owner's thread
 * through the event loop. A round begins in start(), which clones the set and its companions;
 * post() queues the reading on the worker object and queues the outcome back; delivered() drops,
 * repeats or keeps it, and tryApply() gives it to the set. The round's flags are touched only on
 * the owner's thread and the worker is handed copies of what it needs, so they take no lock. The
 * worker hook is shared between threads and has a mutex.
 */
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

// The hook is copied under the lock and called outside it, so a hook that blocks does not hold up
// setWorkerHook() on another thread.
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
    // The worker is made without a parent because Qt does not move an object that has one. Calls
    // queued to it run on m_thread, one after another in the order they were posted.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Queued before a fetch can be, so the priority is already lowered when the first one runs.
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

// The order matters. Once the observer is removed no write can start another round; the blocking
// call then waits behind the fetches already queued, whose code uses this object; only after that
// is the thread stopped. Answers still queued to this object are discarded by Qt when it is
// destroyed.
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
    // Waiting rows are as good as a new fetch, because dataSetWritten() drops them at the first
    // write.
    if (m_running || m_ready)
        return;
    start();
}

void BackgroundFetch::requestFresh()
{
    if (m_running) {
        // A running fetch is only marked; delivered() then starts one more round with the
        // parameters of that moment, however many calls came in between.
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
    // An active retry timer means that rows were being held back by CanApply. They have just been
    // dropped, so their replacement is fetched at once.
    if (!m_running && m_retry.isActive()) {
        m_retry.stop();
        start();
    }
}

std::vector<std::shared_ptr<DataSet>> BackgroundFetch::toWorker(std::vector<std::unique_ptr<DataSet>> sets)
{
    std::vector<std::shared_ptr<DataSet>> moved;
    for (std::unique_ptr<DataSet> &set : sets) {
        // A set with a parent cannot change thread. The shared pointers let the set travel in
        // function objects, which must be copyable.
        set->setParent(nullptr);
        set->moveToThread(&m_thread);
        moved.emplace_back(set.release());
    }
    return moved;
}

void BackgroundFetch::start()
{
    if (!m_target || Termination::requested())
        return;
    // What the fetch needs is taken here, on the owner's thread: the
    // statements with the parameter values of this moment.
    std::vector<std::shared_ptr<DataSet>> companions;
    if (Companions)
        companions = toWorker(Companions());
    m_running = true;
    m_stale = false;
    // A repeated round does not restart the delay. If a first fetch turns out stale after 200 ms,
    // the sign shows 100 ms into the second, at 300 ms in all.
    if (!m_sign.isActive() && !m_reading)
        m_sign.start();
    std::vector<std::unique_ptr<DataSet>> target;
    target.push_back(m_target->cloneOn(nullptr));
    post(toWorker(std::move(target)).front(), std::move(companions),
         [this](std::shared_ptr<Round> round, Failure failure, const QString &message) {
             delivered(std::move(round), failure, message);
         });
}

void BackgroundFetch::fetchOnce(std::vector<std::unique_ptr<DataSet>> sets,
                                std::function<void(std::vector<Answer> &answers)> done)
{
    if (!m_target || Termination::requested())
        return;
    ++m_onceOut;
    post(nullptr, toWorker(std::move(sets)),
         [this, done = std::move(done)](std::shared_ptr<Round> round, Failure failure, const QString &message) {
             // Counted down before anything can return or throw, or idle() would stay false after
             // a failed ask. On a failure raise() throws and done is not called.
             --m_onceOut;
             if (Termination::requested() || !m_target)
                 return;
             raise(failure, message);
             if (round && done)
                 done(round->answers);
         });
}

void BackgroundFetch::post(std::shared_ptr<DataSet> main, std::vector<std::shared_ptr<DataSet>> others,
                           std::function<void(std::shared_ptr<Round>, Failure, const QString &)> done)
{
    // The fetch's connection is opened with the parameter list of the
    // program's connection, taken now on the owner's thread.
    Connection *conn = m_target->connection();
    // A connection not opened yet has no opened list, so its configured one is used.
    const QStringList params = conn->openedParams().isEmpty() ? conn->Params : conn->openedParams();
    const AppSettings settings = conn->settings();
    const QString folder = conn->programFolder();
    // The rows must come from the file the program's connection writes to,
    // not from one put in its place since.
    const FileIdentity file = conn->databaseFile();
    QThread *home = thread();
    QMetaObject::invokeMethod(m_worker, [this, main, others, params, settings, folder, file, home, done] {
        auto round = std::make_shared<Round>();
        Failure failure = Failure::None;
        QString message;
        try {
            // The worker's connection is kept from round to round and replaced only when the
            // parameter list or the database file differs.
            if (!m_conn || m_conn->Params != params || m_conn->requiredDatabaseFile() != file) {
                m_conn = std::make_unique<Connection>();
                m_conn->Params = params;
                m_conn->setSettings(settings);
                m_conn->setProgramFolder(folder);
                m_conn->requireDatabaseFile(file);
            }
            runWorkerHook();
            if (main) {
                main->setConnection(m_conn.get());
                round->rows = main->fetchRows();
            }
            for (const std::shared_ptr<DataSet> &set : others) {
                set->setConnection(m_conn.get());
                round->answers.push_back(Answer{set, set->fetchRows()});
            }
            // The answers are read, and freed, on the owner's thread.
            for (const std::shared_ptr<DataSet> &set : others) {
                // Done here because an object can be moved only from the thread it lives in, and
                // the sets must let go of a connection that belongs to this thread.
                set->setConnection(nullptr);
                set->moveToThread(home);
            }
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
        // A round that failed halfway, say with the main rows read and a companion refused, is
        // dropped whole.
        if (failure != Failure::None)
            round.reset();
        QMetaObject::invokeMethod(
            this, Guard::slot([round, failure, message, done] { done(round, failure, message); }),
            Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void BackgroundFetch::raise(Failure failure, const QString &message)
{
    switch (failure) {
    case Failure::None:
    case Failure::Abort:
        return;
    case Failure::Database:
        // raiseError() ends in a throw, so the next case is not reached from here.
        m_target->connection()->raiseError(message);
        [[fallthrough]];
    case Failure::Convert:
        throw ConvertError(message);
    case Failure::App:
        throw AppError(message);
    }
}

void BackgroundFetch::showSignNow()
{
    if (!m_running || m_reading)
        return;
    m_sign.stop();
    m_reading = true;
    emit readingChanged(true);
}

void BackgroundFetch::endReading()
{
    // A fetch that ends before the delay has passed stops the timer and emits nothing; false is
    // sent only after a true.
    m_sign.stop();
    if (m_reading) {
        m_reading = false;
        emit readingChanged(false);
    }
}

void BackgroundFetch::delivered(std::shared_ptr<Round> round, Failure failure, const QString &message)
{
    m_running = false;
    // Once the program is ending nothing of the fetch is taken or told.
    if (Termination::requested() || !m_target) {
        endReading();
        return;
    }
    // Comes before the failure is looked at, so an error of a stale round is not told. The reading
    // sign is left as it is for the round that follows.
    if (m_stale) {
        start();
        return;
    }
    endReading();
    if (failure == Failure::Abort)
        return;
    // A throw here leaves no round running or waiting, so the next request() fetches again.
    raise(failure, message);
    m_ready = std::move(round);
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
    // Taken out of m_ready before the callbacks run, so a write or a request made during them does
    // not touch the round being applied.
    std::shared_ptr<Round> round = std::move(m_ready);
    m_ready.reset();
    try {
        if (TakeAnswers)
            TakeAnswers(round->answers);
        // TakeAnswers may have led to the set's destruction.
        if (!m_target)
            return;
        m_target->adoptRows(std::move(round->rows));
    } catch (...) {
        // Reached for errors of TakeAnswers and adoptRows(), not for those of AfterApply, which
        // runs outside the try.
        if (ApplyFailed)
            ApplyFailed();
        throw;
    }
    if (AfterApply)
        AfterApply();
}
