#pragma once

#include "data/DataSet.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

class BackgroundFetch;

// Asks the database every few seconds, on the fetching thread and after
// whatever that thread was asked before, whether another connection may have
// changed the plan (Tdm::createAndring's one row). An answer that differs
// from the last one tells changed(). The program's own writes do not count:
// an answer asked after one of them, or after the range changed, only
// becomes the one the next are compared with. So a change of someone else's
// that falls between the last answer and one's own write shows at the next
// read instead.
class ChangeCheck : public QObject, private DataSetObserver
{
    Q_OBJECT
public:
    // check: the statement; written: the set through which this program
    // writes. Nothing is asked before start().
    ChangeCheck(BackgroundFetch *fetch, DataSet *check, DataSet *written, QObject *parent = nullptr);
    ~ChangeCheck() override;

    // Every seconds from now; 0 or less stops.
    void start(int seconds);
    bool active() const { return m_timer.isActive(); }
    // The weeks the answer is to cover (the check's "Fran" and "Till").
    void setRange(const QDateTime &from, const QDateTime &till);
    // Asks now, unless an ask is under way or a read is: that read is fresh anyway.
    void checkNow();
    // An ask is under way.
    bool asking() const { return m_asking; }
    // Answers taken since start.
    int answers() const { return m_answers; }

signals:
    // Another connection changed what the check covers.
    void changed();

private:
    void dataSetWritten(DataSet *set) override;
    void answered(const QVariantList &answer, quint64 writes, quint64 range);

    QPointer<BackgroundFetch> m_fetch;
    DataSet *m_check;
    QPointer<DataSet> m_written;
    QTimer m_timer;
    bool m_asking = false;
    bool m_known = false;
    QVariantList m_last;
    // Own writes and range changes, counted; and their counts when the
    // answer compared with was asked.
    quint64 m_writes = 0;
    quint64 m_range = 0;
    quint64 m_lastWrites = 0;
    quint64 m_lastRange = 0;
    int m_answers = 0;
};
