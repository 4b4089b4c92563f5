#pragma once

#include "board/ColumnLoad.h"
#include "board/PlannerSettings.h"
#include "data/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>

class Planner;
class PlannerItem;

// Feeds a Planner from a planning data set: day by day, one column per
// resource (column d * R + r for day d and resource index r). It knows field
// names as settings, never what the rows mean; the owner binds the handlers.
//
// It follows its data sets: the planning set closing removes the items, its
// opening makes an active board read. The resource list is the board's own,
// for its own week: the resource set opening rebuilds it (and re-lays columns
// and header texts) only when this board's before-read handler opened it.
class DaySource : public QObject, private DataSetObserver
{
    Q_OBJECT
public:
    explicit DaySource(Planner *planner, QObject *parent = nullptr);
    ~DaySource() override;

    Planner *planner() const { return m_planner; }

    // The board's first day. A different date reads at once when active.
    QDate Day() const { return m_day; }
    void setDay(const QDate &day);
    void setDay(const QDateTime &day) { setDay(day.date()); }
    // The first day for a read its caller runs next (new rows adopted, say):
    // columns laid out, nothing read now.
    void setDayForNextRead(const QDate &day);

    // Active: reads at once; inactive: items removed at once, reads nothing.
    bool Active() const { return m_active; }
    void setActive(bool active);

    int NumberOfDays() const { return m_days; }
    void setNumberOfDays(int days);

    // 0 or less, or the current value, is ignored. Otherwise the items are
    // removed and an active board reads at once; set from inside this board's
    // before-read handler, that read runs inside the read under way.
    int NumberOfResources() const { return m_resources; }
    void setNumberOfResources(int count);

    bool AutoHeaderUpdate = false;   // write header texts (dates, resource names)
    QString DateFormat = QStringLiteral("yyyy-MM-dd");
    // Tooltip of a day's header: its weekday and date, in the program's
    // language as the rest of the board ("måndag 2026-12-14").
    QString DayHintFormat = QStringLiteral("dddd yyyy-MM-dd");
    bool ReadOnly = false;           // true: items cannot be moved

    QString StartTimeField;
    QString EndTimeField;
    QString KeyField;
    QString ResourceField;
    QString ResourceIDField;
    QString ResourceNameField;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_dataSource; }
    void setResourceDataSource(DataSource *source);
    DataSource *resourceDataSource() const { return m_resourceSource; }

    // Handlers. Exceptions travel on to whoever set off the read or write.
    std::function<void(DaySource *Sender)> OnBeforeItemsRead;
    std::function<void(DaySource *Sender, const DataRow &Fields, PlannerItem *Item)> OnFieldsToItem;
    // Writes dtS and dtE into the row being edited (the current row of Fields).
    std::function<void(DaySource *Sender, DataSet *Fields, const QDateTime &dtS, const QDateTime &dtE)> OnTimeToFields;

    struct Resource
    {
        qint64 id = 0;
        QString name;
    };
    const QVector<Resource> &resources() const { return m_resourceList; }

    // A full read: before-read handler, columns, items from all rows. Asked
    // for while a read runs, it runs right after that read instead.
    void readItems();
    bool isReading() const { return m_readDepth > 0; }
    // Removes the items whose key is no longer among the rows.
    void SynchDBItems();
    // Held, the board reads nothing and removes nothing: a read asked for
    // meanwhile waits, and runs (with its removal of gone items) when
    // released. So a caller can spread several boards' reads of one change
    // over turns of the event loop. Released with read false, what waited is
    // dropped, and so are the board's items.
    void holdReads();
    void releaseReads(bool read = true);
    bool readsHeld() const { return m_readsHeld; }
    // Columns, groups, header texts and current columns for Day and the count.
    void layoutColumns();
    // Rebuilds the resource list from the resource data set's rows.
    void rebuildResources();

    // The date a column stands for.
    QDate columnDate(int column) const;
    // Whether a column has a resource an item can be written to; on a board
    // without a resource list none has.
    bool columnHasResource(int column) const;

    // The working hours of the board's days: entry d for day d (Monday 0);
    // a day without an entry has none. The load follows at once.
    void setWorkingHours(const QVector<WorkingHours> &hours);
    const QVector<WorkingHours> &workingHours() const { return m_hours; }

    // Why a planning row that reaches the board's week has no item.
    enum NotShownReason {
        BadTime = 1,     // a time text that cannot be read
        NoResource = 2,  // its resource is not among the week's
        Weekend = 4,     // it lies on the days after the board's last
        BeforeRows = 8,  // it ends before the first row of its day
        AfterRows = 16,  // it starts after the last row of its day
    };
    struct NotShown
    {
        QString key;
        int reasons = 0;
        qint64 resourceId = 0;
        QDate day; // where it lies in the week, for Weekend
        QString badText; // for BadTime: the text that does not read (may be empty)
    };
    // What the last read, or a write since, found in the week's rows: each
    // column's load, and the rows no column shows, in row order.
    const QVector<ColumnLoad> &columnLoads() const { return m_loads; }
    const QVector<NotShown> &notShown() const { return m_notShown; }
    // A resource's planned and working time over the board's days.
    ColumnLoad weekLoad(int resourceIndex) const;
    // The reasons in words, "resursen finns inte i veckan, på lördag".
    QString whyNotShown(const NotShown &row) const;
    // The same for a board with this time axis.
    static QString describeReasons(const NotShown &row, const DisplaySettings &axis);
    // A column's load in words: its day, then its resource's week.
    QString loadDescription(int column) const;
    // The name of a resource id in the week, or its number when it has none.
    QString resourceName(qint64 id) const;

    // Writes the item's row: key lookup, edit, OnTimeToFields, resource of
    // the item's column, post; the current row is put back. Throws
    // "Could not put dataset in edit mode" when the row cannot be edited,
    // and passes any error of the post on; the row is then left unchanged.
    void writeItem(PlannerItem *item, const QDateTime &dtS, const QDateTime &dtE);
    // Reads the item's row again alone and selects the item; removes it when
    // the row is gone or no longer falls into the board.
    void rereadItem(PlannerItem *item);

signals:
    // The load or the rows not shown changed.
    void censusChanged();

private:
    friend class Planner;

    // DataSetObserver
    void dataSetOpened(DataSet *set) override;
    void dataSetClosed(DataSet *set) override;
    void dataSetPosted(DataSet *set, int row) override;
    void dataSetWritten(DataSet *set) override;

    // What placing a row needs, worked out once per read.
    struct Fields
    {
        int start = -1, end = -1, key = -1, resource = -1;
        QDateTime day0;   // the board's first day, 00:00
        QDateTime open;   // start of the first row on the first day
        QDateTime close;  // end of the last row on the last day
        qint64 openMs = 0;  // time of day of open
        qint64 closeMs = 0; // time of day of close (may be 24:00)
        size_t layout = 0;  // digest of the week, its resources and rows
    };

    DataSet *planningSet();
    DataSet *resourceSet();
    void followSets();
    void runRead();
    Fields resolveFields(DataSet *set) const;
    // Places row as the read does; returns its item or nullptr when the row
    // is not placed. Header copies of the row are made or refreshed.
    PlannerItem *placeRow(DataSet *set, int row, const Fields &f, QVector<PlannerItem *> *copyItems);
    void placeRows(PlannerItem *item);
    // Why placeRow leaves a row with these times and resource index out
    // (NotShownReason flags); 0 when it places it.
    int unplacedReasons(const QDateTime &start, const QDateTime &end, int resourceIndex, const Fields &f) const;
    // Load and rows not shown, from the rows of the week as they stand.
    void takeCensus();
    void clearCensus();
    void removeItemsWithKey(const QString &key);
    // The resource id of a column that has a resource (columnHasResource).
    qint64 resourceIdOfColumn(int column) const;
    // Resource index of a resource id as placement finds it; -1: not on this board.
    int resourceIndexOf(qint64 id) const;

    // A cell selection as day index and resource id, so it can follow a
    // read that changes the board's week or resources.
    struct CellAnchor
    {
        bool valid = false;
        int day = 0;
        qint64 resourceId = 0;
        int from = 0;
        int to = 0;
    };
    CellAnchor cellSelectionAnchor() const;
    // The same day and resource again, or no cells when the resource is gone.
    void placeCellSelection(const CellAnchor &anchor);
    void plannerGone() { m_planner = nullptr; }

    Planner *m_planner = nullptr; // cleared by the planner when it goes
    QDate m_day;
    bool m_active = false;
    int m_days = 5;
    int m_resources = 3;
    DataSource *m_dataSource = nullptr;
    DataSource *m_resourceSource = nullptr;
    QPointer<DataSet> m_followedPlanning;
    QPointer<DataSet> m_followedResources;

    QVector<WorkingHours> m_hours;
    QVector<ColumnLoad> m_loads;
    QVector<NotShown> m_notShown;

    QVector<Resource> m_resourceList;
    QHash<qint64, int> m_resourceIndex; // id -> first index

    int m_readDepth = 0;
    int m_beforeReadDepth = 0; // the read depth whose before-read handler runs
    bool m_readPending = false;
    bool m_readsHeld = false;
    bool m_heldRead = false;
    bool m_abortRead = false;
    // During a full read: the items no row has placed yet.
    QSet<PlannerItem *> *m_stale = nullptr;
};
