#pragma once

#include "data/DataSet.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

class Connection;

// Fetches a data set's rows again on a thread of its own, through a
// connection of its own opened with the parameter list the program's
// connection was opened with (what a login prompt added included), to the
// same database file as that one (SQLite), and hands them to the set on the
// owner's thread as one reopen.
//
// Orderings: a request while a fetch runs or its rows wait is served by that
// fetch; a write posted through the set while a fetch runs makes its rows
// stale (they are dropped and fetched again), as does a change of
// parameters; rows wait while CanApply says no; rows that arrive once the
// program is ending are never taken. Errors of the fetch are raised on the
// owner's thread with the texts the set's own open gives, database errors
// through the program connection's error handler.
class BackgroundFetch : public QObject, private DataSetObserver
{
    Q_OBJECT
public:
    explicit BackgroundFetch(DataSet *target, QObject *parent = nullptr);
    // Waits for a statement under way (it cannot be cancelled) and drops its rows.
    ~BackgroundFetch() override;

    // A fetch with the set's current parameters, unless one is under way.
    void request();
    // The parameters changed: rows of a fetch under way no longer answer.
    void requestFresh();

    bool running() const { return m_running; }
    bool waiting() const { return bool(m_ready); }

    // False while the rows must not be taken (a move under way); asked again shortly.
    std::function<bool()> CanApply;
    // After the rows were taken.
    std::function<void()> AfterApply;

    // Runs on the fetching thread just before the statement; tests hold it there.
    static void setWorkerHook(std::function<void()> hook);

    // How long a fetch runs before the reading sign shows.
    static constexpr int kSignDelayMs = 300;

signals:
    // A fetch has run longer than kSignDelayMs (true), or ended (false).
    void readingChanged(bool reading);

private:
    enum class Failure { None, Database, Convert, App, Abort };
    void dataSetWritten(DataSet *set) override;
    void start();
    void delivered(std::shared_ptr<DataSet::Rows> rows, Failure failure, const QString &message);
    void tryApply();
    void endReading();

    QPointer<DataSet> m_target;
    QThread m_thread;
    QObject *m_worker = nullptr;          // lives on m_thread
    std::unique_ptr<Connection> m_conn;   // used only on m_thread
    bool m_running = false;
    bool m_stale = false;
    bool m_reading = false;
    std::shared_ptr<DataSet::Rows> m_ready;
    QTimer m_retry;
    QTimer m_sign;
};
