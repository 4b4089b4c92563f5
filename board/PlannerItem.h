#pragma once

#include "board/ItemMarkup.h"
#include "board/ItemProperties.h"

#include <QObject>

class BoardItems;
class Planner;

// One block on a board. The board's items own it; an item that a read, a
// synchronisation or a re-read removes is detached at once (planner() turns
// null) and freed only when no handler of its board is running, so a handler
// that still holds it can look at it safely.
class PlannerItem : public QObject, public ItemProperties
{
public:
    explicit PlannerItem(const ItemProperties &props);
    ~PlannerItem() override;

    // The board the item is on; null once removed (and on a printed page).
    Planner *planner() const;

    // Writes the item's row, reads that row again alone (the item takes the
    // stored values and is selected). A failed write throws and leaves the
    // row unchanged. Does nothing for an item no longer on a board.
    void Update();

    // The lane among the overlapping items of its column and how many lanes
    // their cluster has, as the board last laid them out.
    int lane() const { return m_lane; }
    int laneCount() const { return m_lanes; }

    // True for the further items of a row shown on several days.
    bool isHeaderCopy() const { return m_headerCopy; }
    void setHeaderCopy(bool copy) { m_headerCopy = copy; }

    // What its source last built it from (0: nothing to go by); a read that
    // finds the same passes the item over.
    size_t sourceStamp() const { return m_sourceStamp; }
    void setSourceStamp(size_t stamp) { m_sourceStamp = stamp; }

    // "H:mm - H:mm" (locale time separator), with the locale's short date
    // after each time when start and end fall on different dates.
    QString timeSpanText() const;
    // The caption as CaptionType asks for it (markup kept).
    QString captionDisplayText() const;

    // Parsed body and caption; rebuilt only when Text, caption or times change.
    const ItemMarkup &bodyMarkup() const;
    const ItemMarkup &captionMarkup() const;

private:
    friend class BoardItems;

    BoardItems *m_home = nullptr;
    bool m_headerCopy = false;
    size_t m_sourceStamp = 0;
    quint64 m_seq = 0;
    QString m_indexedKey;

    // Lane within overlapping items of its column (or header band).
    int m_lane = 0;
    int m_lanes = 1;

    mutable QStringList m_bodySource;
    mutable ItemMarkup m_body;
    mutable bool m_bodyParsed = false;
    mutable TCaptionType m_capType = ctNone;
    mutable QString m_capText;
    mutable QDateTime m_capStart;
    mutable QDateTime m_capEnd;
    mutable ItemMarkup m_caption;
    mutable bool m_captionParsed = false;
};
