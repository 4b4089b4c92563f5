/*
 * Owns a board's items in creation order, keeps an index by key beside them and works out the
 * lanes in which overlapping items stand side by side. An item's m_home tells whether it belongs
 * here and m_indexedKey under which key it is filed, so both must change together with the
 * containers. Adding and removing end in changed(), which just marks the pointer list and the
 * lanes stale; live() and lanes() rebuild them at the next read. lanes() writes the lane of each
 * shown item into the item itself and frame() reads it from there, so lanes() has to run before
 * frame().
 */
#include "board/BoardItems.h"

#include "board/BoardPainter.h"
#include "board/PlannerItem.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <queue>

BoardItems::BoardItems(Planner *board)
    : m_board(board)
{
}

BoardItems::~BoardItems() = default;

// A fresh m_seq is higher than those given before, so appending keeps the key's bucket sorted by
// m_seq, which reindex() needs for its binary search.
PlannerItem *BoardItems::add(const ItemProperties &props, const QString &key)
{
    auto owned = std::make_unique<PlannerItem>(props);
    PlannerItem *item = owned.get();
    item->m_home = this;
    item->m_seq = m_nextSeq++;
    item->DBKey = key;
    item->m_indexedKey = key;
    m_items.push_back(std::move(owned));
    m_byKey[key].append(item);
    changed();
    return item;
}

// DBKey can be changed without the index knowing of it; m_indexedKey still names the bucket the
// item lies in. The item is taken out there and filed under its new key. Null, an item not held
// here or an unchanged key does nothing.
void BoardItems::reindex(PlannerItem *item)
{
    if (!contains(item) || item->DBKey == item->m_indexedKey)
        return;
    auto it = m_byKey.find(item->m_indexedKey);
    if (it != m_byKey.end()) {
        it->removeOne(item);
        if (it->isEmpty())
            m_byKey.erase(it);
    }
    // Inserted by m_seq, not appended: an item numbered 3 that joins a bucket of 1 and 5 lands
    // between them, so find() still gives the oldest.
    QVector<PlannerItem *> &bucket = m_byKey[item->DBKey];
    const auto pos = std::lower_bound(bucket.begin(), bucket.end(), item,
                                      [](const PlannerItem *a, const PlannerItem *b) { return a->m_seq < b->m_seq; });
    bucket.insert(pos, item);
    item->m_indexedKey = item->DBKey;
}

// Looks under m_indexedKey, as DBKey may have changed since the last reindex(). The item must be
// one of these, which is not checked here, and moving its owner to m_retired is left to the
// caller.
void BoardItems::detach(PlannerItem *item)
{
    auto it = m_byKey.find(item->m_indexedKey);
    if (it != m_byKey.end()) {
        it->removeOne(item);
        if (it->isEmpty())
            m_byKey.erase(it);
    }
    item->m_home = nullptr;
}

bool BoardItems::remove(PlannerItem *item)
{
    if (!contains(item))
        return false;
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [item](const std::unique_ptr<PlannerItem> &p) { return p.get() == item; });
    detach(item);
    // Ownership moves before the erase, so pointers to the item stay valid until purgeRetired().
    m_retired.push_back(std::move(*at));
    m_items.erase(at);
    changed();
    return true;
}

int BoardItems::removeAll(const QSet<PlannerItem *> &items)
{
    int removed = 0;
    for (PlannerItem *item : items) {
        if (!contains(item))
            continue;
        detach(item);
        ++removed;
    }
    if (removed == 0)
        return 0;
    // One pass keeps the rest in creation order.
    auto keep = m_items.begin();
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        // detach() cleared m_home, which now marks what has to go. With B taken out of A B C D, A
        // stays, B goes to m_retired, and C and D each move up one place.
        if ((*it)->m_home == this) {
            if (keep != it)
                *keep = std::move(*it);
            ++keep;
        } else {
            m_retired.push_back(std::move(*it));
        }
    }
    // From keep on there are just emptied pointers, so this erase frees no item.
    m_items.erase(keep, m_items.end());
    changed();
    return removed;
}

bool BoardItems::clear()
{
    if (m_items.empty())
        return false;
    m_byKey.clear();
    for (auto &item : m_items) {
        item->m_home = nullptr;
        m_retired.push_back(std::move(item));
    }
    m_items.clear();
    changed();
    return true;
}

bool BoardItems::contains(const PlannerItem *item) const
{
    // Takes constant time but reads the item, so the pointer must not have been freed yet.
    return item && item->m_home == this;
}

PlannerItem *BoardItems::at(int index) const
{
    return (index >= 0 && index < int(m_items.size())) ? m_items[size_t(index)].get() : nullptr;
}

QVector<PlannerItem *> BoardItems::all() const
{
    // Returns a copy, so a caller can add or remove items while walking the result.
    const std::vector<PlannerItem *> &items = live();
    return QVector<PlannerItem *>(items.begin(), items.end());
}

PlannerItem *BoardItems::find(const QString &key) const
{
    const auto it = m_byKey.constFind(key);
    return (it == m_byKey.constEnd() || it->isEmpty()) ? nullptr : it->first();
}

QVector<PlannerItem *> BoardItems::withKey(const QString &key) const
{
    return m_byKey.value(key);
}

void BoardItems::purgeRetired()
{
    // A frozen board still paints what it had, detached items among them.
    if (!frozen())
        m_retired.clear();
}

void BoardItems::freeze()
{
    // Freezes nest: the outermost one takes the snapshot, inner ones just count.
    if (m_frozenDepth++ == 0)
        m_frozen = live();
}

void BoardItems::thaw()
{
    // A thaw without a freeze is ignored, and an inner one just counts down. After the last,
    // shown() turns from the snapshot to the live items, so the lanes must be laid out anew.
    if (m_frozenDepth <= 0 || --m_frozenDepth > 0)
        return;
    m_frozen.clear();
    m_frozen.shrink_to_fit();
    m_lanesDirty = true;
}

const std::vector<PlannerItem *> &BoardItems::shown() const
{
    return m_frozenDepth > 0 ? m_frozen : live();
}

const std::vector<PlannerItem *> &BoardItems::live() const
{
    if (m_liveDirty) {
        m_live.clear();
        m_live.reserve(m_items.size());
        for (const auto &item : m_items)
            m_live.push_back(item.get());
        m_liveDirty = false;
    }
    return m_live;
}

void BoardItems::changed()
{
    m_liveDirty = true;
    m_lanesDirty = true;
}

const BoardItems::Lanes &BoardItems::lanes(int positions, int trackWidth, int itemGap) const
{
    if (!m_lanesDirty && positions == m_lanesPositions && trackWidth == m_lanesTrackWidth && itemGap == m_lanesItemGap)
        return m_lanes;
    m_lanesDirty = false;
    m_lanesPositions = positions;
    m_lanesTrackWidth = trackWidth;
    m_lanesItemGap = itemGap;
    m_lanes = Lanes();
    int &headerLanes = m_lanes.headerLanes;
    QVector<int> &widths = m_lanes.widths;
    // While frozen this is the snapshot, which may hold items detached since; purgeRetired()
    // leaves those alive, so writing their lanes is valid.
    const std::vector<PlannerItem *> &list = shown();
    std::vector<std::vector<PlannerItem *>> grid(size_t(std::max(0, positions)));
    std::vector<int> headerCount(size_t(std::max(0, positions)), 0);
    for (PlannerItem *item : list) {
        // Reset first, so an item outside the columns does not keep a lane from an earlier layout.
        item->m_lane = 0;
        item->m_lanes = 1;
        if (item->ItemPos < 0 || item->ItemPos >= positions)
            continue;
        if (item->InHeader) {
            // Header items stack in lanes, in the order they were made; their
            // column is wide enough for the order number and the link.
            item->m_lane = headerCount[size_t(item->ItemPos)]++;
            headerLanes = std::max(headerLanes, item->m_lane + 1);
            const int need = BoardPainter::headerMarksWidth(*item);
            if (need > 0) {
                widths.resize(positions);
                widths[item->ItemPos] = std::max(widths[item->ItemPos], need);
            }
        } else {
            grid[size_t(item->ItemPos)].push_back(item);
        }
    }
    // Overlapping items of a column stand side by side: each cluster of
    // overlapping items shares the width among as many lanes as it needs.
    // An item takes the lowest lane free at its start; the busy lanes wait in
    // a heap by end, the freed ones in a heap by index, so a cluster of n
    // items costs n log n.
    using LaneEnd = std::pair<int, int>; // end, lane
    std::priority_queue<LaneEnd, std::vector<LaneEnd>, std::greater<LaneEnd>> busy;
    std::priority_queue<int, std::vector<int>, std::greater<int>> freed;
    std::vector<PlannerItem *> cluster;
    for (auto &column : grid) {
        if (column.size() < 2)
            continue;
        // std::sort is not stable, so m_seq settles equal starts and the older item is placed
        // first.
        std::sort(column.begin(), column.end(), [](const PlannerItem *a, const PlannerItem *b) {
            return a->ItemBegin != b->ItemBegin ? a->ItemBegin < b->ItemBegin : a->m_seq < b->m_seq;
        });
        cluster.clear();
        // Rows 2-6, 3-5 and 5-8 form one cluster: the first takes lane 0, the second lane 1, and
        // the third lane 1 again, freed at row 5. All three share two lanes. End rows are
        // exclusive, so an item starting at row 8 opens a new cluster.
        int lanes = 0;
        int clusterEnd = std::numeric_limits<int>::min();
        auto finish = [&]() {
            int widest = 0;
            for (PlannerItem *c : cluster) {
                c->m_lanes = lanes;
                if (lanes > 1)
                    widest = std::max(widest, BoardPainter::wholeMarksWidth(trackWidth, *c));
            }
            if (widest > 0) {
                // Every lane that wide, and the free room at the right.
                widths.resize(positions);
                const int c = int(&column - grid.data());
                // Mirrors frame(), which takes itemGap off before dividing: two lanes of 60 and a
                // gap of 9 ask for 129, and (129 - 9) / 2 gives the 60 back.
                widths[c] = std::max(widths[c], lanes * widest + itemGap);
            }
            cluster.clear();
            lanes = 0;
            busy = {};
            freed = {};
        };
        for (PlannerItem *item : column) {
            // An item without length still takes up one row, as in frame().
            const int end = std::max(item->ItemEnd, item->ItemBegin + 1);
            if (!cluster.empty() && item->ItemBegin >= clusterEnd)
                finish();
            while (!busy.empty() && busy.top().first <= item->ItemBegin) {
                freed.push(busy.top().second);
                busy.pop();
            }
            int lane;
            if (freed.empty()) {
                lane = lanes++;
            } else {
                lane = freed.top();
                freed.pop();
            }
            busy.push({end, lane});
            item->m_lane = lane;
            cluster.push_back(item);
            clusterEnd = cluster.size() == 1 ? end : std::max(clusterEnd, end);
        }
        finish();
    }
    return m_lanes;
}

QRect BoardItems::frame(const PlannerItem &item, const BoardGeometry &geo, int headerItemHeight, int itemGap)
{
    const int c = item.ItemPos;
    if (c < 0 || c >= geo.columnCount())
        return QRect();
    const int left = geo.columnLeft(c);
    const int width = geo.columnWidth(c);
    if (item.InHeader) {
        const QRect band = geo.headerBandRect();
        return QRect(left + 1, band.top() + 1 + item.m_lane * headerItemHeight, width - 2, headerItemHeight - 2);
    }
    int usable = width - itemGap;
    // A column too narrow for the gap gives it up but for one pixel: 16 wide with a gap of 9 would
    // leave 7, so 15 are used.
    if (usable < 8)
        usable = width - 1;
    const int lanes = std::max(1, item.m_lanes);
    const int laneWidth = usable / lanes;
    const int x = left + item.m_lane * laneWidth;
    // The last lane takes what the division leaves over: 100 pixels in three lanes become 33, 33
    // and 34.
    const int w = item.m_lane == lanes - 1 ? usable - item.m_lane * laneWidth : laneWidth;
    const int top = geo.rowTop(item.ItemBegin);
    const int bottom = geo.rowTop(std::max(item.ItemEnd, item.ItemBegin + 1)) - 1;
    // One pixel short of the last row's end, so the grid line at the bottom of that row stays in
    // sight.
    return QRect(x, top, w, bottom - top);
}
