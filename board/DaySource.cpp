#include "board/DaySource.h"

#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Guard.h"
#include "core/Language.h"

#include <QLocale>
#include <QTime>
#include <QMetaObject>

namespace {

const QString kEditModeError = QStringLiteral("Could not put dataset in edit mode");

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

// Restores a counter or flag when a scope ends, also by an exception.
template <typename T>
class Restore
{
public:
    Restore(T &ref, T value) : m_ref(ref), m_old(ref) { m_ref = value; }
    ~Restore() { m_ref = m_old; }

private:
    T &m_ref;
    T m_old;
};

} // namespace

DaySource::DaySource(Planner *planner, QObject *parent)
    : QObject(parent ? parent : planner)
    , m_planner(planner)
    , m_day(Clock::today())
{
    if (planner)
        planner->setItemSource(this);
}

DaySource::~DaySource()
{
    if (m_followedPlanning)
        m_followedPlanning->removeObserver(this);
    if (m_followedResources)
        m_followedResources->removeObserver(this);
    if (m_planner && m_planner->itemSource() == this)
        m_planner->setItemSource(nullptr);
}

// ---------------------------------------------------------------- settings

void DaySource::setDay(const QDate &day)
{
    if (!day.isValid() || day == m_day)
        return;
    m_day = day;
    layoutColumns();
    if (m_active)
        readItems();
}

void DaySource::setDayForNextRead(const QDate &day)
{
    if (!day.isValid() || day == m_day)
        return;
    m_day = day;
    layoutColumns();
}

void DaySource::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    followSets();
    if (active) {
        readItems();
    } else {
        m_readPending = false;
        if (m_readDepth > 0)
            m_abortRead = true;
        if (m_planner)
            m_planner->clearItems();
        clearCensus();
    }
}

void DaySource::setNumberOfDays(int days)
{
    if (days <= 0 || days == m_days)
        return;
    m_days = days;
    if (m_planner)
        m_planner->clearItems();
    layoutColumns();
    if (m_active)
        readItems();
}

void DaySource::setNumberOfResources(int count)
{
    if (count <= 0 || count == m_resources)
        return;
    m_resources = count;
    if (m_planner)
        m_planner->clearItems();
    layoutColumns();
    if (!m_active)
        return;
    if (m_readDepth == 1 && m_beforeReadDepth == 1) {
        // Set by this board's own before-read step: read again at once,
        // inside the read under way, which then goes on over these items.
        runRead();
    } else {
        readItems();
    }
}

void DaySource::setDataSource(DataSource *source)
{
    m_dataSource = source;
    followSets();
}

void DaySource::setResourceDataSource(DataSource *source)
{
    m_resourceSource = source;
    followSets();
}

DataSet *DaySource::planningSet()
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

DataSet *DaySource::resourceSet()
{
    return m_resourceSource ? m_resourceSource->dataSet() : nullptr;
}

void DaySource::followSets()
{
    DataSet *planning = planningSet();
    DataSet *resources = resourceSet();
    auto wanted = [&](DataSet *set) { return set && (set == planning || set == resources); };
    if (m_followedPlanning && !wanted(m_followedPlanning))
        m_followedPlanning->removeObserver(this);
    if (m_followedResources && m_followedResources != m_followedPlanning && !wanted(m_followedResources))
        m_followedResources->removeObserver(this);
    m_followedPlanning = planning;
    m_followedResources = resources;
    if (planning)
        planning->addObserver(this); // adds once
    if (resources)
        resources->addObserver(this);
}

void DaySource::dataSetOpened(DataSet *set)
{
    // The resource set holds the resources of the week whose before-read
    // step opened it: only that board takes them. Every other board keeps
    // its own week's list, so its names, placement and writes stay right.
    if (set == resourceSet() && m_beforeReadDepth > 0 && m_beforeReadDepth == m_readDepth) {
        rebuildResources();
        layoutColumns();
    }
    if (set == planningSet() && m_active)
        readItems();
}

void DaySource::dataSetPosted(DataSet *set, int)
{
    // A move, or its undo or redo, changes the load of every board its row reaches.
    if (set == planningSet() && m_active && m_readDepth == 0)
        takeCensus();
}

void DaySource::dataSetWritten(DataSet *set)
{
    dataSetPosted(set, -1);
}

void DaySource::dataSetClosed(DataSet *set)
{
    if (set != planningSet())
        return;
    if (!set->replacingRows() && m_readDepth == 0)
        clearCensus();
    if (m_readDepth > 0)
        m_abortRead = true; // the running read stops; no rows are left to read
    else if (m_planner && m_active && set->replacingRows())
        return; // the new rows follow at once: the read brings the items up to date
    else if (m_planner && m_active)
        m_planner->clearItemsUntilRead();
    else if (m_planner)
        m_planner->clearItems();
}

// ---------------------------------------------------------------- columns and resources

void DaySource::rebuildResources()
{
    m_resourceList.clear();
    m_resourceIndex.clear();
    DataSet *set = resourceSet();
    if (!set || !set->active())
        return;
    const int n = set->recordCount();
    if (n == 0)
        return;
    const int idCol = set->fieldIndex(ResourceIDField);
    const int nameCol = set->fieldIndex(ResourceNameField);
    if (idCol < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(set->name(), ResourceIDField));
    if (nameCol < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(set->name(), ResourceNameField));
    m_resourceList.reserve(n);
    for (int i = 0; i < n; ++i) {
        const DataRow row = set->row(i);
        const qint64 id = row.asInteger(idCol);
        if (id == -1)
            continue;
        if (!m_resourceIndex.contains(id))
            m_resourceIndex.insert(id, int(m_resourceList.size()));
        m_resourceList.append(Resource{id, row.asString(nameCol)});
    }
}

void DaySource::layoutColumns()
{
    if (!m_planner)
        return;
    Planner *pl = m_planner;
    const int r = m_resources;
    pl->setPositionGroup(r);
    pl->setPositions(r * m_days);
    if (AutoHeaderUpdate) {
        QStringList groups, hints;
        const QLocale language = Language::locale();
        for (int d = 0; d < m_days; ++d) {
            groups << m_day.addDays(d).toString(DateFormat);
            hints << language.toString(m_day.addDays(d), DayHintFormat);
        }
        QStringList names;
        for (int c = 0; c < r * m_days; ++c) {
            const int index = c % r;
            names << (index < m_resourceList.size() ? m_resourceList.at(index).name : QString());
        }
        pl->Header.GroupCaptions = groups;
        pl->Header.GroupHints = hints;
        pl->Header.Captions = names;
    }
    const qint64 k = m_day.daysTo(Clock::today());
    if (k >= 0 && k < m_days)
        pl->setCurrentColumns(int(k) * r, r);
    else
        pl->setCurrentColumns(-1, 0);
    pl->update();
}

QDate DaySource::columnDate(int column) const
{
    return m_day.addDays(column / std::max(1, m_resources));
}

bool DaySource::columnHasResource(int column) const
{
    if (column < 0 || column >= m_resources * m_days)
        return false;
    // Without a resource list a column stands for no machine: writing there
    // would store the column's index as a resource id.
    return column % m_resources < m_resourceList.size();
}

qint64 DaySource::resourceIdOfColumn(int column) const
{
    return m_resourceList.at(column % std::max(1, m_resources)).id;
}

int DaySource::resourceIndexOf(qint64 id) const
{
    if (m_resourceList.isEmpty()) {
        // No resource list: the resource number is the resource index; a
        // number outside the board's columns is not shown.
        return (id >= 0 && id < m_resources) ? int(id) : -1;
    }
    const auto it = m_resourceIndex.constFind(id);
    return (it == m_resourceIndex.constEnd() || it.value() >= m_resources) ? -1 : it.value();
}

DaySource::CellAnchor DaySource::cellSelectionAnchor() const
{
    CellAnchor a;
    const Planner *pl = m_planner;
    if (!pl || pl->hasItemSelection() || pl->selColumn() < 0 || m_resources <= 0)
        return a;
    const int r = pl->selColumn() % m_resources;
    if (m_resourceList.isEmpty())
        a.resourceId = r; // the index stands for the resource, as in placement
    else if (r < m_resourceList.size())
        a.resourceId = m_resourceList.at(r).id;
    else
        return a; // a column without a resource: nothing to follow
    a.valid = true;
    a.day = pl->selColumn() / m_resources;
    a.from = pl->selFrom();
    a.to = pl->selTo();
    return a;
}

void DaySource::placeCellSelection(const CellAnchor &anchor)
{
    Planner *pl = m_planner;
    if (!pl || pl->hasItemSelection())
        return;
    const int r = resourceIndexOf(anchor.resourceId);
    if (r < 0 || anchor.day >= m_days)
        pl->selectCells(-1, 0, 0);
    else
        pl->selectCells(anchor.day * m_resources + r, anchor.from, anchor.to);
}

// ---------------------------------------------------------------- reading

void DaySource::holdReads()
{
    m_readsHeld = true;
}

void DaySource::releaseReads(bool read)
{
    if (!m_readsHeld)
        return;
    m_readsHeld = false;
    const bool waited = m_heldRead;
    m_heldRead = false;
    if (!waited)
        return;
    if (!read) {
        // The board's days may have moved: it shows nothing it has not read.
        if (m_planner)
            m_planner->clearItems();
        clearCensus();
        return;
    }
    readItems();
    SynchDBItems();
}

void DaySource::readItems()
{
    if (!m_active || !m_planner)
        return;
    if (m_readsHeld) {
        m_heldRead = true;
        return;
    }
    if (m_readDepth > 0) {
        m_readPending = true;
        return;
    }
    const QPointer<DaySource> self(this);
    try {
        // Reads asked for meanwhile run right after; a handler that keeps
        // asking is served from the event loop instead of here.
        for (int round = 0; round < 3; ++round) {
            m_readPending = false;
            runRead();
            if (!self || !m_readPending || !m_active)
                return;
        }
    } catch (...) {
        if (self && m_readPending) {
            m_readPending = false;
            QMetaObject::invokeMethod(this, Guard::slot([this] { readItems(); }), Qt::QueuedConnection);
        }
        throw;
    }
    m_readPending = false;
    QMetaObject::invokeMethod(this, Guard::slot([this] { readItems(); }), Qt::QueuedConnection);
}

DaySource::Fields DaySource::resolveFields(DataSet *set) const
{
    auto index = [set](const QString &name) {
        const int i = set->fieldIndex(name);
        if (i < 0)
            throw AppError(QStringLiteral("%1: Field '%2' not found").arg(set->name(), name));
        return i;
    };
    Fields f;
    f.start = index(StartTimeField);
    f.end = index(EndTimeField);
    f.key = index(KeyField);
    f.resource = index(ResourceField);
    // The placement window: from the start of the first row on the first
    // day to the end of the last row on the last day.
    const Planner *pl = m_planner;
    const qint64 unitSecs = qint64(std::max(1, pl->Display.DisplayUnit)) * 60;
    const qint64 openSecs = qint64(pl->Display.DisplayStart) * unitSecs;
    const qint64 closeSecs = qint64(pl->Display.DisplayEnd + 1) * unitSecs;
    f.day0 = wallClock(m_day);
    f.open = f.day0.addSecs(openSecs);
    f.close = wallClock(m_day.addDays(m_days - 1)).addSecs(closeSecs);
    f.openMs = openSecs * 1000;
    f.closeMs = closeSecs * 1000;
    // Everything besides the row that decides where its item goes.
    size_t layout = qHashMulti(0, m_day.toJulianDay(), m_days, m_resources, pl->Display.DisplayUnit,
                               pl->Display.DisplayStart, pl->Display.DisplayEnd, f.start, f.end, f.key, f.resource);
    for (const Resource &r : m_resourceList)
        layout = qHashMulti(layout, r.id);
    f.layout = layout;
    return f;
}

void DaySource::runRead()
{
    Planner *pl = m_planner;
    const QPointer<Planner> plGuard(pl);
    Restore<int> depth(m_readDepth, m_readDepth + 1);
    pl->beginUpdate();
    const int myDepth = m_readDepth;
    // The outermost read also ends the hold of a close just before it, so
    // the new items show at once, also when the read ends with an error.
    struct EndUpdate
    {
        QPointer<Planner> p;
        bool outermost;
        ~EndUpdate()
        {
            if (!p)
                return;
            if (outermost)
                p->releaseHold();
            p->endUpdate();
        }
    } endUpdate{plGuard, myDepth == 1};
    Planner::Busy busy(pl);

    if (myDepth == 1)
        m_abortRead = false;
    // A cell selection of the user's own (not an item's) stays on its day
    // and resource across the read, which may bring another week's list.
    struct FollowCells
    {
        QPointer<DaySource> source;
        CellAnchor anchor;
        ~FollowCells()
        {
            if (source && anchor.valid)
                source->placeCellSelection(anchor);
        }
    } followCells{this, myDepth == 1 ? cellSelectionAnchor() : CellAnchor()};
    // Items are brought up to date, not built anew: a row placed as before
    // keeps its item untouched, and what no row places any more goes at the end.
    const std::vector<PlannerItem *> &live = pl->boardItems().live();
    QSet<PlannerItem *> stale(live.begin(), live.end());
    Restore<QSet<PlannerItem *> *> staleDuringRead(m_stale, &stale);
    followSets();

    if (OnBeforeItemsRead) {
        Restore<int> before(m_beforeReadDepth, myDepth);
        OnBeforeItemsRead(this);
    }
    if (!plGuard || !m_active)
        return;
    if (!m_abortRead) {
        layoutColumns();
        // Counted before placing, so a row that stops the read is listed.
        takeCensus();
        DataSet *set = planningSet();
        if (set && set->active() && set->recordCount() > 0) {
            const Fields f = resolveFields(set);
            // Only rows that can reach the week are visited; placing skips
            // the others at its first test anyway.
            const std::vector<int> rows = set->rowsOverlapping(f.start, f.end, f.open, f.close);
            try {
                for (size_t k = 0; k < rows.size() && !m_abortRead && m_active && plGuard; ++k)
                    placeRow(set, rows[k], f, nullptr);
            } catch (...) {
                // The read ends at the failing row: what it has not placed
                // again does not stay on from the read before.
                if (plGuard)
                    pl->removeItems(stale);
                throw;
            }
        }
    }
    if (!plGuard)
        return;
    if (m_abortRead) {
        DataSet *set = planningSet();
        if (!set || !set->active())
            pl->clearItems();
        return;
    }
    pl->removeItems(stale);
}

void DaySource::placeRows(PlannerItem *item)
{
    Planner *pl = m_planner;
    const int rows = pl->rowCount();
    const qint64 unitSecs = qint64(std::max(1, pl->Display.DisplayUnit)) * 60;
    const qint64 firstSec = qint64(pl->Display.DisplayStart) * unitSecs;
    const QDate day = columnDate(item->ItemPos);
    auto secs = [](const QDateTime &t) { return qint64(t.time().msecsSinceStartOfDay() / 1000); };
    int begin;
    if (item->ItemRealStartTime.date() < day)
        begin = 0;
    else if (item->ItemRealStartTime.date() > day)
        begin = rows;
    else
        begin = int(floorDiv(secs(item->ItemRealStartTime) - firstSec, unitSecs));
    int end;
    if (item->ItemRealEndTime.date() > day)
        end = rows;
    else if (item->ItemRealEndTime.date() < day)
        end = 0;
    else
        end = int(ceilDiv(secs(item->ItemRealEndTime) - firstSec, unitSecs));
    item->ItemBegin = std::clamp(begin, 0, std::max(0, rows - 1));
    item->ItemEnd = std::clamp(end, item->ItemBegin + 1, std::max(item->ItemBegin + 1, rows));
}

PlannerItem *DaySource::placeRow(DataSet *set, int rowIndex, const Fields &f, QVector<PlannerItem *> *copyItems)
{
    Planner *pl = m_planner;
    const DataRow row = set->row(rowIndex);
    const QDateTime start = row.asDateTime(f.start);
    const QDateTime end = row.asDateTime(f.end);
    if (end < f.open || !(start < f.close))
        return nullptr;
    const QDateTime &day0 = f.day0;

    const int R = m_resources;
    const int r = resourceIndexOf(row.asInteger(f.resource));
    if (unplacedReasons(start, end, r, f) != 0)
        return nullptr;

    const QString key = row.asString(f.key);
    PlannerItem *item = nullptr;
    const QVector<PlannerItem *> withKey = pl->itemsWithKey(key);
    for (PlannerItem *candidate : withKey) {
        if (!candidate->isHeaderCopy()) {
            item = candidate;
            break;
        }
    }
    // A full read passes over a row its item was built from, on the same
    // columns and rows: the item and its header copies stand as they are.
    const size_t stamp = m_stale ? qHashMulti(f.layout, set->rowDigest(rowIndex)) : 0;
    if (m_stale && item && item->sourceStamp() == stamp && m_stale->contains(item)) {
        for (PlannerItem *kept : withKey)
            m_stale->remove(kept);
        if (copyItems) {
            copyItems->clear();
            for (PlannerItem *kept : withKey) {
                if (kept->isHeaderCopy())
                    copyItems->append(kept);
            }
        }
        return item;
    }
    if (!item) {
        item = withKey.isEmpty() ? pl->addItem(key) : withKey.first();
    } else if (m_stale) {
        // As a new item would be: nothing of the row it was built from stays.
        static_cast<ItemProperties &>(*item) = pl->DefaultItem;
    }
    item->setHeaderCopy(false);
    item->setSourceStamp(0);

    item->ItemRealStartTime = start;
    item->ItemRealEndTime = end;
    item->InHeader = start.msecsTo(end) > qint64(86400000);
    const int d = start > day0 ? int(m_day.daysTo(start.date())) : 0;
    item->ItemPos = d * R + r;
    item->DBKey = key;
    placeRows(item);
    pl->itemsChanged();

    if (OnFieldsToItem) {
        const QPointer<PlannerItem> guard(item);
        OnFieldsToItem(this, row, item);
        if (!m_planner || !guard || !pl->hasItem(item))
            return nullptr;
        pl->reindexItem(item);
        placeRows(item);
    }
    if (m_stale) {
        m_stale->remove(item);
        // A read abandoned inside the handler may have left the item half built.
        if (!m_abortRead)
            item->setSourceStamp(stamp);
    }

    // A row lasting more than a day shows in the header, once for each
    // further date it reaches within the board.
    QVector<PlannerItem *> copies;
    if (item->InHeader) {
        const QDateTime s = start < day0 ? day0 : start;
        const qint64 dates = s.date().daysTo(end.date());
        const QDateTime boardEnd = wallClock(m_day.addDays(m_days));
        for (qint64 k = 1; k <= dates; ++k) {
            if (!(s.addDays(k) < boardEnd))
                break;
            const int column = item->ItemPos + int(k) * R;
            if (column >= R * m_days)
                break;
            PlannerItem *copy = nullptr;
            for (PlannerItem *candidate : pl->itemsWithKey(key)) {
                if (candidate->isHeaderCopy() && candidate->ItemPos == column) {
                    copy = candidate;
                    break;
                }
            }
            if (!copy)
                copy = pl->addItem(key);
            static_cast<ItemProperties &>(*copy) = static_cast<const ItemProperties &>(*item);
            copy->ItemPos = column;
            copy->setHeaderCopy(true);
            copies.append(copy);
            if (m_stale)
                m_stale->remove(copy);
        }
        pl->itemsChanged();
    }
    if (copyItems)
        *copyItems = copies;
    return item;
}

int DaySource::unplacedReasons(const QDateTime &start, const QDateTime &end, int resourceIndex,
                               const Fields &f) const
{
    int reasons = resourceIndex < 0 ? NoResource : 0;
    if (end < f.open) {
        reasons |= BeforeRows;
    } else if (!(start < f.close)) {
        // After the last row of the board's last day: that evening, or the
        // days the board does not show.
        reasons |= start < wallClock(m_day.addDays(m_days)) ? AfterRows : Weekend;
    } else if (start.date() == end.date()) {
        if (qint64(end.time().msecsSinceStartOfDay()) < f.openMs)
            reasons |= BeforeRows;
        if (qint64(start.time().msecsSinceStartOfDay()) > f.closeMs)
            reasons |= AfterRows;
    }
    return reasons;
}

// ---------------------------------------------------------------- load and rows not shown

void DaySource::setWorkingHours(const QVector<WorkingHours> &hours)
{
    auto same = [](const WorkingHours &a, const WorkingHours &b) { return a.start == b.start && a.end == b.end; };
    if (hours.size() == m_hours.size() && std::equal(hours.begin(), hours.end(), m_hours.begin(), same))
        return;
    m_hours = hours;
    if (m_active && m_readDepth == 0)
        takeCensus();
}

void DaySource::clearCensus()
{
    if (m_loads.isEmpty() && m_notShown.isEmpty())
        return;
    m_loads.clear();
    m_notShown.clear();
    if (m_planner)
        m_planner->setColumnLoads(m_loads);
    emit censusChanged();
}

void DaySource::takeCensus()
{
    if (!m_planner)
        return;
    const int R = m_resources;
    QVector<ColumnLoad> loads(R * m_days);
    for (int d = 0; d < m_days; ++d) {
        const WorkingHours hours = m_hours.value(d);
        for (int r = 0; r < R; ++r)
            loads[d * R + r].workSecs = hours.valid() ? hours.seconds() : -1;
    }
    QVector<NotShown> notShown;

    DataSet *set = planningSet();
    const bool rows = set && set->active() && set->recordCount() > 0 && set->fieldIndex(StartTimeField) >= 0
        && set->fieldIndex(EndTimeField) >= 0 && set->fieldIndex(KeyField) >= 0
        && set->fieldIndex(ResourceField) >= 0;
    if (rows) {
        const Fields f = resolveFields(set);
        const QDateTime weekStart = f.day0;
        const QDateTime weekEnd = wallClock(m_day.addDays(7));
        const qint64 dayMs = 86400000;
        const qint64 day0Ms = weekStart.toMSecsSinceEpoch();
        // Per board day, the span whose planned time counts: the working
        // hours, or the whole day when it has none.
        QVector<QPair<qint64, qint64>> spans(m_days);
        for (int d = 0; d < m_days; ++d) {
            const WorkingHours hours = m_hours.value(d);
            const qint64 base = day0Ms + d * dayMs;
            spans[d] = hours.valid() ? qMakePair(base + hours.start.msecsSinceStartOfDay(),
                                                 base + hours.end.msecsSinceStartOfDay())
                                     : qMakePair(base, base + dayMs);
        }
        // Readable or not, a time decides whether the row is this week's.
        auto inWeek = [&](const QDateTime &t) { return !(t < weekStart) && t < weekEnd; };
        for (int i : set->rowsOverlapping(f.start, f.end, weekStart, weekEnd)) {
            const DataRow row = set->row(i);
            QDateTime start, end;
            QString badText;
            // A missing time reads as placement reads it (day zero).
            bool startOk = true, endOk = true;
            try {
                start = row.asDateTime(f.start);
            } catch (const ConvertError &) {
                startOk = false;
                badText = row.asString(f.start);
            }
            try {
                end = row.asDateTime(f.end);
            } catch (const ConvertError &) {
                endOk = false;
                if (badText.isEmpty())
                    badText = row.asString(f.end);
            }
            const qint64 resourceId = row.asInteger(f.resource);
            if (!startOk || !endOk) {
                if ((startOk && !inWeek(start)) || (endOk && !inWeek(end)))
                    continue;
                notShown.append({row.asString(f.key), BadTime, resourceId, QDate(), badText});
                continue;
            }
            // Half open: a job that ends at the week's first moment is the
            // week before's.
            if (!(start < weekEnd) || (!(end > weekStart) && start < weekStart))
                continue;
            const int r = resourceIndexOf(resourceId);
            if (r >= 0 && start < end) {
                const qint64 s = start.toMSecsSinceEpoch();
                const qint64 e = end.toMSecsSinceEpoch();
                for (int d = 0; d < m_days; ++d) {
                    const qint64 from = std::max(s, spans[d].first);
                    const qint64 to = std::min(e, spans[d].second);
                    if (to > from)
                        loads[d * R + r].plannedSecs += (to - from) / 1000;
                }
            }
            const int reasons = unplacedReasons(start, end, r, f);
            if (reasons == 0)
                continue;
            const QDateTime from = start < weekStart ? weekStart : start;
            notShown.append({row.asString(f.key), reasons, resourceId, from.date(), QString()});
        }
    }
    const bool changed = loads != m_loads || notShown.size() != m_notShown.size()
        || !std::equal(notShown.begin(), notShown.end(), m_notShown.begin(), [](const NotShown &a, const NotShown &b) {
               return a.key == b.key && a.reasons == b.reasons && a.resourceId == b.resourceId && a.day == b.day
                   && a.badText == b.badText;
           });
    if (!changed)
        return;
    m_loads = std::move(loads);
    m_notShown = std::move(notShown);
    m_planner->setColumnLoads(m_loads);
    emit censusChanged();
}

ColumnLoad DaySource::weekLoad(int resourceIndex) const
{
    ColumnLoad week;
    week.workSecs = 0;
    for (int d = 0; d < m_days; ++d) {
        const int c = d * m_resources + resourceIndex;
        if (resourceIndex < 0 || resourceIndex >= m_resources || c >= m_loads.size())
            continue;
        const ColumnLoad &day = m_loads.at(c);
        week.plannedSecs += day.plannedSecs;
        if (day.hasHours())
            week.workSecs += day.workSecs;
    }
    if (week.workSecs == 0)
        week.workSecs = -1;
    return week;
}

QString DaySource::resourceName(qint64 id) const
{
    const auto it = m_resourceIndex.constFind(id);
    if (it != m_resourceIndex.constEnd())
        return m_resourceList.at(it.value()).name;
    return QString::number(id);
}

QString DaySource::loadDescription(int column) const
{
    if (column < 0 || column >= m_loads.size() || m_resources <= 0)
        return QString();
    const int r = column % m_resources;
    const QString name = r < m_resourceList.size() ? m_resourceList.at(r).name : QString::number(r);
    const ColumnLoad week = weekLoad(r);
    return LoadText::day(name, columnDate(column), m_loads.at(column)) + QLatin1Char('\n')
        + LoadText::week(m_day.weekNumber(), week.plannedSecs, std::max<qint64>(0, week.workSecs));
}

QString DaySource::whyNotShown(const NotShown &row) const
{
    return describeReasons(row, m_planner ? m_planner->Display : DisplaySettings());
}

QString DaySource::describeReasons(const NotShown &row, const DisplaySettings &axis)
{
    const qint64 unit = qint64(std::max(1, axis.DisplayUnit)) * 60;
    const qint64 openSecs = std::clamp<qint64>(axis.DisplayStart * unit, 0, 86400);
    const qint64 closeSecs = std::clamp<qint64>((axis.DisplayEnd + 1) * unit, 0, 86400);
    auto clock = [](qint64 secs) {
        return secs >= 86400 ? QStringLiteral("24:00") : QTime(0, 0).addSecs(int(secs)).toString(QStringLiteral("HH:mm"));
    };
    QStringList why;
    if (row.reasons & BadTime)
        why << (row.badText.isEmpty() ? tr("saknar tid") : tr("tiden \"%1\" kan inte läsas").arg(row.badText));
    if (row.reasons & NoResource)
        why << tr("resursen finns inte i veckan");
    if (row.reasons & Weekend)
        why << tr("på %1").arg(Language::locale().toString(row.day, QStringLiteral("dddd")));
    if (row.reasons & BeforeRows)
        why << tr("slutar före %1").arg(clock(openSecs));
    if (row.reasons & AfterRows)
        why << tr("börjar efter %1").arg(clock(closeSecs));
    return why.join(QStringLiteral(", "));
}

void DaySource::removeItemsWithKey(const QString &key)
{
    if (!m_planner)
        return;
    for (PlannerItem *item : m_planner->itemsWithKey(key))
        m_planner->removeItem(item);
}

void DaySource::rereadItem(PlannerItem *item)
{
    Planner *pl = m_planner;
    if (!pl || !pl->hasItem(item))
        return;
    if (m_readDepth > 0) {
        // A full read is under way: let it run once more afterwards.
        readItems();
        return;
    }
    Planner::Busy busy(pl);
    const QString key = item->DBKey;
    DataSet *set = planningSet();
    if (!set || !set->active()) {
        removeItemsWithKey(key);
        return;
    }
    const Fields f = resolveFields(set);
    const int row = set->findRow(KeyField, key);
    if (row < 0) {
        removeItemsWithKey(key);
        return;
    }
    QVector<PlannerItem *> copies;
    PlannerItem *placed = placeRow(set, row, f, &copies);
    if (!m_planner)
        return;
    if (!placed) {
        removeItemsWithKey(key);
        return;
    }
    for (PlannerItem *other : pl->itemsWithKey(key)) {
        // Only the boxes this placing made or reused stay: a dragged copy
        // may have taken the column of another, which would show stale times.
        if (other != placed && !copies.contains(other))
            pl->removeItem(other);
    }
    pl->selectItem(placed);
}

void DaySource::SynchDBItems()
{
    Planner *pl = m_planner;
    if (!pl || m_readsHeld)
        return;
    // Each item's key is looked up in the set's own key index: the cost
    // follows the items shown, not the rows read.
    DataSet *set = planningSet();
    const bool rows = set && set->active() && set->recordCount() > 0;
    if (rows && set->fieldIndex(KeyField) < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(set->name(), KeyField));
    for (PlannerItem *item : pl->items()) {
        if (!rows || set->findRow(KeyField, item->DBKey) < 0)
            pl->removeItem(item);
    }
}

// ---------------------------------------------------------------- writing

void DaySource::writeItem(PlannerItem *item, const QDateTime &dtS, const QDateTime &dtE)
{
    Planner *pl = m_planner;
    DataSet *set = planningSet();
    if (!pl || !pl->hasItem(item) || ReadOnly || !set || !set->active() || !columnHasResource(item->ItemPos))
        throw AppError(kEditModeError);
    Planner::Busy busy(pl);
    const int row = set->findRow(KeyField, item->DBKey);
    if (row < 0)
        throw AppError(kEditModeError);
    const qint64 resourceId = resourceIdOfColumn(item->ItemPos);
    const QPointer<DataSet> guard(set);
    const int saved = set->recNo();
    auto restoreCursor = [&]() {
        if (guard && guard->active() && saved >= 0)
            guard->setRecNo(saved);
    };
    set->setRecNo(row);
    try {
        set->edit();
        if (OnTimeToFields) {
            OnTimeToFields(this, set, dtS, dtE);
        } else {
            set->setValue(StartTimeField, dtS);
            set->setValue(EndTimeField, dtE);
        }
        // The handler may have let a refresh run: the edit is then gone.
        if (!guard || !set->active() || !set->editing() || set->recNo() != row)
            throw AppError(kEditModeError);
        set->setValue(ResourceField, QString::number(resourceId));
        set->post();
    } catch (...) {
        if (guard && guard->editing())
            guard->cancel();
        restoreCursor();
        throw;
    }
    restoreCursor();
}
