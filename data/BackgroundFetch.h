#pragma once

#include "data/DataSet.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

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
    // No round running or waiting, none being taken, and no answer of
    // fetchOnce outstanding.
    bool idle() const { return !m_running && !m_ready && m_onceOut == 0 && !(Taking && Taking()); }

    // False while the rows must not be taken (a move under way); asked again shortly.
    std::function<bool()> CanApply;
    // After the rows were taken.
    std::function<void()> AfterApply;
    // Taking the rows ended with an error (which travels on).
    std::function<void()> ApplyFailed;
    // True while the owner still takes the last round's rows, over turns of
    // the event loop of its own.
    std::function<bool()> Taking;

    // A statement fetched in the same round as the set, with its rows.
    struct Answer
    {
        std::shared_ptr<const DataSet> statement; // its name and parameters as asked
        std::shared_ptr<DataSet::Rows> rows;
    };
    // Called on the owner's thread as each round starts, before the set is
    // cloned (so it may set the set's parameters for the round): the other
    // statements to fetch in the round, on the same connection. A round
    // hands over all its answers or none.
    std::function<std::vector<std::unique_ptr<DataSet>>()> Companions;
    // The round's other answers, in the order asked, just before the set
    // takes its rows.
    std::function<void(std::vector<Answer> &answers)> TakeAnswers;

    // Fetches sets (clones with their parameters set) on the fetching
    // thread, after what was asked before, and hands their rows to done on
    // this thread. Errors are raised as a round's; nothing is told once the
    // program is ending.
    void fetchOnce(std::vector<std::unique_ptr<DataSet>> sets, std::function<void(std::vector<Answer> &answers)> done);

    // Shows the reading sign now, not after kSignDelayMs, while a fetch runs.
    void showSignNow();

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
    struct Round
    {
        std::shared_ptr<DataSet::Rows> rows;
        std::vector<Answer> answers;
    };
    void delivered(std::shared_ptr<Round> round, Failure failure, const QString &message);
    std::vector<std::shared_ptr<DataSet>> toWorker(std::vector<std::unique_ptr<DataSet>> sets);
    void post(std::shared_ptr<DataSet> main, std::vector<std::shared_ptr<DataSet>> others,
              std::function<void(std::shared_ptr<Round>, Failure, const QString &)> done);
    // Raises a fetch's failure on this thread as the set's own open would.
    void raise(Failure failure, const QString &message);
    void tryApply();
    void endReading();

    QPointer<DataSet> m_target;
    QThread m_thread;
    QObject *m_worker = nullptr;          // lives on m_thread
    std::unique_ptr<Connection> m_conn;   // used only on m_thread
    bool m_running = false;
    bool m_stale = false;
    bool m_reading = false;
    int m_onceOut = 0;
    std::shared_ptr<Round> m_ready;
    QTimer m_retry;
    QTimer m_sign;
};
