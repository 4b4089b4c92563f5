#pragma once

#include "board/BoardGeometry.h"
#include "board/BoardItems.h"
#include "board/BoardLayout.h"
#include "board/BoardPainter.h"
#include "board/ItemMarkup.h"
#include "board/ItemProperties.h"
#include "board/PlannerSettings.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class DaySource;
class PlannerItem;
class QAbstractButton;
class QLabel;
class QMenu;
class QScrollBar;
class QTimer;

// A week board: columns in day groups, 15-minute rows, items that can be
// moved with the mouse and the arrow keys. Generic: what the columns mean and
// where items come from is the business of its item source (a DaySource) and
// of whoever binds the handlers.
class Planner : public QWidget, public BoardLook
{
    Q_OBJECT
public:
    explicit Planner(QWidget *parent = nullptr);
    ~Planner() override;

    // Settings (read at every layout and paint): those of how it looks come
    // from BoardLook, these are the screen's own.
    ItemProperties DefaultItem;    // every new item starts as a copy
    BalloonSettings Balloon;
    bool DragItem = true;          // items may be moved with the mouse
    bool InsertAlways = false;     // Insert also over occupied cells
    TSelButton ItemSelectionButton = sbBoth;
    QMenu *ItemPopup = nullptr;    // shown on a right click on an item (not owned)
    // Narrowest column at zoom 100, in device-independent pixels. Narrower
    // columns would be needed to fit the view: the grid then scrolls
    // sideways under the fixed time column and header corner. 0: the columns
    // always share the view's width.
    int MinColumnWidth = 0;

    enum DragState { dsDragEnter = 0, dsDragLeave = 1, dsDragMove = 2 };

    // Handlers. Rows are grid rows (0 = the first row shown), columns from 0.
    std::function<void(Planner *Sender, PlannerItem *Item, int FromBegin, int FromEnd, int FromPos,
                       int ToBegin, int ToEnd, int ToPos)> OnItemMove;
    // Selected cells: column, first row and row after the last; the precise
    // values are the same bounds in minutes from midnight.
    std::function<void(Planner *Sender, int Position, int FromSel, int FromSelPrecise, int ToSel,
                       int ToSelPrecise)> OnItemInsert;
    std::function<void(Planner *Sender, QObject *Source, int X, int Y, int State, bool &Accept)> OnDragOver;
    std::function<void(Planner *Sender, QObject *Source, int X, int Y, int State, bool &Accept,
                       PlannerItem *APlannerItem)> OnDragOverItem;
    std::function<void(Planner *Sender, PlannerItem *Item, const QString &Anchor)> OnItemAnchorClick;
    // The second write of a move found the row changed by someone else since
    // the first (ConflictError): nothing more was stored. Without a handler
    // the error travels on like any other.
    std::function<void(Planner *Sender, const QString &Reason)> OnItemWriteRefused;
    // Any press anywhere on the board, before the board acts on it.
    std::function<void(Planner *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnPlannerMouseDown;

    // Columns.
    int Positions() const { return m_columns.positions; }
    void setPositions(int count);
    int PositionGroup() const { return m_columns.positionGroup; }
    void setPositionGroup(int count);
    void setCurrentColumns(int first, int count);
    int currentColumnFirst() const { return m_columns.currentFirst; }
    int currentColumnCount() const { return m_columns.currentCount; }
    const BoardColumns &columns() const { return m_columns; }
    // The load of each column, painted in the load row (Header.LoadHeight).
    void setColumnLoads(const QVector<ColumnLoad> &loads);
    // A column's load in words, from the item source; empty without one.
    QString loadText(int column) const;

    // Working-hours entry of a column, created from the Display values when missing.
    PositionProp &positionProps(int column);
    const PositionProp *findPositionProp(int column) const;
    int positionPropCount() const { return int(m_columns.positionProps.size()); }

    // Row of a time of day on this board (seconds ignored).
    int AbsTimeToCell(const QDateTime &time) const;
    int rowCount() const;

    void setCaptionTitle(const QString &title);
    // A short sign at the right of the title bar (empty: none): a button
    // that takes the focus after the jobs and sets off titleSignActivated
    // on a click, Enter or Space.
    void setTitleSign(const QString &text, const QString &description = QString());
    QString titleSign() const;
    QAbstractButton *titleSignButton() const { return m_titleSign; }

    // Items, in the order they were made.
    PlannerItem *addItem(const QString &key = QString());
    void removeItem(PlannerItem *item);
    // removeItem for many: one pass over the board's items.
    void removeItems(const QSet<PlannerItem *> &items);
    void clearItems();
    int itemCount() const { return m_items.count(); }
    PlannerItem *item(int index) const;
    QVector<PlannerItem *> items() const;
    // The first item with the key (a row's own item before its header copies).
    PlannerItem *findItem(const QString &key) const;
    QVector<PlannerItem *> itemsWithKey(const QString &key) const;
    bool hasItem(const PlannerItem *item) const;
    // Call after changing an item's DBKey yourself.
    void reindexItem(PlannerItem *item);
    // Call after changing items' columns, rows or texts yourself: lanes and
    // scroll range follow, the board repaints.
    void itemsChanged();
    // The board's items themselves.
    const BoardItems &boardItems() const { return m_items; }

    PlannerItem *selectedItem() const;
    void selectItem(PlannerItem *item);
    // The item the context menu was last opened for, while it is on the board.
    PlannerItem *popupItem() const;

    // Selected cells (column -1: none).
    int selColumn() const { return m_selColumn; }
    int selFrom() const { return m_selFrom; }
    int selTo() const { return m_selTo; } // inclusive
    void selectCells(int column, int fromRow, int toRow);
    // Whether the selection is an item's (its cells go with the item), also
    // while a read rebuilds the items.
    bool hasItemSelection() const { return !m_selKey.isEmpty(); }

    // A mouse move of an item, or a move's write and handlers, is under way.
    bool isMoving() const { return m_drag.active || m_busy > 0; }

    // Removes the items whose rows are gone (through the item source).
    void SynchDBItems();

    DaySource *itemSource() const { return m_source; }
    // Set by the item source itself.
    void setItemSource(DaySource *source) { m_source = source; }

    // What PlannerItem::Update does: writes the item's row and reads it
    // again alone (through the item source).
    void updateItem(PlannerItem *item);

    // Counts what runs on the board's behalf (reads, moves, handlers):
    // removed items are freed only when nothing does.
    class Busy
    {
    public:
        explicit Busy(Planner *p);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        QPointer<Planner> m_p;
    };

    // Moving. Horizontal moves keep the item's times; mouse and vertical moves
    // take the times of the rows the item lands on, or shift a job the board
    // shows only in part (see landingTimes).
    enum MoveKind { MoveByMouse, MoveVertical, MoveHorizontal };
    // Whether an arrow key may move the item one step (dx, dy). Sideways
    // steps stay within the item's day; header items take no keys.
    bool canMoveByKey(const PlannerItem *item, int dx, int dy) const;
    // Whether the item may be moved at all. A grid item drawn on a day none
    // of whose rows it covers (a job from 22:00 on to the next morning sits
    // in its start day's last row) is not: a move would change it unseen.
    bool canMove(const PlannerItem *item) const;
    // The start and end the item gets when it lands in column toPos at row
    // toBegin. A job wholly inside the rows of its column's day takes the
    // rows it lands on, to the quarter hour. A job the board shows only in
    // part (it starts or ends outside those rows, or on another date) and a
    // header item move by the whole rows and days its shown part moved, so
    // the hidden part and the length stay. Horizontal key moves keep both.
    // True when the item took the rows it lands on.
    bool landingTimes(const PlannerItem *item, int toPos, int toBegin, MoveKind kind, QDateTime *start,
                      QDateTime *end) const;
    // Places the item and, when its column or rows changed, runs the move
    // handling: OnItemMove, then the second write. A failed write throws,
    // after a full read of the board has been queued; a refused one goes to
    // OnItemWriteRefused when it is set.
    void moveItem(PlannerItem *item, int toPos, int toBegin, MoveKind kind);
    // The kind of the move whose handling runs (read it in OnItemMove).
    MoveKind moveKind() const { return m_moveKind; }

    // Where things are.
    BoardGeometry boardGeometry() const;
    BoardGeometry boardGeometry(const QSize &size, int scrollY, int scrollbarWidth, int scrollX = 0,
                                int hscrollbarHeight = 0) const;
    QRect itemRect(const PlannerItem *item, const BoardGeometry &geo) const;

    struct HitInfo
    {
        enum Area { None, Title, Header, HeaderCorner, HeaderItem, Sidebar, Cell, ItemCaption, ItemTrack, ItemBody, ItemLink };
        Area area = None;
        PlannerItem *item = nullptr;
        int column = -1;
        int row = -1;
        int link = -1;    // index into the item's links
        QString anchor;   // link target
    };
    HitInfo hitTest(const QPoint &pos) const;

    int scrollPosition() const;
    void setScrollPosition(int y);
    // Sideways: pixels of the columns scrolled out at the left.
    int horizontalScrollPosition() const;
    void setHorizontalScrollPosition(int x);
    // Scrolls sideways just enough to show the whole column.
    void ensureColumnVisible(int column);
    // Scrolls so the item's column and rows are in view.
    void ensureItemVisible(const PlannerItem *item);

    // Outlines the jobs with these keys for ms milliseconds, fading: what
    // someone else changed. On screen only; a new mark replaces the last.
    void markChanged(const QSet<QString> &keys, int ms = 3000);
    bool isMarkedChanged(const PlannerItem *item) const;
    // How strongly the outline shows now, 1 at the start to 0 at the end.
    double changeMarkStrength() const;

    // The items in keyboard order: by day, then resource, then start; a
    // job shown on several days comes once, at its first.
    QVector<PlannerItem *> itemsInKeyOrder() const;
    // Changes whenever items come, go or move.
    quint64 itemsGeneration() const { return m_itemsGeneration; }

    // What Enter and the context-menu key do to a job, for other ways in
    // (a screen reader's actions): open its first link, open its menu.
    void openItemLink(PlannerItem *item);
    void popupItemMenu(PlannerItem *item);
    // Selects the item and scrolls it into view.
    void selectAndShow(PlannerItem *item);

    // Column width between "fit" (0: the columns share the view) and wide:
    // a percentage of MinColumnWidth, one of zoomLevels().
    static const QVector<int> &zoomLevels();
    static constexpr int DefaultZoom = 100;
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();
    int effectiveMinColumnWidth() const;
    // The width a column needs at zoom 100 for its overlapping items to
    // stand side by side, each showing its caption's kept start and its
    // links whole, and for a header item to show its kept start beside its
    // link; 0 where neither is. Columns are never laid out
    // narrower (in "fit" only while the others keep room), and at a zoom
    // above 100 it grows with the zoom like the minimum width.
    int laneWidth(int column) const;

    // Lining up with boards beside it: the height its own header items need,
    // and whether its grid scrolls sideways; a board reserves at least the
    // band and the scroll bar row it is told to, so rows stand level.
    int naturalHeaderBandHeight() const;
    bool needsHorizontalScrollBar() const;
    void setLineUp(int headerBand, bool horizontalBarRow);

    struct BalloonText
    {
        QString title;
        QString body;
    };
    BalloonText balloonText(const PlannerItem *item) const;

    // Paints the whole board into rect (screen, pixmap, printer page);
    // exposed limits the work, scrollY and scrollX are the grid's scroll
    // positions. Columns are laid out with effectiveMinColumnWidth().
    void paintBoard(QPainter &painter, const QRect &rect, const QRect &exposed, int scrollY, int scrollX = 0) const;
    // What a paint in geo shows, as a value for BoardPainter.
    BoardPaintState paintState(const BoardGeometry &geo) const;
    // How the board lies out now (its look, columns, items and zoom).
    BoardLayout layout() const;

    // What the header shows over each column (names elided to fit), and the
    // full texts its tooltips give.
    const QStringList &headerNames(const BoardGeometry &geo) const;
    QString headerTip(const QPoint &pos) const;
    // The tooltip of an item: its whole caption and body; empty when the
    // board shows no hints and the item shows its texts whole.
    QString itemTip(const PlannerItem *item) const;

    // While updating, the board paints the items it had when the update began,
    // so a read that rebuilds everything never shows a half-built board.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }
    // Removes all items but keeps painting them until the next read has
    // built the new ones, or until the event loop runs, whichever is first:
    // a refresh (close, then open) never shows an empty board.
    void clearItemsUntilRead();
    // Ends that hold now: the read that follows calls it once its items stand.
    void releaseHold();

signals:
    // A drag-and-drop of the item with this key starts (Ctrl or Alt drag).
    void dragStarted(const QString &key);
    // The user asked for another zoom (the board has taken it already).
    void zoomChanged(int percent);
    // The grid scrolled up or down.
    void verticalScrolled(int y);
    // naturalHeaderBandHeight() or needsHorizontalScrollBar() changed.
    void lineUpChanged();
    // The title's sign was clicked or pressed.
    void titleSignActivated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What a removal leaves to do: the selection, the retired items, a paint.
    void afterRemoval(bool wasSelected);
    void followSelectedKey();
    void purgeRetired();
    void updateScrollBar();
    void rememberHorizontalAnchor();
    void restoreHorizontalAnchor();
    void autoScrollStep();
    void dragTo(const QPoint &pos);
    // Where a drag of the item may be let go: the grid, and for a header
    // item the header band too.
    bool dropZoneContains(const PlannerItem *item, const QPoint &pos, const BoardGeometry &geo) const;
    // Where the dragged item is painted now: the column and rows it would
    // land on (empty while no drag runs).
    QRect dragTargetRect(const BoardGeometry &geo) const;
    // Invalidates what painting rect touches, with room for antialiased edges.
    void updateInk(const QRect &rect, const BoardGeometry &geo);
    void paintArea(QPainter &p, const BoardGeometry &geo, const QRect &area) const;
    void queueFullRead();
    bool columnTakesItems(int column) const;
    bool rowsFree(const PlannerItem *item, int column, int begin, int end) const;
    void dragOver(QDropEvent *event, int state);
    void startDragAndDrop(PlannerItem *item);
    void cancelMouseDrag();
    // Selects the first or last job in keyboard order, or the one after or
    // before the selected one (with none selected: the first or last);
    // false when there is none that way.
    enum class KeyTarget { First, Last, Next, Previous };
    bool selectByKey(KeyTarget target);
    // The small label by a dragged item: where it would land.
    void showDragLabel();
    QString dragLabelText(const PlannerItem *item, int toPos, int toBegin) const;

    DaySource *m_source = nullptr;
    BoardColumns m_columns;
    BoardItems m_items{this};
    quint64 m_itemsGeneration = 0;
    int m_busy = 0;

    int m_updateDepth = 0;
    bool m_holding = false; // clearItemsUntilRead's update is open

    PlannerItem *m_selected = nullptr;
    QString m_selKey;          // kept across reads
    int m_selKeyColumn = -1;
    QPointer<PlannerItem> m_popupItem;
    int m_selColumn = -1;
    int m_selFrom = -1;
    int m_selTo = -1;
    bool m_fullReadQueued = false;

    struct MouseDrag
    {
        QPointer<PlannerItem> item;
        QPoint pressPos;
        int pressRow = 0;
        int pressColumn = 0;
        bool active = false;
        int toPos = 0;
        int toBegin = 0;
        // The pointer is where letting go cancels the drag (off the
        // columns, over another board, outside the window).
        bool outside = false;
    } m_drag;
    struct LinkPress
    {
        QPointer<PlannerItem> item;
        int link = -1;
    } m_linkPress;
    QLabel *m_dragLabel = nullptr;
    QAbstractButton *m_titleSign = nullptr;
    QSet<QString> m_changedKeys;
    qint64 m_changedUntil = 0; // monotonic ms
    int m_changedMs = 0;
    QTimer *m_changedTimer = nullptr;
    void paintChangeMarks(QPainter &p, const BoardGeometry &geo, const QRect &area) const;
    void updateChangeMarks();
    void placeTitleSign();
    MoveKind m_moveKind = MoveByMouse;
    bool m_cellDrag = false;
    int m_cellAnchor = -1;

    QScrollBar *m_vbar = nullptr;
    QScrollBar *m_hbar = nullptr;
    int m_zoom = DefaultZoom;
    int m_reservedBand = 0;
    bool m_reserveHBarRow = false;
    int m_lastNaturalBand = -1;
    int m_lastNeedsHBar = -1;
    // Sideways position as the day group first in view and the pixels into
    // it, so a change of columns (another week's resources) keeps the day.
    int m_hAnchorGroup = 0;
    int m_hAnchorOffset = 0;
    bool m_settingH = false;
    QTimer *m_autoScroll = nullptr;
    QPoint m_lastDragPos;
    mutable HeaderNames m_headerNames;

    // Paints from paintState(); its caches are its own.
    mutable BoardPainter m_painter;
};
