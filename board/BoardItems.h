#pragma once

#include "board/BoardGeometry.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

class Planner;
class PlannerItem;
struct ItemProperties;

// The items of one board: owned in the order they were made, found by key,
// laid out in lanes where they overlap. A removed item is detached at once
// (its board turns null) but freed only by purgeRetired(), which the board
// calls when no handler of its own may still hold it. While frozen, shown()
// keeps the items the freeze began with, so a read that rebuilds everything
// never paints half a board.
class BoardItems
{
public:
    // board: what PlannerItem::planner() answers for these items (none for a
    // printed page's items).
    explicit BoardItems(Planner *board = nullptr);
    ~BoardItems();
    BoardItems(const BoardItems &) = delete;
    BoardItems &operator=(const BoardItems &) = delete;

    Planner *board() const { return m_board; }

    // A new item, a copy of props, under key.
    PlannerItem *add(const ItemProperties &props, const QString &key);
    // Detaches the item (when it is one of these) and keeps it for purgeRetired().
    bool remove(PlannerItem *item);
    // remove() for many in one pass; how many were these.
    int removeAll(const QSet<PlannerItem *> &items);
    // Detaches every item; false when there was none.
    bool clear();
    // Files the item under its DBKey again, keeping creation order within a key.
    void reindex(PlannerItem *item);

    bool contains(const PlannerItem *item) const;
    int count() const { return int(m_items.size()); }
    PlannerItem *at(int index) const;
    QVector<PlannerItem *> all() const;
    // The first item with the key (a row's own item before its header copies).
    PlannerItem *find(const QString &key) const;
    QVector<PlannerItem *> withKey(const QString &key) const;

    // Frees the detached items.
    void purgeRetired();

    void freeze();
    void thaw();
    bool frozen() const { return m_frozenDepth > 0; }
    // What is painted and hit: the live items, or while frozen the ones the
    // freeze began with (detached ones among them stay alive until then).
    const std::vector<PlannerItem *> &shown() const;
    // The items on the board now, in creation order, frozen or not.
    const std::vector<PlannerItem *> &live() const;

    // Lanes of the shown items: side by side where they overlap in a column,
    // stacked in the header band. Laid out on demand, again after any change
    // of items, of these arguments or after invalidateLanes().
    struct Lanes
    {
        int headerLanes = 0;
        // Per column, the width its overlapping items need side by side
        // (and a header item its kept start beside its link); empty: none.
        QVector<int> widths;
    };
    const Lanes &lanes(int positions, int trackWidth, int itemGap) const;
    // Call after changing items' columns, rows or texts yourself.
    void invalidateLanes() { m_lanesDirty = true; }

    // An item's frame in geo from its lane: the header band for header
    // items, its rows in its lane's share of the column otherwise.
    static QRect frame(const PlannerItem &item, const BoardGeometry &geo, int headerItemHeight, int itemGap);

private:
    // Out of the key index and no longer one of these; still owned.
    void detach(PlannerItem *item);
    void changed();

    Planner *m_board;
    std::vector<std::unique_ptr<PlannerItem>> m_items;   // in creation order
    std::vector<std::unique_ptr<PlannerItem>> m_retired; // detached, not yet freed
    QHash<QString, QVector<PlannerItem *>> m_byKey;
    quint64 m_nextSeq = 0;

    int m_frozenDepth = 0;
    std::vector<PlannerItem *> m_frozen;
    mutable std::vector<PlannerItem *> m_live; // m_items as plain pointers
    mutable bool m_liveDirty = true;

    mutable bool m_lanesDirty = true;
    mutable int m_lanesPositions = -1;
    mutable int m_lanesTrackWidth = -1;
    mutable int m_lanesItemGap = -1;
    mutable Lanes m_lanes;
};
