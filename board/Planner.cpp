/*
 * Runs a scheduling board: items lie in columns and rows, and are painted, selected, zoomed and
 * moved by mouse or keyboard, with moves written back through an attached source. Changes to the
 * items end in itemsChanged, or in endUpdate when bracketed, which settle the scroll bars and
 * repaint. Geometry is built afresh from the scroll bars' state at each call, so painting, hit
 * testing and dragging agree. Handlers may remove items while they run; these stay in memory until
 * no Busy guard and no update bracket is open. The selection is held as a pointer and as a key, to
 * survive a read.
 */
#include "board/Planner.h"

#include "board/BoardPainter.h"
#include "board/DaySource.h"
#include "board/PlannerAccessible.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Guard.h"
#include "core/Language.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <queue>

namespace {
// Pixels the mouse must exceed on one axis before a press becomes a drag: after a move of 4 it is
// still a click, at 5 the drag starts.
constexpr int kDragThreshold = 4;
// Used whole at the left and right edges and halved at the top and bottom, so a drag scrolls rows
// within 12 pixels of an edge.
constexpr int kEdgeZone = 24;        // pixels near a view edge where a drag scrolls
// At 30 ms a step, a drag held at an edge scrolls about 33 times a second.
constexpr int kAutoScrollMs = 30;
// The format under which startDragAndDrop hands out an item's DBKey, as UTF-8 bytes.
const char kItemMime[] = "application/x-zboard-item";
}

// Held around calls into handlers and the source. While one is open purgeRetired frees nothing, so
// an item pointer further up the stack still points to a live object even if the item was removed
// meanwhile; hasItem tells whether it is still on the board.
Planner::Busy::Busy(Planner *p)
    : m_p(p)
{
    // A count rather than a flag, because a handler can cause another handler to run.
    ++p->m_busy;
}

Planner::Busy::~Busy()
{
    // The outermost guard brings the count to 0 and frees what was retired meanwhile. If an update
    // bracket is still open, purgeRetired leaves that to endUpdate.
    if (m_p && --m_p->m_busy == 0)
        m_p->purgeRetired();
}

// Both bars start hidden and without a range; updateScrollBar decides later whether they are
// needed. The label, the title sign and the timer of the change marks are made at first use.
Planner::Planner(QWidget *parent)
    : QWidget(parent)
{
    PlannerAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    // Needed for drag move events to reach OnDragOver and OnDragOverItem, although dropEvent
    // itself takes nothing.
    setAcceptDrops(true);
    // Tells Qt that the board paints all of its area, so the background is not cleared first. That
    // is why paintArea also fills the strips beside the scroll bars, which would otherwise show
    // leftovers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->hide();
    // The bar's value is itself the scroll position: boardGeometry reads it at the next paint, so
    // asking for a repaint is enough.
    connect(m_vbar, &QScrollBar::valueChanged, this, Guard::slot([this](int y) {
        update();
        emit verticalScrolled(y);
    }));
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->hide();
    connect(m_hbar, &QScrollBar::valueChanged, this, Guard::slot([this] {
        // m_settingH marks changes the board makes to the bar itself. Without this test a new
        // range in updateScrollBar could clamp the value and overwrite the anchor that
        // restoreHorizontalAnchor is about to use.
        if (!m_settingH)
            rememberHorizontalAnchor();
        update();
    }));
    // Started by mouseMoveEvent while a drag is near an edge. It is stopped there, in
    // cancelMouseDrag, or by autoScrollStep when nothing moves any more.
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(kAutoScrollMs);
    connect(m_autoScroll, &QTimer::timeout, this, Guard::slot([this] { autoScrollStep(); }));
}

Planner::~Planner()
{
    // The source is not deleted here, just told that the board is going.
    if (m_source)
        m_source->plannerGone();
}

// A negative count is taken as 0. An unchanged count returns early and so keeps the cached header
// names and lanes.
void Planner::setPositions(int count)
{
    count = std::max(0, count);
    if (count == m_columns.positions)
        return;
    m_columns.positions = count;
    // The cached names depend on the columns and their widths, so they are dropped here as they
    // are on zoom and resize.
    m_headerNames.invalidate();
    itemsChanged();
}

// Sets how many neighbouring columns form one header group. At least 1, because column indexes are
// divided by it: with groups of 5, column 12 is in group 2.
void Planner::setPositionGroup(int count)
{
    count = std::max(1, count);
    if (count == m_columns.positionGroup)
        return;
    m_columns.positionGroup = count;
    updateScrollBar();
    update();
}

void Planner::setCurrentColumns(int first, int count)
{
    // No current columns has one stored form, first -1 with count 0, so that different ways of
    // asking for none compare equal below and cause no repaint.
    if (count <= 0) {
        first = -1;
        count = 0;
    }
    if (first == m_columns.currentFirst && count == m_columns.currentCount)
        return;
    m_columns.currentFirst = first;
    m_columns.currentCount = count;
    update();
}

void Planner::setColumnLoads(const QVector<ColumnLoad> &loads)
{
    // Loads may be set again unchanged at each read; comparing them first saves the repaint.
    if (loads == m_columns.loads)
        return;
    m_columns.loads = loads;
    // Loads are drawn in the header, so the grid is left alone, and with no height given to them
    // there is nothing to repaint.
    if (Header.LoadHeight > 0)
        update(boardGeometry().headerRect());
}

QString Planner::loadText(int column) const
{
    return m_source ? m_source->loadDescription(column) : QString();
}

// Gives the column's own settings to write to, created from the board's Display values at the
// first request. Later changes to Display no longer reach a column that has its own. To look
// without creating, use findPositionProp.
PositionProp &Planner::positionProps(int column)
{
    auto it = m_columns.positionProps.find(column);
    if (it == m_columns.positionProps.end()) {
        PositionProp pp;
        pp.ActiveStart = Display.ActiveStart;
        pp.ActiveEnd = Display.ActiveEnd;
        pp.ColorActive = Display.ColorActive;
        pp.ColorNonActive = Display.ColorNonActive;
        pp.Use = true;
        it = m_columns.positionProps.emplace(column, pp).first;
    }
    // Asked for before the caller has written anything, which works because update() paints later,
    // from the event loop, when the new values are in place.
    update();
    return it->second;
}

const PositionProp *Planner::findPositionProp(int column) const
{
    return m_columns.findPositionProp(column);
}

int Planner::AbsTimeToCell(const QDateTime &time) const
{
    // Just the time of day is passed on: the date has no say in the row.
    return BoardGeometry::absTimeToCell(time.time(), Display.DisplayUnit, Display.DisplayStart);
}

int Planner::rowCount() const
{
    // DisplayEnd is the last row shown, not the one after it: a start of 14 and an end of 39 make
    // 26 rows. An end that lies before the start gives 0 rather than a negative count.
    return std::max(0, Display.DisplayEnd - Display.DisplayStart + 1);
}

void Planner::setCaptionTitle(const QString &title)
{
    Caption.Title = title;
    update();
}

namespace {
// Pressed by Enter and Return as well, as a link would be.
class TitleSignButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            // An accepted key ends here. Passed on to the parent board, Return would open the link
            // of the selected item.
            event->accept();
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};
} // namespace

// Shows text as a link-like button in the title bar, or takes it away when text is empty. The
// description goes to the tool tip and to screen readers.
void Planner::setTitleSign(const QString &text, const QString &description)
{
    if (text.isEmpty()) {
        if (m_titleSign) {
            // Gone from the chain of focus with its text, not left behind empty.
            const bool hadFocus = m_titleSign->hasFocus();
            // The focus was asked for before this line because hiding a widget takes its focus
            // away. The board then takes it over, so the keyboard does not end up elsewhere.
            m_titleSign->hide();
            m_titleSign->setText(QString());
            if (hadFocus)
                setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!m_titleSign) {
        m_titleSign = new TitleSignButton(this);
        m_titleSign->setObjectName(QStringLiteral("titleSign"));
        m_titleSign->setFocusPolicy(Qt::StrongFocus);
        m_titleSign->setCursor(Qt::PointingHandCursor);
        connect(m_titleSign, &QAbstractButton::clicked, this, [this] { emit titleSignActivated(); });
    }
    // Each read reports its count: only a change touches the widget.
    if (m_titleSign->text() == text && m_titleSign->accessibleDescription() == description && !m_titleSign->isHidden())
        return;
    m_titleSign->setText(text);
    m_titleSign->setAccessibleDescription(description);
    m_titleSign->setToolTip(description);
    // Sets the size for the new text and also makes the button visible, so it has to follow
    // setText.
    placeTitleSign();
}

QString Planner::titleSign() const
{
    // isHidden tells whether the button itself was hidden, so a sign on a board that is not on
    // screen yet still counts; isVisible would say no.
    return m_titleSign && !m_titleSign->isHidden() ? m_titleSign->text() : QString();
}

// Takes colours and font from LinkColor and Caption each time, so changes to those show once this
// runs again: at a new sign text or a resize.
void Planner::placeTitleSign()
{
    if (!m_titleSign)
        return;
    const QRect title = boardGeometry().titleRect();
    const QColor text = toQColor(LinkColor);
    const QColor focus = toQColor(Caption.FontColor);
    // A link on the title's own background.
    const QString style = QStringLiteral("QPushButton { border: 1px solid transparent; background: transparent;"
                                         " color: %1; text-decoration: underline; padding: 0px 4px; }"
                                         " QPushButton:focus { border: 1px dotted %2; }")
                              .arg(text.name(), focus.name());
    // Setting a style sheet makes Qt style the widget anew, so this is left out when nothing
    // changed; resizing comes through here at each step.
    if (m_titleSign->styleSheet() != style)
        m_titleSign->setStyleSheet(style);
    if (!(m_titleSign->font() == Caption.Font))
        m_titleSign->setFont(Caption.Font);
    // The 12 covers 4 pixels of padding and 1 of border on each side, with 2 to spare. At most
    // half the title is taken: in a title 300 wide the sign ends at 150, however long its text.
    const int width = std::min(QFontMetrics(Caption.Font).horizontalAdvance(m_titleSign->text()) + 12,
                               std::max(0, title.width() / 2));
    const int height = std::max(0, title.height() - 2);
    // One pixel of the title stays free above and below. With the title's right() at 299 and a
    // width of 100, the button covers 197 to 296.
    m_titleSign->setGeometry(title.right() - width - 2, title.top() + 1, width, height);
    // A board without a title bar has a height of 0 here and so shows no sign, though its text is
    // kept.
    m_titleSign->setVisible(title.height() > 0 && !m_titleSign->text().isEmpty());
}

// ---------------------------------------------------------------- items

PlannerItem *Planner::addItem(const QString &key)
{
    // Each call counts as a change to the board. A read that adds many items should do so between
    // beginUpdate and endUpdate, so that the scroll bars are settled once.
    PlannerItem *item = m_items.add(DefaultItem, key);
    itemsChanged();
    return item;
}

void Planner::reindexItem(PlannerItem *item)
{
    m_items.reindex(item);
}

void Planner::removeItem(PlannerItem *item)
{
    // Asked before the removal. afterRemoval then drops the pointer but keeps the key, so another
    // item with the same key can take over the selection.
    const bool wasSelected = item && m_selected == item;
    if (m_items.remove(item))
        afterRemoval(wasSelected);
}

// Takes any number of items out as one change, with a single settling of lanes and scroll bars.
void Planner::removeItems(const QSet<PlannerItem *> &items)
{
    const bool wasSelected = m_selected && items.contains(m_selected);
    if (m_items.removeAll(items) > 0)
        afterRemoval(wasSelected);
}

void Planner::afterRemoval(bool wasSelected)
{
    // This has to come before the purge, which may free the very item m_selected points to.
    if (wasSelected)
        m_selected = nullptr;
    purgeRetired();
    // Outside a bracket the remaining items are searched for the key at once. Inside one that
    // would be too early, as the item's successor may not have been added yet; endUpdate does it
    // then.
    if (wasSelected && m_updateDepth == 0)
        followSelectedKey();
    itemsChanged();
}

void Planner::clearItems()
{
    if (!m_items.clear())
        return;
    // m_selKey stays as it is, so the next endUpdate can select the item with that key again when
    // a read has brought it back.
    m_selected = nullptr;
    purgeRetired();
    itemsChanged();
}

PlannerItem *Planner::item(int index) const
{
    return m_items.at(index);
}

QVector<PlannerItem *> Planner::items() const
{
    return m_items.all();
}

PlannerItem *Planner::findItem(const QString &key) const
{
    return m_items.find(key);
}

QVector<PlannerItem *> Planner::itemsWithKey(const QString &key) const
{
    return m_items.withKey(key);
}

// The test to repeat after anything that may have run a handler: Busy keeps a removed item in
// memory, but not on the board.
bool Planner::hasItem(const PlannerItem *item) const
{
    return m_items.contains(item);
}

// Called when a guard closes, a bracket ends or items are removed. Whichever of these comes last
// does the freeing.
void Planner::purgeRetired()
{
    // Handlers up the stack may still hold removed items; free them only
    // when nothing of this board runs.
    if (m_busy == 0 && m_updateDepth == 0)
        m_items.purgeRetired();
}

// The common end of each change to the items. Lanes are dropped, to be worked out again when next
// needed. The scroll bars wait for endUpdate while a bracket is open, so adding hundreds of items
// does not settle them hundreds of times.
void Planner::itemsChanged()
{
    ++m_itemsGeneration;
    m_items.invalidateLanes();
    if (m_updateDepth == 0)
        updateScrollBar();
    update();
}

void Planner::beginUpdate()
{
    // Brackets nest, and the outermost one freezes the items. Each call needs its endUpdate:
    // without it retired items pile up and the scroll bars are not settled.
    if (m_updateDepth++ == 0)
        m_items.freeze();
}

void Planner::endUpdate()
{
    // A call without a matching beginUpdate is ignored, and an inner one just lowers the depth.
    if (m_updateDepth <= 0 || --m_updateDepth > 0)
        return;
    m_items.thaw();
    // Now that the read is complete, the new items can be searched for the remembered key.
    followSelectedKey();
    updateScrollBar();
    update();
    // While the depth was above 0 the purge refused to free anything; it can do so now.
    purgeRetired();
}

// Empties the board ahead of a read that follows in the same turn of the event loop. The bracket
// opened here is closed by a queued call, so items added before then share one settling, and the
// selection is looked up among them instead of being lost to the empty board.
void Planner::clearItemsUntilRead()
{
    // A second call in the same turn clears again but opens no second bracket, since a single
    // release is queued.
    if (!m_holding) {
        m_holding = true;
        beginUpdate();
        QMetaObject::invokeMethod(this, Guard::slot([this] { releaseHold(); }), Qt::QueuedConnection);
    }
    clearItems();
}

void Planner::releaseHold()
{
    // Keeps the bracket count right when the hold was already released by the time the queued call
    // runs: one beginUpdate must not get two endUpdates.
    if (!m_holding)
        return;
    m_holding = false;
    endUpdate();
}

// The selection follows the key across reads. When no item has the key any
// more, the selection goes, and so do the cells it marked: they would show a
// selection where nothing is.
void Planner::followSelectedKey()
{
    // A selection that still has its item needs no search. An empty key means that nothing was
    // selected.
    if (m_selected || m_selKey.isEmpty())
        return;
    PlannerItem *found = nullptr;
    // Several items may share a key, one in each of several columns. The one in the remembered
    // column wins, otherwise the first. With the key in columns 3 and 7 and m_selKeyColumn 7,
    // found is first the item in 3, then the one in 7, and the loop ends.
    for (PlannerItem *candidate : m_items.withKey(m_selKey)) {
        if (!found || candidate->ItemPos == m_selKeyColumn)
            found = candidate;
        if (candidate->ItemPos == m_selKeyColumn)
            break;
    }
    if (found) {
        // m_selKeyColumn is left alone even when an item in another column was taken, so a later
        // read can go back to the remembered one.
        m_selected = found;
        if (!found->InHeader) {
            m_selColumn = found->ItemPos;
            m_selFrom = found->ItemBegin;
            // ItemEnd is the row after the last, m_selTo the last row itself: an item from 4 to 7
            // marks rows 4, 5 and 6.
            m_selTo = found->ItemEnd - 1;
        }
    } else {
        m_selKey.clear();
        m_selKeyColumn = -1;
        m_selColumn = -1;
    }
    update();
}

PlannerItem *Planner::selectedItem() const
{
    return m_selected;
}

// Makes item the selection, or clears it on null. It does not scroll; selectAndShow does both.
void Planner::selectItem(PlannerItem *item)
{
    // An item that has left the board is refused, and the selection stays as it was.
    if (item && !hasItem(item))
        return;
    PlannerItem *before = m_selected;
    m_selected = item;
    if (item) {
        // Kept beside the pointer so that followSelectedKey can find the item's successor after a
        // read has replaced the items.
        m_selKey = item->DBKey;
        m_selKeyColumn = item->ItemPos;
        if (item->InHeader) {
            // A header item covers no grid cells, so none are marked with it.
            m_selColumn = -1;
        } else {
            m_selColumn = item->ItemPos;
            m_selFrom = item->ItemBegin;
            m_selTo = item->ItemEnd - 1;
        }
    } else {
        // The marked cells stay. mousePressEvent compares m_selColumn right after this call to
        // extend a range by Shift and click, and the arrow keys go on from those cells.
        m_selKey.clear();
        m_selKeyColumn = -1;
    }
    update();
    // Selecting the same item again is not announced, though its key and cells were brought up to
    // date above, which matters when it has moved.
    if (before != item)
        PlannerAccessibility::selectionChanged(this, before, item);
}

// The menu's actions run after popup() has returned, with no guard held for the item. It may have
// left the board by then, and the caller gets null.
PlannerItem *Planner::popupItem() const
{
    PlannerItem *item = m_popupItem.data();
    return hasItem(item) ? item : nullptr;
}

// Marks rows of one column. The two rows may come in either order and reach beyond the grid: with
// 20 rows, 7 and -3 mark rows 0 to 7. A column outside the board clears the marks.
void Planner::selectCells(int column, int fromRow, int toRow)
{
    if (column < 0 || column >= m_columns.positions) {
        m_selColumn = -1;
    } else {
        const int rows = rowCount();
        m_selColumn = column;
        m_selFrom = std::clamp(std::min(fromRow, toRow), 0, rows - 1);
        m_selTo = std::clamp(std::max(fromRow, toRow), 0, rows - 1);
    }
    update();
}

void Planner::SynchDBItems()
{
    if (m_source)
        m_source->SynchDBItems();
}

// ---------------------------------------------------------------- lanes and geometry

BoardLayout Planner::layout() const
{
    // Built anew for each call from the present columns, items, zoom and reserved band, so there
    // is no stored layout to keep in step with them.
    return BoardLayout(*this, m_columns, m_items, effectiveMinColumnWidth(), m_zoom, m_reservedBand);
}

int Planner::naturalHeaderBandHeight() const
{
    return layout().naturalHeaderBandHeight();
}

// Tells the board's own need. The geometry is asked without the row that setLineUp may have
// reserved, so a reserve made for a neighbour is not taken for a need here.
bool Planner::needsHorizontalScrollBar() const
{
    return boardGeometry(size(), 0, m_vbar->isHidden() ? 0 : m_vbar->sizeHint().width()).scrollsHorizontally();
}

// Keeps this board level with one beside it: headerBand is a height to reserve for the header
// band, and horizontalBarRow keeps room for a sideways scroll bar even where none is shown.
void Planner::setLineUp(int headerBand, bool horizontalBarRow)
{
    headerBand = std::max(0, headerBand);
    // More than a saving: updateScrollBar can emit lineUpChanged, whose receiver may call back
    // here, and equal values end that round.
    if (headerBand == m_reservedBand && horizontalBarRow == m_reserveHBarRow)
        return;
    m_reservedBand = headerBand;
    m_reserveHBarRow = horizontalBarRow;
    updateScrollBar();
    update();
}

// Takes size, scroll position and bar sizes from the caller, so that updateScrollBar can try out
// bars that are not shown and paintBoard can paint at a size other than the widget's.
BoardGeometry Planner::boardGeometry(const QSize &size, int scrollY, int scrollbarWidth, int scrollX,
                                     int hscrollbarHeight) const
{
    return layout().geometry(size, scrollY, scrollbarWidth, scrollX, hscrollbarHeight);
}

// The geometry as it stands on the screen now. The bars are asked by isHidden, since on a board
// not shown yet they would not count as visible although they are in use.
BoardGeometry Planner::boardGeometry() const
{
    // A reserved row takes its height even while the bar itself is hidden.
    const bool h = !m_hbar->isHidden() || m_reserveHBarRow;
    return boardGeometry(size(), m_vbar->isHidden() ? 0 : m_vbar->value(),
                         m_vbar->isHidden() ? 0 : m_vbar->sizeHint().width(), m_hbar->isHidden() ? 0 : m_hbar->value(),
                         h ? m_hbar->sizeHint().height() : 0);
}

QRect Planner::itemRect(const PlannerItem *item, const BoardGeometry &geo) const
{
    return layout().itemRect(*item, geo);
}

// To be called after anything that changes the sizes: items, columns, zoom, reserve or the widget
// itself. It decides which bars are needed, sets their range and place, puts the sideways position
// back and finally reports a changed need to the outside.
void Planner::updateScrollBar()
{
    // Each bar takes room the other may then need: settle both.
    const int vw = m_vbar->sizeHint().width();
    const int hh = m_hbar->sizeHint().height();
    bool needV = false;
    bool needH = m_reserveHBarRow;
    // Each pass tries the bars the last one asked for. Say the rows just fit and the columns do
    // not: the first pass finds the sideways bar, the second finds that its row now makes the
    // vertical one necessary, the third confirms both. The limit of three ends it if the answers
    // should keep changing.
    for (int pass = 0; pass < 3; ++pass) {
        const BoardGeometry g = boardGeometry(size(), 0, needV ? vw : 0, 0, needH ? hh : 0);
        const bool v = g.maxScroll() > 0;
        const bool h = m_reserveHBarRow || g.scrollsHorizontally();
        if (v == needV && h == needH)
            break;
        needV = v;
        needH = h;
    }
    const BoardGeometry full = boardGeometry(size(), 0, needV ? vw : 0, 0, needH ? hh : 0);
    if (!needV) {
        m_vbar->hide();
        // An empty range also sets the value back to 0, so a grid that later outgrows the view
        // again starts at the top.
        m_vbar->setRange(0, 0);
    } else {
        m_vbar->setGeometry(width() - vw, full.gridTop(), vw, full.visibleGridHeight());
        // Clamps the present value as well: a position beyond the new end is pulled back to it.
        m_vbar->setRange(0, full.maxScroll());
        m_vbar->setPageStep(full.visibleGridHeight());
        // One step is one row, DisplayScale pixels high.
        m_vbar->setSingleStep(Display.DisplayScale);
        m_vbar->show();
    }

    // From here on the board changes the bar, not the user, so the remembered anchor must be left
    // as it is.
    m_settingH = true;
    // needH is not enough here, being true for a merely reserved row as well. The bar is shown
    // when the columns themselves do not fit.
    if (full.scrollsHorizontally()) {
        m_hbar->setGeometry(full.columnsLeft(), height() - hh, full.viewWidth(), hh);
        m_hbar->setRange(0, full.maxScrollX());
        m_hbar->setPageStep(full.viewWidth());
        m_hbar->setSingleStep(std::max(1, effectiveMinColumnWidth()));
        m_hbar->show();
    } else {
        m_hbar->hide();
        m_hbar->setRange(0, 0);
    }
    m_settingH = false;
    // The new range may have clamped the value, and new column widths give it another meaning, so
    // it is worked out again from the anchor.
    restoreHorizontalAnchor();

    const int band = naturalHeaderBandHeight();
    const int ownH = full.scrollsHorizontally() ? 1 : 0;
    // The values are stored before the signal goes out, because a receiver that calls setLineUp
    // brings control back into this method.
    if (band != m_lastNaturalBand || ownH != m_lastNeedsHBar) {
        m_lastNaturalBand = band;
        m_lastNeedsHBar = ownH;
        emit lineUpChanged();
    }
}

// Remembers the sideways position as the first visible group and the pixels scrolled into it, not
// as a plain scroll value. A zoom or a resize changes the widths, and the group can still be found
// by restoreHorizontalAnchor.
void Planner::rememberHorizontalAnchor()
{
    const BoardGeometry geo = boardGeometry();
    if (!geo.scrollsHorizontally()) {
        m_hAnchorGroup = 0;
        m_hAnchorOffset = 0;
        return;
    }
    m_hAnchorGroup = geo.firstVisibleGroup();
    // groupLeft moves with the scrolling. With the columns starting at 60 and the group's left
    // edge scrolled to 20, the offset is 40.
    m_hAnchorOffset = std::max(0, geo.columnsLeft() - geo.groupLeft(m_hAnchorGroup));
}

// Turns the anchor back into a scroll value for the present column widths. The anchor itself is
// left unchanged, so a passing narrow range does not lose the user's place.
void Planner::restoreHorizontalAnchor()
{
    if (m_hbar->isHidden())
        return;
    BoardGeometry geo = boardGeometry();
    const BoardGeometry::Params p = geo.params();
    BoardGeometry::Params p0 = p;
    // Unscrolled, the groups stand at their natural places, and the distance from columnsLeft to a
    // group is the scroll value that brings it to the left edge.
    p0.scrollX = 0;
    const BoardGeometry g0(p0);
    // When there are fewer groups than before, the last one stands in for the remembered one.
    const int group = std::clamp(m_hAnchorGroup, 0, std::max(0, g0.groupCount() - 1));
    const int groupWidth = g0.groupRight(group) - g0.groupLeft(group);
    // A group at 460 with the columns starting at 60 and an offset of 40 gives 440. Should the
    // group now be just 30 wide, the offset is cut to 29, giving 429, so that it is still the
    // first one visible.
    const int x = g0.groupLeft(group) - g0.columnsLeft() + std::min(m_hAnchorOffset, std::max(0, groupWidth - 1));
    m_settingH = true;
    m_hbar->setValue(std::clamp(x, 0, m_hbar->maximum()));
    m_settingH = false;
}

int Planner::scrollPosition() const
{
    return m_vbar->isHidden() ? 0 : m_vbar->value();
}

void Planner::setScrollPosition(int y)
{
    // The range has to be current before the value is set. Against an old, shorter range the bar
    // would clamp y to the wrong end.
    updateScrollBar();
    m_vbar->setValue(y);
}

int Planner::horizontalScrollPosition() const
{
    return m_hbar->isHidden() ? 0 : m_hbar->value();
}

void Planner::setHorizontalScrollPosition(int x)
{
    updateScrollBar();
    if (!m_hbar->isHidden())
        m_hbar->setValue(x);
}

// Scrolls no further than needed: a column that ends 30 pixels beyond the right edge moves the
// board by 30. The valueChanged signal of the bar then also renews the anchor, as if the user had
// scrolled.
void Planner::ensureColumnVisible(int column)
{
    const BoardGeometry geo = boardGeometry();
    if (!geo.scrollsHorizontally() || column < 0 || column >= geo.columnCount())
        return;
    if (geo.columnLeft(column) < geo.columnsLeft())
        m_hbar->setValue(m_hbar->value() - (geo.columnsLeft() - geo.columnLeft(column)));
    else if (geo.columnRight(column) > geo.columnsRight())
        m_hbar->setValue(m_hbar->value() + (geo.columnRight(column) - geo.columnsRight()));
}

void Planner::ensureItemVisible(const PlannerItem *item)
{
    if (!item)
        return;
    ensureColumnVisible(item->ItemPos);
    // The header band does not scroll with the rows, so showing the column is enough.
    if (item->InHeader)
        return;
    const BoardGeometry geo = boardGeometry();
    const int scale = geo.params().displayScale;
    const int top = item->ItemBegin * scale;
    const int bottom = item->ItemEnd * scale;
    const int scroll = scrollPosition();
    // An item that is wholly in view causes no vertical scrolling.
    if (top >= scroll && bottom <= scroll + geo.visibleGridHeight())
        return;
    // One row is left free above the item. With rows of 20 pixels, an item beginning at row 10 is
    // scrolled to 180 instead of 200. For row 0 the lower limit applies.
    setScrollPosition(std::max(0, top - scale));
}

// The order in which Tab, Home and End visit the items: by column from left to right, and by start
// time within a column. Header copies are left out because the row's own item stands for them, and
// so are items outside the present columns.
QVector<PlannerItem *> Planner::itemsInKeyOrder() const
{
    QVector<PlannerItem *> list;
    list.reserve(m_items.count());
    for (PlannerItem *item : m_items.live()) {
        if (!item->isHeaderCopy() && item->ItemPos >= 0 && item->ItemPos < m_columns.positions)
            list.append(item);
    }
    const int group = std::max(1, m_columns.positionGroup);
    // Stable: items alike in all of these stay in the order they were made.
    std::stable_sort(list.begin(), list.end(), [group](const PlannerItem *a, const PlannerItem *b) {
        const int da = a->ItemPos / group, db = b->ItemPos / group;
        if (da != db)
            return da < db;
        if (a->ItemPos != b->ItemPos)
            return a->ItemPos < b->ItemPos;
        return a->ItemRealStartTime < b->ItemRealStartTime;
    });
    return list;
}

const QVector<int> &Planner::zoomLevels()
{
    // Must stay in ascending order: zoomIn takes the first level above the present zoom, zoomOut
    // the first below from the other end, and setZoom uses the last as its upper limit. Level 0
    // sets the least column width to 0.
    static const QVector<int> levels{0, 50, 75, 100, 125, 150, 200, 300};
    return levels;
}

// Takes percentages between the levels too: from 110, zoomIn goes on to 125 and zoomOut to 100. It
// emits no signal; zoomIn, zoomOut and the key for the default zoom do that themselves after
// calling it.
void Planner::setZoom(int percent)
{
    percent = std::clamp(percent, 0, zoomLevels().last());
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    m_headerNames.invalidate();
    updateScrollBar();
    update();
}

// At the highest level the loop finds nothing, and neither the zoom nor the signal is touched.
void Planner::zoomIn()
{
    for (int level : zoomLevels()) {
        if (level > m_zoom) {
            setZoom(level);
            emit zoomChanged(m_zoom);
            return;
        }
    }
}

void Planner::zoomOut()
{
    const QVector<int> &levels = zoomLevels();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (*it < m_zoom) {
            setZoom(*it);
            emit zoomChanged(m_zoom);
            return;
        }
    }
}

int Planner::effectiveMinColumnWidth() const
{
    // Computed in 64 bits so that a large width times the percentage cannot overflow. A width of
    // 90 at 150 percent gives 135.
    return std::max(0, int(qint64(MinColumnWidth) * m_zoom / 100));
}

int Planner::laneWidth(int column) const
{
    return layout().laneWidth(column);
}

// Tells what lies under pos, working from the title and header through the time column to the
// grid, and returns at the first match. Where nothing matches, area keeps its default, so callers
// have to test area or item before using the rest.
Planner::HitInfo Planner::hitTest(const QPoint &pos) const
{
    HitInfo h;
    const BoardGeometry geo = boardGeometry();
    if (!rect().contains(pos))
        return h;
    if (geo.titleRect().contains(pos)) {
        h.area = HitInfo::Title;
        return h;
    }
    if (geo.headerRect().contains(pos)) {
        if (geo.headerCornerRect().contains(pos)) {
            h.area = HitInfo::HeaderCorner;
            return h;
        }
        h.area = HitInfo::Header;
        h.column = geo.columnAt(pos.x());
        if (geo.headerBandRect().contains(pos)) {
            // Searched from the back, since later items are painted over earlier ones.
            const auto &list = m_items.shown();
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                PlannerItem *item = *it;
                // Grid items get an empty rectangle, which contains no point, and so are passed
                // over.
                const QRect frame = item->InHeader ? itemRect(item, geo) : QRect();
                if (frame.contains(pos)) {
                    h.area = HitInfo::HeaderItem;
                    h.item = item;
                    h.column = item->ItemPos;
                    const BoardPainter::HeaderBoxes hb = BoardPainter::headerItemBoxes(*item, frame);
                    if (hb.link.contains(pos)) {
                        // The header box has one link area, numbered 0, and its target comes with
                        // the box instead of from the body's links.
                        h.area = HitInfo::ItemLink;
                        h.link = 0;
                        h.anchor = hb.anchor;
                    }
                    break;
                }
            }
        }
        return h;
    }
    if (geo.sidebarRect().contains(pos)) {
        h.area = HitInfo::Sidebar;
        h.row = geo.rowAt(pos.y());
        return h;
    }
    if (!geo.gridViewRect().contains(pos))
        return h;
    h.column = geo.columnAt(pos.x());
    h.row = geo.rowAt(pos.y());

    // Topmost first: the selected item is painted over the others.
    PlannerItem *found = nullptr;
    QRect frame;
    if (m_selected && !m_selected->InHeader && itemRect(m_selected, geo).contains(pos)) {
        found = m_selected;
        frame = itemRect(m_selected, geo);
    } else {
        const auto &list = m_items.shown();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            PlannerItem *item = *it;
            if (item->InHeader)
                continue;
            const QRect r = itemRect(item, geo);
            if (r.contains(pos)) {
                found = item;
                frame = r;
                break;
            }
        }
    }
    if (found) {
        h.item = found;
        h.column = found->ItemPos;
        // The boxes come from BoardPainter, so the parts that answer to the mouse lie where its
        // drawing puts them.
        const BoardPainter::ItemBoxes bx = BoardPainter::itemBoxes(TrackWidth, *found, frame);
        if (bx.track.contains(pos)) {
            h.area = HitInfo::ItemTrack;
        } else if (bx.caption.contains(pos)) {
            h.area = HitInfo::ItemCaption;
        } else {
            h.area = HitInfo::ItemBody;
            if (bx.text.contains(pos)) {
                const ItemMarkup &body = found->bodyMarkup();
                // linkAt answers from the last layout, so the text is first laid out for the font
                // and width of this very box.
                body.layout(found->Font, bx.text.width());
                const int link = body.linkAt(pos - bx.text.topLeft(), bx.text.height());
                if (link >= 0) {
                    h.area = HitInfo::ItemLink;
                    h.link = link;
                    h.anchor = body.links().at(link);
                }
            }
        }
        return h;
    }
    // Below the last row or beside the columns the area keeps its default, even though column or
    // row may have been filled in.
    if (h.column >= 0 && h.row >= 0 && h.row < geo.rowCount())
        h.area = HitInfo::Cell;
    return h;
}

Planner::BalloonText Planner::balloonText(const PlannerItem *item) const
{
    BalloonText t;
    if (!item)
        return t;
    t.title = ItemMarkup::plainText(item->CaptionText);
    // A caption can be blank once its markup is gone, for example when it holds a line break and
    // nothing else. The balloon then has the item's time span as its title.
    if (t.title.trimmed().isEmpty())
        t.title = item->timeSpanText();
    t.body = ItemMarkup::plainText(item->Text);
    return t;
}

// ---------------------------------------------------------------- painting

BoardPaintState Planner::paintState(const BoardGeometry &geo) const
{
    const BoardLayout lay = layout();
    BoardPaintState s = lay.paintState(geo, m_headerNames.names(lay, Header, geo));
    // Read once for the whole state, so that the time and the row marked as present belong
    // together even when the minute changes during painting.
    s.now = Clock::now();
    s.presentRow = AbsTimeToCell(s.now);
    s.selected = m_selected;
    if (m_selected)
        s.selectedFrame = itemRect(m_selected, geo);
    s.selColumn = m_selColumn;
    s.selFrom = m_selFrom;
    s.selTo = m_selTo;
    // Off the board these stay unset, and the item is painted in its own place: the sign that
    // letting go there changes nothing.
    if (m_drag.active && !m_drag.outside && m_drag.item) {
        s.dragged = m_drag.item.data();
        s.dragTarget = dragTargetRect(geo);
    }
    return s;
}

// Paints the board into a rectangle of any painter, at the scroll position given and without room
// for scroll bars. exposed is in the painter's coordinates and null means everything. Change marks
// and the focus frame are not drawn, as they belong to paintArea.
void Planner::paintBoard(QPainter &painter, const QRect &rect, const QRect &exposed, int scrollY, int scrollX) const
{
    const BoardGeometry geo = boardGeometry(rect.size(), scrollY, 0, scrollX, 0);
    painter.save();
    painter.translate(rect.topLeft());
    m_painter.paint(painter, paintState(geo), geo,
                    exposed.isNull() ? QRect(QPoint(0, 0), rect.size()) : exposed.translated(-rect.topLeft()));
    painter.restore();
}

void Planner::paintEvent(QPaintEvent *event)
{
    Guard::run([&] {
        QPainter p(this);
        const BoardGeometry geo = boardGeometry();
        // A drag invalidates two small places that may lie far apart: paint
        // them one by one rather than everything between them.
        const QRegion &region = event->region();
        const QRect bounds = region.boundingRect();
        qint64 area = 0;
        for (const QRect &r : region)
            area += qint64(r.width()) * r.height();
        // Painted piece by piece when the pieces cover less than half of their bounding rectangle.
        // Two of 100 by 50 in opposite corners of 800 by 600 come to 10000 pixels out of 480000.
        // Otherwise one pass over the whole costs less than several.
        if (region.rectCount() > 1 && area * 2 < qint64(bounds.width()) * bounds.height()) {
            for (const QRect &r : region)
                paintArea(p, geo, r);
        } else {
            paintArea(p, geo, bounds);
        }
    });
}

// Outlines the items with these keys for ms milliseconds while the outline fades. Marks still
// running from an earlier call are replaced, not added to; an empty set ends them at once.
void Planner::markChanged(const QSet<QString> &keys, int ms)
{
    updateChangeMarks(); // where the old marks were
    const QSet<QString> before = m_changedKeys;
    m_changedKeys = keys;
    // At least 1, because changeMarkStrength divides by it.
    m_changedMs = std::max(1, ms);
    m_changedUntil = QDateTime::currentMSecsSinceEpoch() + m_changedMs;
    if (!m_changedTimer) {
        m_changedTimer = new QTimer(this);
        m_changedTimer->setInterval(50);
        connect(m_changedTimer, &QTimer::timeout, this, Guard::slot([this] {
            // Comes before the test on purpose. When the time is up, this repaints the places at
            // strength 0; if the keys were cleared first, the last faint outline would stay on the
            // screen.
            updateChangeMarks();
            if (changeMarkStrength() <= 0) {
                // Kept aside because the accessible side is told after the keys are gone, when
                // isMarkedChanged already answers no for these items.
                const QSet<QString> ended = m_changedKeys;
                m_changedKeys.clear();
                m_changedTimer->stop();
                PlannerAccessibility::marksChanged(this, ended);
            }
        }));
    }
    if (m_changedKeys.isEmpty()) {
        m_changedTimer->stop();
    } else {
        m_changedTimer->start();
        updateChangeMarks();
    }
    // Old and new keys together: items that lost their mark have changed as much as those that
    // gained one.
    PlannerAccessibility::marksChanged(this, before | keys);
}

bool Planner::isMarkedChanged(const PlannerItem *item) const
{
    return item && !m_changedKeys.isEmpty() && changeMarkStrength() > 0 && m_changedKeys.contains(item->DBKey);
}

// Falls evenly from 1 to 0: with 4000 ms in all and 1000 left it is 0.25. The clamp covers a time
// already past and a system clock that was set back.
double Planner::changeMarkStrength() const
{
    if (m_changedKeys.isEmpty() || m_changedMs <= 0)
        return 0;
    const qint64 left = m_changedUntil - QDateTime::currentMSecsSinceEpoch();
    return std::clamp(double(left) / m_changedMs, 0.0, 1.0);
}

void Planner::updateChangeMarks()
{
    if (m_changedKeys.isEmpty())
        return;
    const BoardGeometry geo = boardGeometry();
    for (const QString &key : std::as_const(m_changedKeys)) {
        // The outline lies outside the item's frame and has a pen 3 pixels wide, so 4 pixels more
        // on each side are repainted.
        for (PlannerItem *item : itemsWithKey(key))
            update(itemRect(item, geo).adjusted(-4, -4, 4, 4));
    }
}

// Runs after the board is painted, so the outlines lie over the items. The colour's opacity is the
// remaining strength, which makes them fade.
void Planner::paintChangeMarks(QPainter &p, const BoardGeometry &geo, const QRect &area) const
{
    const double strength = changeMarkStrength();
    if (strength <= 0)
        return;
    QColor ink(230, 120, 0);
    ink.setAlphaF(strength);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    for (const QString &key : std::as_const(m_changedKeys)) {
        for (const PlannerItem *item : itemsWithKey(key)) {
            const QRect frame = itemRect(item, geo);
            // Grid items stay under the headers, header items in their band.
            const QRect clip = (item->InHeader ? geo.headerBandRect() : geo.gridViewRect()) & area;
            if (clip.isEmpty() || !frame.adjusted(-3, -3, 3, 3).intersects(clip))
                continue;
            // This replaces the clip that paintArea had set, which is why area is already part of
            // clip. Without it an outline could be drawn outside the region being repainted.
            p.setClipRect(clip);
            p.drawRoundedRect(QRectF(frame).adjusted(-1, -1, 0, 0), 4, 4);
        }
    }
    p.restore();
}

// Paints one rectangle of the widget, from the bottom up: board, change marks, the fillers beside
// the scroll bars, and the focus frame over all of it.
void Planner::paintArea(QPainter &p, const BoardGeometry &geo, const QRect &area) const
{
    p.save();
    p.setClipRect(area);
    m_painter.paint(p, paintState(geo), geo, area);
    paintChangeMarks(p, geo, area);
    // The strip beside the scroll bar, above the grid.
    if (!m_vbar->isHidden()) {
        const QRect strip(geo.columnsRight(), geo.titleRect().bottom() + 1, width() - geo.columnsRight(),
                          geo.gridTop() - geo.titleRect().bottom() - 1);
        if (strip.intersects(area))
            p.fillRect(strip, toQColor(Header.ColorTo));
    }
    // The row of the sideways scroll bar: beside it, or all of it where the
    // board only keeps level with a board beside it that scrolls.
    const int hRow = geo.params().hscrollbarHeight;
    if (hRow > 0) {
        const QRect row(0, height() - hRow, width(), hRow);
        if (m_hbar->isHidden())
            p.fillRect(row, toQColor(Header.ColorTo));
        else {
            p.fillRect(QRect(0, row.top(), geo.columnsLeft(), hRow), toQColor(Header.ColorTo));
            p.fillRect(QRect(geo.columnsRight(), row.top(), width() - geo.columnsRight(), hRow),
                       toQColor(Header.ColorTo));
        }
    }
    if (hasFocus()) {
        // A focused board says so with a frame that stands out from white
        // cells and light headers alike.
        p.setPen(QPen(QColor(0, 84, 166), 2));
        p.setBrush(Qt::NoBrush);
        // Drawn one pixel inside the edge, because half of the 2 pixel pen lies outside the line
        // and would otherwise be cut off.
        p.drawRect(QRect(rect()).adjusted(1, 1, -1, -1));
    }
    p.restore();
}

const QStringList &Planner::headerNames(const BoardGeometry &geo) const
{
    return m_headerNames.names(layout(), Header, geo);
}

// Looks at the group row first, where a hint goes before the caption, and then at the column's
// name and load. Over either of these the load's words come first. The result is plain text;
// event() escapes it for the tool tip.
QString Planner::headerTip(const QPoint &pos) const
{
    const BoardGeometry geo = boardGeometry();
    if (pos.x() < geo.columnsLeft() || pos.x() >= geo.columnsRight())
        return QString();
    for (int g = 0; g < geo.groupCount(); ++g) {
        if (geo.headerGroupRect(g).contains(pos)) {
            // Hints and captions may be shorter than the number of groups, so each list is tested
            // against its own size.
            if (g < Header.GroupHints.size() && !Header.GroupHints.at(g).isEmpty())
                return Header.GroupHints.at(g);
            return g < Header.GroupCaptions.size() ? Header.GroupCaptions.at(g) : QString();
        }
    }
    const int c = geo.columnAt(pos.x());
    if (c < 0)
        return QString();
    const bool onName = geo.headerColumnRect(c).contains(pos);
    const bool onLoad = geo.headerLoadRect(c).contains(pos);
    if (!onName && !onLoad)
        return QString();
    // The load's words name the resource themselves.
    const QString load = Header.LoadHeight > 0 ? loadText(c) : QString();
    if (!load.isEmpty())
        return load;
    // Over the load strip with no words for the load there is no tip; over the name the full
    // caption appears, which may be shortened in the header.
    return onName && c < Header.Captions.size() ? Header.Captions.at(c) : QString();
}

QString Planner::itemTip(const PlannerItem *item) const
{
    if (!item)
        return QString();
    // With Balloon.Enable off, a tip appears just for items whose texts do not show whole at their
    // present size.
    if (!Balloon.Enable && BoardPainter::showsWholeTexts(TrackWidth, *item, itemRect(item, boardGeometry())))
        return QString();
    const BalloonText t = balloonText(item);
    // The tip is shown as rich text, so a caption such as A<B has to be escaped to appear as
    // written.
    QString html = QStringLiteral("<b>") + t.title.toHtmlEscaped() + QStringLiteral("</b>");
    if (!t.body.isEmpty())
        html += QStringLiteral("<br>") + t.body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

void Planner::resizeEvent(QResizeEvent *event)
{
    Guard::run([&] {
        QWidget::resizeEvent(event);
        // The names are fitted to the column widths, which change with the size of the board.
        m_headerNames.invalidate();
        updateScrollBar();
        placeTitleSign();
    });
}

// ---------------------------------------------------------------- moving

bool Planner::columnTakesItems(int column) const
{
    if (column < 0 || column >= m_columns.positions)
        return false;
    // Without a source each column within the board takes items; with one, a column needs a
    // resource.
    return !m_source || m_source->columnHasResource(column);
}

// Whether no grid item of the column touches the rows from begin up to, but not including, end. An
// item in rows 4 to 7 and one from 7 to 9 do not collide. except lets a moving item disregard its
// own place; with null each item counts.
bool Planner::rowsFree(const PlannerItem *except, int column, int begin, int end) const
{
    for (const PlannerItem *other : m_items.live()) {
        if (other == except || other->InHeader || other->ItemPos != column)
            continue;
        if (other->ItemBegin < end && other->ItemEnd > begin)
            return false;
    }
    return true;
}

bool Planner::canMove(const PlannerItem *item) const
{
    // Checked again by moveItem, so the answer may be used early, as at a mouse press, without
    // being relied on at the end.
    if (!hasItem(item) || item->FixedPos || (m_source && m_source->ReadOnly))
        return false;
    if (item->InHeader || !m_source)
        return true;
    const QDate day = m_source->columnDate(item->ItemPos);
    const qint64 unitSecs = qint64(std::max(1, Display.DisplayUnit)) * 60;
    // The shown hours as wall-clock times. Units of 30 minutes with a start of 14 and an end of 39
    // run from 07:00 to 20:00, the last row being counted whole.
    const QDateTime first = wallClock(day).addSecs(qint64(Display.DisplayStart) * unitSecs);
    const QDateTime last = wallClock(day).addSecs(qint64(Display.DisplayEnd + 1) * unitSecs);
    // A job needs some part within the shown hours to be moved. One that ends exactly when they
    // begin has none.
    return item->ItemRealStartTime < last && first < item->ItemRealEndTime;
}

// Stricter than a move by mouse: the rows aimed at must be free and the column must belong to the
// same group. A step over the edge is refused, where moveItem would clamp it.
bool Planner::canMoveByKey(const PlannerItem *item, int dx, int dy) const
{
    if (!canMove(item) || item->InHeader)
        return false;
    const int column = item->ItemPos + dx;
    const int begin = item->ItemBegin + dy;
    const int end = item->ItemEnd + dy;
    if (!columnTakesItems(column) || begin < 0 || end > rowCount())
        return false;
    // A sideways step keeps the job's date: into another day's columns it
    // would land on a resource whose rows there were never looked at.
    const int group = std::max(1, m_columns.positionGroup);
    // The column is known to be 0 or more at this point. Otherwise -1 divided by 5 would give 0
    // and pass for the first group.
    if (column / group != item->ItemPos / group)
        return false;
    return rowsFree(item, column, begin, end);
}

// Works out the times an item would have at the new place, without changing it. Returns true when
// they were taken from the rows, false when the old times were kept or shifted. moveItem and the
// drag label both use it, so the label shows what a drop would store.
bool Planner::landingTimes(const PlannerItem *item, int toPos, int toBegin, MoveKind kind, QDateTime *start,
                           QDateTime *end) const
{
    *start = item->ItemRealStartTime;
    *end = item->ItemRealEndTime;
    // A sideways step by key stays within its day and keeps its times. Without a source the
    // columns have no dates to reckon with.
    if (kind == MoveHorizontal || !m_source)
        return false;
    const QDate fromDay = m_source->columnDate(item->ItemPos);
    const QDate toDay = m_source->columnDate(toPos);
    const qint64 days = fromDay.daysTo(toDay);
    if (item->InHeader) {
        *start = start->addDays(days);
        *end = end->addDays(days);
        // Header items have no rows that could give a time, so they are moved by whole days and
        // keep their time of day.
        return false;
    }
    const qint64 unitSecs = qint64(std::max(1, Display.DisplayUnit)) * 60;
    auto rowStart = [&](const QDate &day, int row) {
        return wallClock(day).addSecs((qint64(Display.DisplayStart) + row) * unitSecs);
    };
    const int len = std::max(1, item->ItemEnd - item->ItemBegin);
    // A job wholly within the shown hours takes the times of its new rows. With 30 minute rows
    // from 07:00, a job from 08:10 to 08:50 shown in rows 2 and 3 and put at row 6 gets 10:00 to
    // 11:00.
    if (!(*start < rowStart(fromDay, 0)) && !(rowStart(fromDay, rowCount()) < *end)) {
        *start = rowStart(toDay, toBegin);
        *end = rowStart(toDay, toBegin + len);
        return true;
    }
    // A job that reaches beyond the shown hours is drawn cut off, so its rows do not tell its
    // length. It is shifted by the days and rows of the move instead: three rows of 30 minutes
    // down add 90 minutes to both ends.
    const qint64 secs = qint64(toBegin - item->ItemBegin) * unitSecs;
    *start = start->addDays(days).addSecs(secs);
    *end = end->addDays(days).addSecs(secs);
    return false;
}

// Carries out a move, by mouse or by key: the item gets its new place on the board first, then
// OnItemMove runs, then the times are written to the source. A failure after the first step leaves
// the board ahead of the data, hence the reads queued below.
void Planner::moveItem(PlannerItem *item, int toPos, int toBegin, MoveKind kind)
{
    if (!canMove(item))
        return;
    // Header items move only by the mouse, by whole days and resources.
    if (item->InHeader && kind != MoveByMouse)
        return;
    const int len = std::max(1, item->ItemEnd - item->ItemBegin);
    toPos = std::clamp(toPos, 0, std::max(0, m_columns.positions - 1));
    // The length is kept, so in 20 rows an item of 3 can begin at row 17 at the latest. A header
    // item keeps its rows.
    toBegin = item->InHeader ? item->ItemBegin : std::clamp(toBegin, 0, std::max(0, rowCount() - len));
    if (!columnTakesItems(toPos))
        return;
    const int toEnd = toBegin + len;
    const int fromPos = item->ItemPos;
    const int fromBegin = item->ItemBegin;
    const int fromEnd = item->ItemEnd;
    if (toPos == fromPos && toBegin == fromBegin && toEnd == fromEnd)
        return;

    QDateTime start, end;
    // True when the times were carried along instead of being taken from rows; they are then
    // written with their seconds. A sideways step by key keeps its times too, but is written to
    // the minute.
    const bool shifted = !landingTimes(item, toPos, toBegin, kind, &start, &end) && kind != MoveHorizontal;
    // Placed by hand now, not as its row was read: the next read builds it anew.
    item->setSourceStamp(0);
    item->ItemPos = toPos;
    item->ItemBegin = toBegin;
    item->ItemEnd = toEnd;
    item->ItemRealStartTime = start;
    item->ItemRealEndTime = end;
    if (m_selected == item) {
        // The remembered column follows the move, so that the next read selects the item where it
        // now stands.
        m_selKeyColumn = toPos;
        if (!item->InHeader) {
            m_selColumn = toPos;
            m_selFrom = toBegin;
            m_selTo = toEnd - 1;
        }
    }
    itemsChanged();

    // Opened before the handler runs: OnItemMove may cause a read that removes this item, and the
    // pointer is used again after it returns.
    Busy busy(this);
    m_moveKind = kind;
    try {
        if (OnItemMove)
            OnItemMove(this, item, fromBegin, fromEnd, fromPos, toBegin, toEnd, toPos);
        // The second write, from the item as it stands now (re-read by the
        // handler's Update), to the minute; a shifted job keeps what was
        // stored, seconds and all.
        if (hasItem(item) && m_source) {
            auto toMinute = [shifted](const QDateTime &t) {
                // Cuts off the seconds, so 08:15:42 is written as 08:15:00.
                return shifted ? t : wallClock(t.date(), QTime(t.time().hour(), t.time().minute()));
            };
            m_source->writeItem(item, toMinute(item->ItemRealStartTime), toMinute(item->ItemRealEndTime));
        }
    } catch (const ConflictError &e) {
        // Queued before the handler is called, so that the board is read again whatever the
        // handler does. With no handler set the exception goes on to the caller.
        queueFullRead();
        if (!OnItemWriteRefused)
            throw;
        OnItemWriteRefused(this, e.message());
    } catch (...) {
        // The item stands where the data set does not have it: read again
        // once the move's handling is over, and let the error be reported.
        queueFullRead();
        throw;
    }
}

// Writes the item with its times exactly as they stand and then reads its row again, so the board
// shows what was stored. On failure the whole board is read again and the error goes on to the
// caller.
void Planner::updateItem(PlannerItem *item)
{
    if (!m_source || !hasItem(item))
        return;
    Busy busy(this);
    try {
        m_source->writeItem(item, item->ItemRealStartTime, item->ItemRealEndTime);
    } catch (...) {
        queueFullRead();
        throw;
    }
    // Asked again because the write may have led to the item's removal.
    if (hasItem(item))
        m_source->rereadItem(item);
}

void Planner::queueFullRead()
{
    // Requests that arrive before the event loop comes round share one read.
    if (m_fullReadQueued || !m_source)
        return;
    m_fullReadQueued = true;
    QMetaObject::invokeMethod(
        this,
        Guard::slot([this] {
            // Cleared before the read, so that a failure during it does not block later requests.
            m_fullReadQueued = false;
            // Asked at the time of the read, not of the request: the source may have gone or been
            // closed in between.
            if (m_source && m_source->Active())
                m_source->readItems();
        }),
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- input

void Planner::cancelMouseDrag()
{
    const bool wasActive = m_drag.active;
    // A fresh MouseDrag also drops the target and the outside flag, so the item is painted at home
    // again. Presses and releases come through here too when no drag was running.
    m_drag = MouseDrag();
    m_autoScroll->stop();
    unsetCursor();
    if (m_dragLabel)
        m_dragLabel->hide();
    if (wasActive)
        update();
}

// A press selects and prepares; it moves nothing itself. Depending on the part hit it notes the
// item for a drag, the link for a click, or the first cell of a range, and the move and release
// events do the rest.
void Planner::mousePressEvent(QMouseEvent *event)
{
    Guard::run([&] {
        setFocus(Qt::MouseFocusReason);
        const QPoint pos = event->position().toPoint();
        // The handler may delete this board. self is asked before any member is used again, and
        // the inner block closes the guard ahead of that.
        const QPointer<Planner> self(this);
        {
            Busy busy(this);
            if (OnPlannerMouseDown)
                OnPlannerMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
        }
        if (!self)
            return;
        cancelMouseDrag();
        m_linkPress = LinkPress();
        m_cellDrag = false;

        // Tested after the handler has run, because it may have changed what lies under the mouse.
        const HitInfo hit = hitTest(pos);
        PlannerItem *item = hit.item;
        if (item) {
            const bool selects = ItemSelectionButton == sbBoth
                || (ItemSelectionButton == sbLeft && event->button() == Qt::LeftButton)
                || (ItemSelectionButton == sbRight && event->button() == Qt::RightButton);
            if (selects)
                selectItem(item);
            if (event->button() == Qt::RightButton) {
                // Noted whether or not this button also selects, so that popupItem gives the item
                // clicked even when another one is selected.
                m_popupItem = item;
                if (ItemPopup)
                    ItemPopup->popup(mapToGlobal(pos));
                return;
            }
            if (event->button() != Qt::LeftButton)
                return;
            // Caption, track and header items are the handles for a drag; the rest of the body is
            // not. The drag stays inactive until mouseMoveEvent sees the threshold passed.
            if ((hit.area == HitInfo::ItemCaption || hit.area == HitInfo::ItemTrack || hit.area == HitInfo::HeaderItem)
                && DragItem && canMove(item)) {
                const BoardGeometry geo = boardGeometry();
                m_drag.item = item;
                m_drag.pressPos = pos;
                // The cell that was grabbed, so that dragTo can move by differences: an item taken
                // hold of at its third row keeps that row under the mouse.
                m_drag.pressRow = geo.rowAt(pos.y());
                m_drag.pressColumn = geo.nearestColumn(pos.x());
                m_drag.toPos = item->ItemPos;
                m_drag.toBegin = item->ItemBegin;
            } else if (hit.area == HitInfo::ItemLink) {
                m_linkPress.item = item;
                m_linkPress.link = hit.link;
            }
            return;
        }
        if (hit.area == HitInfo::Cell && event->button() == Qt::LeftButton) {
            selectItem(nullptr);
            // Shift extends the range from the anchor, but within the same column. In another
            // column the click starts a new range.
            if ((event->modifiers() & Qt::ShiftModifier) && hit.column == m_selColumn && m_cellAnchor >= 0) {
                selectCells(hit.column, m_cellAnchor, hit.row);
            } else {
                m_cellAnchor = hit.row;
                selectCells(hit.column, hit.row, hit.row);
            }
            m_cellDrag = true;
        }
    });
}

// Serves a held item first, then a range of cells being marked. Until the threshold is passed an
// item stays where it is, so a slightly unsteady click does not move it.
void Planner::mouseMoveEvent(QMouseEvent *event)
{
    Guard::run([&] {
        const QPoint pos = event->position().toPoint();
        if (m_drag.item) {
            PlannerItem *item = m_drag.item.data();
            if (!hasItem(item) || item->FixedPos) {
                // The item went away (a read meanwhile): nothing left to move.
                cancelMouseDrag();
                return;
            }
            const QPoint delta = pos - m_drag.pressPos;
            if (!m_drag.active && std::max(std::abs(delta.x()), std::abs(delta.y())) > kDragThreshold) {
                if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
                    // Cleared first because the drag and drop runs an event loop of its own, in
                    // which this one must not go on as a move.
                    m_drag = MouseDrag();
                    startDragAndDrop(item);
                    return;
                }
                m_drag.active = true;
                // The item leaves its place and shows where it would land.
                const BoardGeometry geo = boardGeometry();
                updateInk(itemRect(item, geo), geo);
                updateInk(dragTargetRect(geo), geo);
            }
            if (m_drag.active) {
                // Kept for autoScrollStep, which is run by a timer and has no mouse event to ask.
                m_lastDragPos = pos;
                dragTo(pos);
                // Near an edge of the view the board scrolls, so every column
                // and row can be reached by a drag.
                const BoardGeometry geo = boardGeometry();
                const bool nearEdge = (geo.scrollsHorizontally()
                                       && (pos.x() < geo.columnsLeft() + kEdgeZone || pos.x() >= geo.columnsRight() - kEdgeZone))
                    || (geo.maxScroll() > 0 && !item->InHeader
                        && (pos.y() < geo.gridTop() + kEdgeZone / 2
                            || pos.y() >= geo.gridTop() + geo.visibleGridHeight() - kEdgeZone / 2));
                // A running timer is not started again: each restart would put off its next tick,
                // and a mouse in constant motion would keep the board from scrolling.
                if (nearEdge && !m_autoScroll->isActive())
                    m_autoScroll->start();
                else if (!nearEdge)
                    m_autoScroll->stop();
            }
            return;
        }
        if (m_cellDrag && (event->buttons() & Qt::LeftButton) && m_selColumn >= 0) {
            const BoardGeometry geo = boardGeometry();
            // Goes from the anchor to the row under the mouse in either direction. The column
            // stays the one where marking began.
            selectCells(m_selColumn, m_cellAnchor, geo.rowAt(pos.y()));
        }
    });
}

// Works out where the item would land for a mouse position, and repaints what changed. It is
// called for mouse moves and also by autoScrollStep, when the board moved under a mouse at rest.
void Planner::dragTo(const QPoint &pos)
{
    PlannerItem *item = m_drag.item.data();
    if (!hasItem(item))
        return;
    const BoardGeometry geo = boardGeometry();
    // Taken before m_drag changes, as the old place has to be repainted too.
    const QRect before = dragTargetRect(geo);
    const QRect home = itemRect(item, geo);
    const bool wasOutside = m_drag.outside;
    const int len = std::max(1, item->ItemEnd - item->ItemBegin);
    const int col = geo.nearestColumn(pos.x());
    // Moves by as many columns as the mouse has since the press: grabbed in column 4 and now over
    // 6, an item in 4 goes to 6.
    m_drag.toPos = std::clamp(item->ItemPos + (col - m_drag.pressColumn), 0, std::max(0, m_columns.positions - 1));
    if (item->InHeader) {
        m_drag.toBegin = item->ItemBegin;
    } else {
        // Held within the visible rows, so that a mouse beyond the edge does not run ahead of the
        // view; scrolling brings the further rows.
        const int row = std::clamp(geo.rowAt(pos.y()), geo.firstVisibleRow(), geo.lastVisibleRow());
        m_drag.toBegin = std::clamp(item->ItemBegin + (row - m_drag.pressRow), 0, std::max(0, rowCount() - len));
    }
    // Off the board the item shows at home: letting go there cancels.
    m_drag.outside = !dropZoneContains(item, pos, geo);
    if (m_drag.outside)
        setCursor(Qt::ForbiddenCursor);
    else
        unsetCursor();
    showDragLabel();
    // Only the old and the new place of the dragged item change; the label
    // beside it is a child widget and invalidates what it covered itself.
    const QRect after = dragTargetRect(geo);
    if (after != before || wasOutside != m_drag.outside) {
        updateInk(before, geo);
        updateInk(after, geo);
        // The item's own place changes just when the drag crosses the edge of the board, where the
        // item returns to it or leaves it again.
        if (wasOutside != m_drag.outside)
            updateInk(home, geo);
    }
}

// Where letting go counts as a drop: the visible grid, and for a header item also the band above
// it. The band is limited to the grid's width, which leaves out the corner over the time column.
bool Planner::dropZoneContains(const PlannerItem *item, const QPoint &pos, const BoardGeometry &geo) const
{
    if (!rect().contains(pos))
        return false;
    QRect zone = geo.gridViewRect();
    if (item && item->InHeader) {
        const QRect band = geo.headerBandRect();
        zone = zone.united(QRect(zone.left(), band.top(), zone.width(), band.height()));
    }
    return zone.contains(pos);
}

// The place where the item would land, or an empty rectangle when no drag is active, the mouse is
// off the board or the target column does not exist.
QRect Planner::dragTargetRect(const BoardGeometry &geo) const
{
    const PlannerItem *item = m_drag.active && !m_drag.outside ? m_drag.item.data() : nullptr;
    if (!item || m_drag.toPos < 0 || m_drag.toPos >= geo.columnCount())
        return QRect();
    const int c = m_drag.toPos;
    if (item->InHeader) {
        // The same lane of the band, over the column it would land on.
        const QRect home = itemRect(item, geo);
        return QRect(geo.columnLeft(c) + 1, home.top(), geo.columnWidth(c) - 2, home.height());
    }
    // As many rows as the item shows in its place, and the drag keeps.
    const int len = std::max(1, item->ItemEnd - item->ItemBegin);
    const QRect cells = geo.cellsRect(c, m_drag.toBegin, m_drag.toBegin + len);
    // Takes the usable width of the whole column, whatever lane the item will share after the
    // drop, and at least 6 pixels.
    const int usable = std::max(6, geo.columnWidth(c) - ItemGap);
    return QRect(cells.left(), cells.top(), std::min(usable, cells.width()), cells.height() - 1);
}

// Repaints a rectangle with InkMargin around it, because an item's drawing reaches beyond its
// frame. The result is cut to the grid and the header band, the areas where items are drawn.
void Planner::updateInk(const QRect &rect, const BoardGeometry &geo)
{
    if (!rect.isValid())
        return;
    const QRect band = geo.headerBandRect();
    const QRect view = geo.gridViewRect();
    const QRect r = rect.adjusted(-BoardPainter::InkMargin, -BoardPainter::InkMargin, BoardPainter::InkMargin,
                                  BoardPainter::InkMargin)
        & (band.isEmpty() ? view : view.united(QRect(view.left(), band.top(), view.width(), band.height())));
    if (!r.isEmpty())
        update(r);
}

// One tick of scrolling while a drag is held near an edge. It uses the last mouse position, since
// a mouse at rest sends no events.
void Planner::autoScrollStep()
{
    if (!m_drag.active || !hasItem(m_drag.item.data())) {
        m_autoScroll->stop();
        return;
    }
    const BoardGeometry geo = boardGeometry();
    const QPoint pos = m_lastDragPos;
    bool moved = false;
    if (!m_hbar->isHidden()) {
        // A quarter of the least column width, but 4 pixels at least, since that width may be 0.
        const int step = std::max(4, effectiveMinColumnWidth() / 4);
        const int before = m_hbar->value();
        if (pos.x() < geo.columnsLeft() + kEdgeZone)
            m_hbar->setValue(before - step);
        else if (pos.x() >= geo.columnsRight() - kEdgeZone)
            m_hbar->setValue(before + step);
        // The bar clamps its value, so at the end of its range nothing changes and moved stays
        // false.
        moved = moved || m_hbar->value() != before;
    }
    // A header item moves along the band: the rows stay where they are.
    if (!m_vbar->isHidden() && !m_drag.item->InHeader) {
        const int step = std::max(2, Display.DisplayScale / 2);
        const int before = m_vbar->value();
        if (pos.y() < geo.gridTop() + kEdgeZone / 2)
            m_vbar->setValue(before - step);
        else if (pos.y() >= geo.gridTop() + geo.visibleGridHeight() - kEdgeZone / 2)
            m_vbar->setValue(before + step);
        moved = moved || m_vbar->value() != before;
    }
    // When the board has moved under a mouse at rest, another cell lies beneath it and the target
    // is worked out again. When nothing moved the timer stops; mouseMoveEvent starts it again if
    // need be.
    if (moved)
        dragTo(pos);
    else
        m_autoScroll->stop();
}

void Planner::mouseReleaseEvent(QMouseEvent *event)
{
    Guard::run([&] {
        const QPoint pos = event->position().toPoint();
        m_cellDrag = false;
        if (m_drag.item) {
            PlannerItem *item = m_drag.item.data();
            // Copied out because cancelMouseDrag resets m_drag. The drag has to be over before
            // moveItem runs, whose handlers may open windows or read the board anew.
            const bool active = m_drag.active;
            const int toPos = m_drag.toPos;
            const int toBegin = m_drag.toBegin;
            // Let go off the board (another board, the time column, the top bar,
            // outside the window): cancelled like Escape, nothing is written.
            const bool inside = dropZoneContains(item, pos, boardGeometry());
            cancelMouseDrag();
            // A press that did not pass the threshold has active false, so it stays a plain click.
            if (active && inside && hasItem(item))
                moveItem(item, toPos, toBegin, MoveByMouse);
            return;
        }
        if (m_linkPress.item && event->button() == Qt::LeftButton) {
            PlannerItem *item = m_linkPress.item.data();
            const int link = m_linkPress.link;
            m_linkPress = LinkPress();
            const HitInfo hit = hitTest(pos);
            // A link counts as clicked when press and release lie on the same link of the same
            // item. Sliding off it before letting go cancels the click.
            if (hasItem(item) && hit.item == item && hit.area == HitInfo::ItemLink && hit.link == link) {
                Busy busy(this);
                if (OnItemAnchorClick)
                    OnItemAnchorClick(this, item, hit.anchor);
            }
        }
    });
}

void Planner::mouseDoubleClickEvent(QMouseEvent *event)
{
    Guard::run([&] {
        // A press like any other, but the second click on a link is no second
        // link click.
        mousePressEvent(event);
        m_linkPress = LinkPress();
    });
}

// Selects the item aimed at and scrolls to it. Returns false when there is none in that direction,
// which is how focusNextPrevChild learns that Tab should leave the board.
bool Planner::selectByKey(KeyTarget target)
{
    const QVector<PlannerItem *> order = itemsInKeyOrder();
    if (order.isEmpty())
        return false;
    // The selected item may be a header copy: its row's own item stands for it.
    const PlannerItem *current = m_selected && m_selected->isHeaderCopy() ? findItem(m_selected->DBKey) : m_selected;
    // -1 both for no selection and for one that is not in the order; Next then begins at the first
    // item and Previous at the last.
    const int at = current ? int(order.indexOf(const_cast<PlannerItem *>(current))) : -1;
    int index = 0;
    switch (target) {
    case KeyTarget::First:
        index = 0;
        break;
    case KeyTarget::Last:
        index = int(order.size()) - 1;
        break;
    case KeyTarget::Next:
        index = at < 0 ? 0 : at + 1;
        break;
    case KeyTarget::Previous:
        index = at < 0 ? int(order.size()) - 1 : at - 1;
        break;
    }
    // Next from the last item and Previous from the first run over the end here, and the selection
    // stays.
    if (index < 0 || index >= order.size())
        return false;
    selectAndShow(order.at(index));
    return true;
}

void Planner::selectAndShow(PlannerItem *item)
{
    selectItem(item);
    ensureItemVisible(item);
}

void Planner::openItemLink(PlannerItem *item)
{
    if (!hasItem(item))
        return;
    const QStringList &links = item->bodyMarkup().links();
    if (links.isEmpty())
        return;
    // Keeps the item in memory while the handler runs, even if the handler removes it from the
    // board.
    Busy busy(this);
    if (OnItemAnchorClick)
        OnItemAnchorClick(this, item, links.first());
}

void Planner::popupItemMenu(PlannerItem *item)
{
    if (!hasItem(item))
        return;
    m_popupItem = item;
    if (!ItemPopup)
        return;
    // Scrolled to first, so that the rectangle taken next is where the item can be seen and the
    // menu opens over it.
    ensureItemVisible(item);
    const QRect r = itemRect(item, boardGeometry());
    // Opens at the middle of the item, or of the board when the item has no valid rectangle.
    ItemPopup->popup(mapToGlobal(r.isValid() ? r.center() : rect().center()));
}

bool Planner::focusNextPrevChild(bool next)
{
    return Guard::value<bool>(false, [&]() -> bool {
        // Tab walks the jobs of a focused board, and leaves it after the last
        // (before the first).
        if (selectByKey(next ? KeyTarget::Next : KeyTarget::Previous))
            return true;
        return QWidget::focusNextPrevChild(next);
    });
}

void Planner::focusInEvent(QFocusEvent *event)
{
    Guard::run([&] {
        QWidget::focusInEvent(event);
        update(); // the focus frame
        PlannerAccessibility::focusChanged(this);
    });
}

void Planner::focusOutEvent(QFocusEvent *event)
{
    Guard::run([&] {
        QWidget::focusOutEvent(event);
        update();
    });
}

// Deals with the keys in three steps: those that depend on modifiers, the zoom keys with Ctrl,
// then arrows, Insert and Escape. A key that is used is accepted and ends here; the rest goes to
// QWidget, which lets the parent have it.
void Planner::keyPressEvent(QKeyEvent *event)
{
    Guard::run([&] {
        PlannerItem *item = m_selected;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        // Arrows move a job only as they are: Ctrl or Alt with an arrow is some
        // other command's, never a move.
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (event->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
            if (plain) {
                selectByKey(event->key() == Qt::Key_Home ? KeyTarget::First : KeyTarget::Last);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Ctrl+Tab leaves the board at once.
            if (event->modifiers() & Qt::ControlModifier) {
                // Calls QWidget's version by name, because the board's own would walk to the next
                // item instead of leaving.
                QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (item && plain) {
                openItemLink(item);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Menu:
        case Qt::Key_F10: // with Shift
            // F10 without Shift is not taken and goes on to the base class.
            if (item && (event->key() == Qt::Key_Menu || shift)) {
                popupItemMenu(item);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!plain) {
                QWidget::keyPressEvent(event);
                return;
            }
            break;
        default:
            break;
        }
        if (event->modifiers() & Qt::ControlModifier) {
            switch (event->key()) {
            case Qt::Key_Plus:
            // On many keyboards plus is typed with Shift on the equals key, so that key counts
            // without Shift as well.
            case Qt::Key_Equal:
                zoomIn();
                event->accept();
                return;
            case Qt::Key_Minus:
                zoomOut();
                event->accept();
                return;
            case Qt::Key_0:
                if (m_zoom != DefaultZoom) {
                    setZoom(DefaultZoom);
                    emit zoomChanged(m_zoom);
                }
                event->accept();
                return;
            default:
                break;
            }
        }
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int dx = event->key() == Qt::Key_Left ? -1 : 1;
            // With an item selected the arrows move the item, otherwise the marked cells. The key
            // is accepted in both cases, even when the move is refused.
            if (item) {
                if (canMoveByKey(item, dx, 0)) {
                    const int to = item->ItemPos + dx;
                    ensureColumnVisible(to);
                    moveItem(item, to, item->ItemBegin, MoveHorizontal);
                }
            } else if (m_selColumn >= 0) {
                selectCells(std::clamp(m_selColumn + dx, 0, std::max(0, m_columns.positions - 1)), m_selFrom, m_selTo);
                ensureColumnVisible(m_selColumn);
            }
            event->accept();
            return;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int dy = event->key() == Qt::Key_Up ? -1 : 1;
            if (item) {
                // Shift asks for a resize; items keep their size.
                if (!shift && canMoveByKey(item, 0, dy))
                    moveItem(item, item->ItemPos, item->ItemBegin + dy, MoveVertical);
            } else if (m_selColumn >= 0) {
                if (shift) {
                    const int anchor = m_cellAnchor >= 0 ? m_cellAnchor : m_selFrom;
                    // The end opposite the anchor moves. With anchor 5 and rows 5 to 8, Up leaves
                    // 5 to 7; with rows 2 to 5, Up gives 1 to 5. selectCells puts the two ends in
                    // order and keeps them within the grid.
                    const int moving = (m_selFrom == anchor) ? m_selTo : m_selFrom;
                    selectCells(m_selColumn, anchor, moving + dy);
                } else {
                    const int row = std::clamp(m_selFrom + dy, 0, rowCount() - 1);
                    m_cellAnchor = row;
                    selectCells(m_selColumn, row, row);
                }
            }
            event->accept();
            return;
        }
        case Qt::Key_Insert:
            // m_selTo is the last marked row, while rowsFree and the handler expect the row after
            // it, hence the 1 added. InsertAlways allows rows that are taken.
            if (m_selColumn >= 0 && (InsertAlways || rowsFree(nullptr, m_selColumn, m_selFrom, m_selTo + 1))) {
                Busy busy(this);
                const BoardGeometry geo = boardGeometry();
                if (OnItemInsert)
                    OnItemInsert(this, m_selColumn, m_selFrom, geo.rowStartMinute(m_selFrom), m_selTo + 1,
                                 geo.rowStartMinute(m_selTo + 1));
            }
            event->accept();
            return;
        case Qt::Key_Escape:
            // Ends a drag first, and a press that has not become one yet, leaving the selection
            // alone; the next Escape clears that.
            if (m_drag.item) {
                cancelMouseDrag();
                event->accept();
                return;
            }
            // Clears the selection, and goes on to the window (which ends a
            // find's outline on it too).
            if (item)
                selectItem(nullptr);
            break;
        default:
            break;
        }
        QWidget::keyPressEvent(event);
    });
}

void Planner::wheelEvent(QWheelEvent *event)
{
    Guard::run([&] {
        const QPoint delta = event->angleDelta();
        if (event->modifiers() & Qt::ControlModifier) {
            if (delta.y() > 0)
                zoomIn();
            else if (delta.y() < 0)
                zoomOut();
            event->accept();
            return;
        }
        int dx = delta.x();
        int dy = delta.y();
        // Shift turns an ordinary wheel sideways. A wheel that already reports a sideways movement
        // is left as it is.
        if ((event->modifiers() & Qt::ShiftModifier) && dx == 0)
            std::swap(dx, dy);
        bool used = false;
        if (dx != 0 && !m_hbar->isHidden()) {
            // A notch of an ordinary wheel is 120 units and scrolls two steps sideways or, below,
            // three rows. Multiplying before dividing keeps finer wheels working: 40 units with
            // rows of 20 pixels give 20 pixels.
            m_hbar->setValue(m_hbar->value() - dx * 2 * m_hbar->singleStep() / 120);
            used = true;
        }
        if (dy != 0 && !m_vbar->isHidden()) {
            m_vbar->setValue(m_vbar->value() - dy * 3 * Display.DisplayScale / 120);
            used = true;
        }
        // An event that no bar could use is ignored, so that a surrounding widget may scroll
        // instead.
        if (used)
            event->accept();
        else
            event->ignore();
    });
}

bool Planner::event(QEvent *event)
{
    return Guard::value<bool>(false, [&]() -> bool {
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const HitInfo hit = hitTest(help->pos());
            QString tip;
            QRect area;
            if (hit.item) {
                // itemTip gives finished HTML, while headerTip gives plain text and is therefore
                // escaped below.
                tip = itemTip(hit.item);
                area = itemRect(hit.item, boardGeometry());
            } else if (hit.area == HitInfo::Header) {
                tip = headerTip(help->pos()).toHtmlEscaped();
            }
            if (tip.isEmpty()) {
                QToolTip::hideText();
                event->ignore();
                return true;
            }
            // The area makes the tip go away once the mouse leaves the item.
            QToolTip::showText(help->globalPos(), tip, this, area);
            return true;
        }
        return QWidget::event(event);
    });
}

// ---------------------------------------------------------------- drag and drop

void Planner::startDragAndDrop(PlannerItem *item)
{
    // Copied first, because the event loop runs on during exec and a read may remove the item
    // meanwhile; nothing further down uses it.
    const QString key = item->DBKey;
    emit dragStarted(key);
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kItemMime), key.toUtf8());
    // The drag takes ownership of the data, and Qt deletes the drag object itself when it is done.
    drag->setMimeData(mime);
    // Whatever the drop target does, the board itself changes nothing.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    update();
}

// Asks the handlers whether something dragged over the board is welcome. Both share the same
// accept, which starts as false: OnDragOverItem finds the first handler's answer in it and may
// overrule it.
void Planner::dragOver(QDropEvent *event, int state)
{
    const QPoint pos = event->position().toPoint();
    bool accept = false;
    Busy busy(this);
    const QPointer<Planner> self(this);
    if (OnDragOver)
        OnDragOver(this, event->source(), pos.x(), pos.y(), state, accept);
    // The first handler may have deleted the board, in which case no member may be used any more.
    if (!self)
        return;
    if (OnDragOverItem) {
        const HitInfo hit = hitTest(pos);
        if (hit.item)
            OnDragOverItem(this, event->source(), pos.x(), pos.y(), state, accept, hit.item);
    }
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Planner::dragEnterEvent(QDragEnterEvent *event)
{
    Guard::run([&] {
        dragOver(event, dsDragEnter);
        // Keep getting move events: the handlers decide at every move.
        event->accept();
    });
}

void Planner::dragMoveEvent(QDragMoveEvent *event)
{
    Guard::run([&] {
        dragOver(event, dsDragMove);
    });
}

void Planner::dragLeaveEvent(QDragLeaveEvent *event)
{
    Guard::run([&] {
        Busy busy(this);
        bool accept = false;
        // A leave event carries no position, so the cursor's is used. The source is passed as
        // null, and what the handler puts into accept has no effect.
        const QPoint pos = mapFromGlobal(QCursor::pos());
        if (OnDragOver)
            OnDragOver(this, nullptr, pos.x(), pos.y(), dsDragLeave, accept);
        event->accept();
    });
}

void Planner::dropEvent(QDropEvent *event)
{
    Guard::run([&] {
        // No handler takes a drop: dropping changes nothing.
        event->ignore();
    });
}

// ---------------------------------------------------------------- drag label

QString Planner::dragLabelText(const PlannerItem *item, int toPos, int toBegin) const
{
    // Day names in the program's language, whatever the workstation's.
    const QLocale language = Language::locale();
    // value() gives an empty text for a group without a caption, so headers that are not filled in
    // do no harm here.
    QString day = Header.GroupCaptions.value(toPos / std::max(1, m_columns.positionGroup));
    QDate columnDay;
    if (m_source) {
        columnDay = m_source->columnDate(toPos);
        if (columnDay.isValid()) {
            const QString name = language.dayName(columnDay.dayOfWeek(), QLocale::ShortFormat);
            // The day's short name goes before the group's caption: Tue and 14 make Tue 14.
            // Without a caption the name stands alone.
            day = day.isEmpty() ? name : name + QLatin1Char(' ') + day;
        }
    }
    QString where = day;
    const QString resource = Header.Captions.value(toPos);
    if (!resource.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral("  ")) + resource;
    // The times the job would be stored with; a time on another date than
    // the column's says which.
    QDateTime start, end;
    // Asked as a move by mouse, the kind that follows when the button is let go. The return value
    // does not matter for the label.
    landingTimes(item, toPos, toBegin, MoveByMouse, &start, &end);
    auto when = [&](const QDateTime &t) {
        QString text = t.toString(QStringLiteral("HH:mm"));
        if (columnDay.isValid() && t.date() != columnDay)
            text += QLatin1Char(' ') + language.dayName(t.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
                + t.date().toString(QStringLiteral("yyyy-MM-dd"));
        return text;
    };
    return when(start) + QStringLiteral(" \u2013 ") + when(end) + QLatin1Char('\n') + where;
}

// Shows the landing times beside the target, or hides the label when there is no place to land.
// dragTo calls it after setting the new target, which both the text and the position depend on.
void Planner::showDragLabel()
{
    PlannerItem *item = m_drag.item.data();
    if (!m_drag.active || m_drag.outside || !item || !hasItem(item)) {
        if (m_dragLabel)
            m_dragLabel->hide();
        return;
    }
    if (!m_dragLabel) {
        m_dragLabel = new QLabel(this);
        m_dragLabel->setObjectName(QStringLiteral("dragLabel"));
        // Without this the label would take the mouse events whenever it lies under the cursor.
        m_dragLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dragLabel->setFont(Header.Font);
        m_dragLabel->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffe1; color: black; border: 1px solid #767676; padding: 1px 4px; }"));
    }
    m_dragLabel->setText(dragLabelText(item, m_drag.toPos, m_drag.toBegin));
    // Has to come before size() is read, since the new text may need another width.
    m_dragLabel->adjustSize();

    // Beside the place the item would land, on the side where it fits.
    const BoardGeometry geo = boardGeometry();
    const QRect cells = dragTargetRect(geo);
    const QSize size = m_dragLabel->size();
    // To the right of the target if there is room, otherwise to its left; the clamp then keeps it
    // on the board when neither side has enough.
    int x = cells.right() + 4;
    if (x + size.width() > width())
        x = cells.left() - size.width() - 4;
    x = std::clamp(x, 0, std::max(0, width() - size.width()));
    // For a grid item the label stays below the headers; for a header item it may go up to the top
    // edge.
    const int top = item->InHeader ? 0 : geo.gridTop();
    const int y = std::clamp(cells.top(), top, std::max(top, height() - size.height()));
    m_dragLabel->move(x, y);
    m_dragLabel->raise();
    m_dragLabel->show();
}
