/*
 * Polls a statement through a BackgroundFetch and emits changed() when its answer differs for a
 * reason other than this program's own writes or a new range. The timer runs checkNow(), which
 * notes both counters before it asks; answered() compares them with the present ones and with
 * those of the last answer.
 */
#include "data/ChangeCheck.h"

#include "core/Guard.h"
#include "data/BackgroundFetch.h"

ChangeCheck::ChangeCheck(BackgroundFetch *fetch, DataSet *check, DataSet *written, QObject *parent)
    : QObject(parent)
    , m_fetch(fetch)
    , m_check(check)
    , m_written(written)
{
    if (m_written)
        m_written->addObserver(this);
    connect(&m_timer, &QTimer::timeout, this, Guard::slot([this] { checkNow(); }));
}

ChangeCheck::~ChangeCheck()
{
    if (m_written)
        m_written->removeObserver(this);
}

void ChangeCheck::start(int seconds)
{
    if (seconds <= 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(seconds * 1000);
}

void ChangeCheck::setRange(const QDateTime &from, const QDateTime &till)
{
    // An unchanged range must not raise the counter, or the next answer could not be compared.
    if (m_check->param(QStringLiteral("Fran")).toDateTime() == from
        && m_check->param(QStringLiteral("Till")).toDateTime() == till)
        return;
    m_check->setParam(QStringLiteral("Fran"), from);
    m_check->setParam(QStringLiteral("Till"), till);
    ++m_range;
}

void ChangeCheck::dataSetWritten(DataSet *)
{
    ++m_writes;
}

void ChangeCheck::checkNow()
{
    if (!m_fetch)
        return;
    // An ask that ended in an error (reported as a read's) never answers.
    if (m_asking && m_fetch->idle())
        m_asking = false;
    if (m_asking || m_fetch->running() || m_fetch->waiting())
        return;
    std::vector<std::unique_ptr<DataSet>> sets;
    sets.push_back(m_check->cloneOn(nullptr));
    m_asking = true;
    const quint64 writes = m_writes;
    const quint64 range = m_range;
    // The fetch may outlive this object, so the callback checks before touching it.
    const QPointer<ChangeCheck> self(this);
    m_fetch->fetchOnce(std::move(sets), [self, writes, range](std::vector<BackgroundFetch::Answer> &answers) {
        if (!self)
            return;
        self->m_asking = false;
        if (answers.empty() || !answers.front().rows)
            return;
        // The set serves only to read the first row and is closed again; a result without rows
        // gives an empty list.
        self->m_check->adoptRows(std::move(answers.front().rows));
        QVariantList answer;
        if (self->m_check->recordCount() > 0) {
            const DataRow row = self->m_check->row(0);
            for (int c = 0; c < self->m_check->columnCount(); ++c)
                answer << row.value(c);
        }
        self->m_check->close();
        self->answered(answer, writes, range);
    });
}

void ChangeCheck::answered(const QVariantList &answer, quint64 writes, quint64 range)
{
    ++m_answers;
    const bool differs = !m_known || answer != m_last;
    // Only an answer asked with the same own writes and range as the last
    // one, and with none since (the statement may have run before or after
    // them), can tell someone else's change.
    const bool settled = writes == m_writes && range == m_range;
    // With the last answer asked at write count 3 and one write since, the next is asked at 4 and
    // only becomes the new base. The one after it, also at 4, can tell a change.
    const bool comparable = m_known && settled && writes == m_lastWrites && range == m_lastRange;
    m_known = true;
    m_last = answer;
    m_lastWrites = writes;
    m_lastRange = range;
    if (differs && comparable)
        emit changed();
}
