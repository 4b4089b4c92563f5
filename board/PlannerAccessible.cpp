/*
 * Makes a Planner board readable and operable by screen readers through Qt's accessibility
 * interfaces. Once install() has registered the factory, Qt turns a board or an item into an
 * interface on request. The board's children come in a fixed order: day headers, column headers,
 * hour labels, one job list, then its child widgets. Texts know just a kind and an index and ask
 * the board interface at each query, while jobs read from their PlannerItem. Going the other way,
 * the PlannerAccessibility functions send events when the selection, the focus or the change marks
 * move.
 */
#include "board/PlannerAccessible.h"

#include "board/DaySource.h"
#include "board/ItemMarkup.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/Guard.h"
#include "core/Language.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Dates as a listener hears them: in the language the board is shown in.
QLocale spokenLocale()
{
    return Language::locale();
}

// Without a year: 14 December 2026 reads "Monday 14 December" in English.
QString dayText(const QLocale &locale, const QDate &date)
{
    return locale.toString(date, QStringLiteral("dddd d MMMM"));
}

QString timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

// "14–18 december 2026", "30 november – 4 december 2026",
// "28 december 2026 – 1 januari 2027".
QString dateRange(const QLocale &locale, const QDate &first, const QDate &last)
{
    if (first == last)
        return locale.toString(first, QStringLiteral("d MMMM yyyy"));
    // Years are compared before months: December 2026 to December 2027 has equal months and would
    // otherwise fall through to the short form, which names a single year.
    if (first.year() != last.year())
        return locale.toString(first, QStringLiteral("d MMMM yyyy")) + QStringLiteral(" \u2013 ")
            + locale.toString(last, QStringLiteral("d MMMM yyyy"));
    if (first.month() != last.month())
        return locale.toString(first, QStringLiteral("d MMMM")) + QStringLiteral(" \u2013 ")
            + locale.toString(last, QStringLiteral("d MMMM yyyy"));
    return QString::number(first.day()) + QChar(0x2013) + locale.toString(last, QStringLiteral("d MMMM yyyy"));
}

QRect toScreen(const QWidget *w, const QRect &r)
{
    // An empty or invalid rectangle stays one; mapped, it would gain a screen position and look
    // like a real place.
    if (!w || !r.isValid())
        return QRect();
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

PlannerAccessible *boardInterface(const Planner *board)
{
    // The const_cast is there because Qt's query takes a non-const object. The cast to
    // PlannerAccessible gives null if some other factory supplied the widget's interface.
    return board ? dynamic_cast<PlannerAccessible *>(QAccessible::queryAccessibleInterface(const_cast<Planner *>(board)))
                 : nullptr;
}

// The job a listener knows: a job shown on several days is its first item.
PlannerItem *listedItem(const Planner *board, PlannerItem *item)
{
    // hasItem() comes before anything is read from the item, so a pointer the board no longer
    // knows is turned away without being followed.
    if (!board || !item || !board->hasItem(item))
        return nullptr;
    // A header copy is exchanged for the first item with its key, so one job is announced under
    // one interface.
    return item->isHeaderCopy() ? board->findItem(item->DBKey) : item;
}

void send(QAccessibleInterface *iface, QAccessible::Event type)
{
    // Lets callers pass on the result of a query unchecked: Qt returns null for an object no
    // factory has an interface for.
    if (!iface)
        return;
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

// The class name Qt passes is ignored; the casts on the object decide. Qt takes over the returned
// interface and keeps it for later queries on the same object.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (auto *board = qobject_cast<Planner *>(object))
        return new PlannerAccessible(board);
    // PlannerItem carries no meta-object of its own.
    if (auto *item = dynamic_cast<PlannerItem *>(object))
        return new BoardJobAccessible(item);
    // Null lets Qt go on to other factories and to its own interfaces for plain widgets.
    return nullptr;
}

} // namespace

// A day header, a column header or an hour label.
class BoardTextAccessible : public QAccessibleInterface
{
public:
    // Holds no text of its own, so the same object serves whatever stands at its index after the
    // board's columns change. The bare board pointer holds because the board interface deletes
    // these children in its destructor.
    BoardTextAccessible(PlannerAccessible *board, PlannerAccessible::TextKind kind, int index)
        : m_board(board), m_kind(kind), m_index(index)
    {
    }
    // The count may shrink below an index already handed out. The object then stays registered but
    // reports itself invalid, and is valid again when the count grows back.
    bool isValid() const override { return m_board->board() && m_index < m_board->textCount(m_kind); }
    // With no QObject behind it Qt can neither find nor clean up this interface by itself:
    // textChild() registers it and the board's destructor deletes it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_board->window(); }
    QAccessibleInterface *parent() const override { return m_board; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        if (t == QAccessible::Name)
            return m_board->textOf(m_kind, m_index);
        if (t == QAccessible::Description)
            return m_board->descriptionOf(m_kind, m_index);
        return QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        return isValid() ? toScreen(m_board->board(), m_board->textRect(m_kind, m_index)) : QRect();
    }
    QAccessible::Role role() const override
    {
        switch (m_kind) {
        case PlannerAccessible::TextKind::Hour:
            return QAccessible::RowHeader;
        // Day headers and column headers both stand above columns, so they share a role.
        default:
            return QAccessible::ColumnHeader;
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        if (!isValid())
            s.invalid = true;
        return s;
    }

private:
    PlannerAccessible *m_board;
    PlannerAccessible::TextKind m_kind;
    int m_index;
};

// ---------------------------------------------------------------- module

void PlannerAccessibility::install()
{
    // The static is initialised once, so calling install() again does not register the factory a
    // second time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void PlannerAccessibility::selectionChanged(Planner *board, PlannerItem *from, PlannerItem *to)
{
    if (!QAccessible::isActive() || !board)
        return;
    // Both ends are reduced to the listed job first. Going from a job to its own header copy gives
    // the same item twice and sends nothing; an item already off the board gives null and gets no
    // removal event.
    PlannerItem *was = listedItem(board, from);
    PlannerItem *now = listedItem(board, to);
    if (was == now)
        return;
    if (was)
        send(QAccessible::queryAccessibleInterface(was), QAccessible::SelectionRemove);
    if (now) {
        send(QAccessible::queryAccessibleInterface(now), QAccessible::SelectionAdd);
        // Without this check a selection changed by the program would pull the reader's focus to a
        // board the user is not in.
        if (board->hasFocus())
            send(QAccessible::queryAccessibleInterface(now), QAccessible::Focus);
    }
}

void PlannerAccessibility::focusChanged(Planner *board)
{
    if (!QAccessible::isActive() || !board)
        return;
    // The widget's own focus event follows this handler: the job's comes
    // after it, or a screen reader would speak the board and not the job.
    QPointer<Planner> guard(board);
    // Everything is asked anew when the timer fires: by then the focus may have moved on, the
    // selection changed or the board gone. With the board as context the call is dropped if it is
    // destroyed first.
    QTimer::singleShot(0, board, Guard::slot([guard] {
        if (!guard || !guard->hasFocus() || !QAccessible::isActive())
            return;
        if (PlannerItem *now = listedItem(guard, guard->selectedItem()))
            send(QAccessible::queryAccessibleInterface(now), QAccessible::Focus);
    }));
}

QString PlannerAccessibility::boardName(const Planner *board)
{
    if (!board)
        return QString();
    QString name = ItemMarkup::plainText(board->Caption.Title).simplified();
    const DaySource *source = board->itemSource();
    if (source && source->Day().isValid() && source->NumberOfDays() > 0) {
        // The last day is inclusive, hence the minus one: 5 days from 14 December end on the 18th.
        const QString days = dateRange(spokenLocale(), source->Day(), source->Day().addDays(source->NumberOfDays() - 1));
        name = name.isEmpty() ? days : name + QStringLiteral(", ") + days;
    }
    return name;
}

QString PlannerAccessibility::jobName(const PlannerItem *item)
{
    return item ? ItemMarkup::plainText(item->captionDisplayText()).simplified() : QString();
}

// Builds the description from up to four parts in a fixed order: column caption, times, note,
// change mark. Missing parts are left out, so no stray commas are heard. An item without a board
// has no description.
QString PlannerAccessibility::jobDescription(const PlannerItem *item)
{
    const Planner *board = item ? item->planner() : nullptr;
    if (!board)
        return QString();
    const QLocale locale = spokenLocale();
    QStringList parts;
    const QString resource = board->Header.Captions.value(item->ItemPos).simplified();
    if (!resource.isEmpty())
        parts << resource;
    const QDateTime &start = item->ItemRealStartTime;
    const QDateTime &end = item->ItemRealEndTime;
    // Both ends must be valid; with one missing, no time is given rather than half a range.
    if (start.isValid() && end.isValid()) {
        // A job over several days names its first and its last.
        if (start.date() == end.date())
            parts << dayText(locale, start.date()) + QLatin1Char(' ') + timeText(start) + QChar(0x2013) + timeText(end);
        else
            parts << dayText(locale, start.date()) + QLatin1Char(' ') + timeText(start) + QStringLiteral(" \u2013 ")
                         + dayText(locale, end.date()) + QLatin1Char(' ') + timeText(end);
    }
    if (!item->AccessibleNote.isEmpty())
        parts << item->AccessibleNote;
    if (board->isMarkedChanged(item))
        parts << QCoreApplication::translate("PlannerAccessibility", "ändrad av någon annan");
    return parts.join(QStringLiteral(", "));
}

// Tells readers to fetch the descriptions again, since jobDescription() ends with a phrase that
// depends on isMarkedChanged(). The marks should therefore be set before this is called. Keys with
// no item on the board are skipped.
void PlannerAccessibility::marksChanged(Planner *board, const QSet<QString> &keys)
{
    if (!QAccessible::isActive() || !board)
        return;
    for (const QString &key : keys) {
        if (PlannerItem *item = listedItem(board, board->findItem(key))) {
            if (QAccessibleInterface *job = QAccessible::queryAccessibleInterface(item))
                send(job, QAccessible::DescriptionChanged);
        }
    }
}

// ---------------------------------------------------------------- board

PlannerAccessible::PlannerAccessible(QWidget *w)
    : QAccessibleWidget(w, QAccessible::Pane)
{
}

PlannerAccessible::~PlannerAccessible()
{
    // The children without an object of their own go with the board.
    for (auto &list : m_texts) {
        // Deleting by id also takes the interface out of Qt's registry. Job interfaces are not
        // deleted here, as they belong to their items' objects.
        for (BoardTextAccessible *t : list)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(t));
    }
    if (m_jobs)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_jobs));
}

Planner *PlannerAccessible::board() const
{
    // Gives null once the widget is gone, and also while it is being destroyed and is no longer a
    // Planner. Interfaces can outlast that moment, which is why users of board() check for null.
    return qobject_cast<Planner *>(object());
}

QString PlannerAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        // A name set on the widget itself wins over the one composed from title and dates.
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? PlannerAccessibility::boardName(board()) : own;
    }
    // The job count stands in only while the widget has no description of its own; otherwise the
    // base class returns that one. A job shown on several days counts once.
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
        const int jobs = jobList()->childCount();
        return QCoreApplication::translate("PlannerAccessible", "%n jobb", "how many jobs a board lists", jobs);
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State PlannerAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    return s;
}

BoardJobListAccessible *PlannerAccessible::jobList() const
{
    // Made at the first request, so indexOfChild() may meet a null m_jobs. It has no QObject, so
    // it must be registered here and deleted in the destructor.
    if (!m_jobs) {
        m_jobs = new BoardJobListAccessible(const_cast<PlannerAccessible *>(this));
        QAccessible::registerAccessibleInterface(m_jobs);
    }
    return m_jobs;
}

QVector<int> PlannerAccessible::hours() const
{
    // From the rows' settings alone: asked at every child a reader walks, it
    // must not lay out the whole board each time.
    QVector<int> list;
    const Planner *b = board();
    if (!b)
        return list;
    // A unit of 0 would make every row pass the test below as a full hour.
    const int unit = std::max(1, b->Display.DisplayUnit);
    for (int row = 0; row < b->rowCount(); ++row) {
        // Picks the rows that begin on a full hour. With 15-minute units and DisplayStart 30, row
        // 0 is minute 450 (07:30) and is passed over; row 2 is minute 480 (08:00) and is listed.
        if ((b->Display.DisplayStart + row) * unit % 60 == 0)
            list << row;
    }
    return list;
}

int PlannerAccessible::textCount(TextKind kind) const
{
    const Planner *b = board();
    if (!b)
        return 0;
    switch (kind) {
    case TextKind::Day:
        return int(b->Header.GroupCaptions.size());
    case TextKind::Column:
        // The smaller count wins, so there is no child for a caption without a column or a column
        // without a caption.
        return std::min(b->Positions(), int(b->Header.Captions.size()));
    case TextKind::Hour:
        return int(hours().size());
    }
    return 0;
}

QString PlannerAccessible::descriptionOf(TextKind kind, int index) const
{
    const Planner *b = board();
    // Loads are spoken only while the load row is shown, so listeners and viewers get the same.
    if (!b || kind != TextKind::Column || b->Header.LoadHeight <= 0)
        return QString();
    return b->loadText(index);
}

QString PlannerAccessible::textOf(TextKind kind, int index) const
{
    const Planner *b = board();
    if (!b)
        return QString();
    const DaySource *source = b->itemSource();
    auto dayOfGroup = [&](int group) {
        // The group's first column stands for its day: with 3 columns a day, group 2 asks for
        // column 6. Without a source or a valid date the painted group caption is used.
        const QDate date = source ? source->columnDate(group * std::max(1, b->PositionGroup())) : QDate();
        return date.isValid() ? dayText(spokenLocale(), date) : b->Header.GroupCaptions.value(group);
    };
    switch (kind) {
    case TextKind::Day:
        return dayOfGroup(index);
    case TextKind::Column: {
        const QString name = b->Header.Captions.value(index).simplified();
        // Integer division finds the day group: with 3 columns a day, column 7 is in group 2. The
        // day is added because the same name can stand under several days.
        const QString day = dayOfGroup(index / std::max(1, b->PositionGroup()));
        return name.isEmpty() ? day : name + QStringLiteral(", ") + day;
    }
    case TextKind::Hour: {
        const QVector<int> rows = hours();
        if (index < 0 || index >= rows.size())
            return QString();
        // The reverse of the test in hours(): DisplayStart 30, row 2 and 15-minute units give (30
        // + 2) * 15 = 480, so "08:00".
        const int minute = (b->Display.DisplayStart + rows.at(index)) * std::max(1, b->Display.DisplayUnit);
        // A row at minute 1440 reads "00:00"; without the remainder hour 24 would make an invalid
        // time and an empty text.
        return QTime(minute / 60 % 24, 0).toString(QStringLiteral("HH:mm"));
    }
    }
    return QString();
}

// In the board's own coordinates: childAt() compares them with a mapped point, and
// BoardTextAccessible::rect() turns them into screen ones.
QRect PlannerAccessible::textRect(TextKind kind, int index) const
{
    const Planner *b = board();
    if (!b)
        return QRect();
    const BoardGeometry geo = b->boardGeometry();
    switch (kind) {
    case TextKind::Day:
        return geo.headerGroupRect(index);
    case TextKind::Column:
        // The name and, under it, the load bar.
        return geo.headerColumnRect(index) | geo.headerLoadRect(index);
    case TextKind::Hour: {
        const QVector<int> rows = hours();
        if (index < 0 || index >= rows.size())
            return QRect();
        const int row = rows.at(index);
        // An hour label covers its whole hour: 15-minute units give 4 rows, so pointing at 08:40
        // in the sidebar finds "08:00". Units above 60 minutes would divide to 0, hence the lower
        // bound of 1.
        const int rowsPerHour = std::max(1, 60 / std::max(1, geo.params().displayUnit));
        const QRect side = geo.sidebarRect();
        return QRect(side.left(), geo.rowTop(row), side.width(), rowsPerHour * geo.params().displayScale);
    }
    }
    return QRect();
}

BoardTextAccessible *PlannerAccessible::textChild(TextKind kind, int index) const
{
    auto &list = m_texts[int(kind)];
    // Fills the list up to the index, so an entry's place in the list is its index: asking first
    // for 5 makes 0 to 5. Entries are kept when the count shrinks, so pointers a reader holds stay
    // good. The index must not be negative.
    while (int(list.size()) <= index) {
        auto *t = new BoardTextAccessible(const_cast<PlannerAccessible *>(this), kind, int(list.size()));
        QAccessible::registerAccessibleInterface(t);
        list.push_back(t);
    }
    return list[size_t(index)];
}

int PlannerAccessible::childCount() const
{
    // The 1 is the job list, counted even before it is made. This sum, child() and indexOfChild()
    // must agree on the order of the parts.
    return textCount(TextKind::Day) + textCount(TextKind::Column) + textCount(TextKind::Hour) + 1
        + QAccessibleWidget::childCount();
}

QAccessibleInterface *PlannerAccessible::child(int index) const
{
    if (index < 0)
        return nullptr;
    for (TextKind kind : {TextKind::Day, TextKind::Column, TextKind::Hour}) {
        const int n = textCount(kind);
        if (index < n)
            return textChild(kind, index);
        // What is left is the index within the following parts. With 5 days, 15 columns and 10
        // hours, index 22 becomes 17, then 2: the third hour. Index 30 ends at 0, the job list,
        // and 31 is the first child widget.
        index -= n;
    }
    if (index == 0)
        return jobList();
    return QAccessibleWidget::child(index - 1);
}

int PlannerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    int base = 0;
    for (TextKind kind : {TextKind::Day, TextKind::Column, TextKind::Hour}) {
        const auto &list = m_texts[int(kind)];
        const int n = textCount(kind);
        // Bounded by both sizes: the list may lag behind the count, as children are made on
        // request, or exceed it after the board has shrunk. A child beyond the count has no index.
        for (int i = 0; i < n && i < int(list.size()); ++i) {
            if (list[size_t(i)] == child)
                return base + i;
        }
        base += n;
    }
    if (child == m_jobs)
        return base;
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : base + 1 + widgetIndex;
}

QAccessibleInterface *PlannerAccessible::childAt(int x, int y) const
{
    Planner *b = board();
    if (!b)
        return nullptr;
    const QPoint at = b->mapFromGlobal(QPoint(x, y));
    if (!b->rect().contains(at))
        return nullptr;
    const Planner::HitInfo hit = b->hitTest(at);
    // Jobs are tried before the texts and returned directly, not through the job list that is
    // their parent. A point on a header copy finds the job's listed item.
    if (PlannerItem *item = listedItem(b, hit.item))
        return QAccessible::queryAccessibleInterface(item);
    for (TextKind kind : {TextKind::Day, TextKind::Column, TextKind::Hour}) {
        const int n = textCount(kind);
        for (int i = 0; i < n; ++i) {
            if (textRect(kind, i).contains(at))
                return textChild(kind, i);
        }
    }
    // The base class takes screen coordinates, so it gets x and y and not the mapped point.
    return QAccessibleWidget::childAt(x, y);
}

// ---------------------------------------------------------------- job list

BoardJobListAccessible::BoardJobListAccessible(PlannerAccessible *board)
    : m_board(board)
{
}

bool BoardJobListAccessible::isValid() const
{
    return m_board->board() != nullptr;
}

QWindow *BoardJobListAccessible::window() const
{
    return m_board->window();
}

QAccessibleInterface *BoardJobListAccessible::parent() const
{
    return m_board;
}

const QVector<PlannerItem *> &BoardJobListAccessible::jobs() const
{
    const Planner *b = m_board->board();
    if (!b) {
        m_order.clear();
        return m_order;
    }
    // Readers walk the list child by child, so the sorted order is kept until the generation
    // changes. The bare pointers in it depend on that: the generation must change whenever an item
    // goes.
    if (m_generation != b->itemsGeneration()) {
        m_order = b->itemsInKeyOrder();
        m_generation = b->itemsGeneration();
    }
    return m_order;
}

int BoardJobListAccessible::childCount() const
{
    return int(jobs().size());
}

QAccessibleInterface *BoardJobListAccessible::child(int index) const
{
    const QVector<PlannerItem *> &list = jobs();
    // An index a reader kept from a longer list gives null.
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
}

int BoardJobListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *job = child ? dynamic_cast<const BoardJobAccessible *>(child) : nullptr;
    // A header copy is not in the list and gives -1, as does an interface that is not a job's.
    return job ? int(jobs().indexOf(job->item())) : -1;
}

QAccessibleInterface *BoardJobListAccessible::childAt(int x, int y) const
{
    Planner *b = m_board->board();
    if (!b)
        return nullptr;
    const Planner::HitInfo hit = b->hitTest(b->mapFromGlobal(QPoint(x, y)));
    PlannerItem *item = listedItem(b, hit.item);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

QString BoardJobListAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? QCoreApplication::translate("PlannerAccessible", "Jobb") : QString();
}

QRect BoardJobListAccessible::rect() const
{
    const Planner *b = m_board->board();
    return b ? toScreen(b, b->boardGeometry().gridViewRect()) : QRect();
}

QAccessible::State BoardJobListAccessible::state() const
{
    QAccessible::State s;
    s.readOnly = true;
    if (!isValid())
        s.invalid = true;
    return s;
}

// ---------------------------------------------------------------- job

BoardJobAccessible::BoardJobAccessible(PlannerItem *item)
    : QAccessibleObject(item)
{
}

PlannerItem *BoardJobAccessible::item() const
{
    // The plain cast holds because the constructor accepts nothing but a PlannerItem. The result
    // is null once the item is deleted, so call isValid() before using it.
    return static_cast<PlannerItem *>(object());
}

bool BoardJobAccessible::isValid() const
{
    // The order matters: the base class first makes sure the object still exists, and only then is
    // the item asked for its board. An item without a board counts as gone.
    return QAccessibleObject::isValid() && item()->planner();
}

QWindow *BoardJobAccessible::window() const
{
    const Planner *b = isValid() ? item()->planner() : nullptr;
    return b ? b->window()->windowHandle() : nullptr;
}

QAccessibleInterface *BoardJobAccessible::parent() const
{
    PlannerAccessible *board = isValid() ? boardInterface(item()->planner()) : nullptr;
    // The parent is the job list and not the board, to match the list's child(); jobList() makes
    // it if nobody has asked for it yet.
    return board ? board->jobList() : nullptr;
}

QString BoardJobAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    switch (t) {
    case QAccessible::Name:
        return PlannerAccessibility::jobName(item());
    case QAccessible::Description:
        return PlannerAccessibility::jobDescription(item());
    default:
        return QString();
    }
}

QRect BoardJobAccessible::rect() const
{
    const Planner *b = isValid() ? item()->planner() : nullptr;
    // Not cut to the visible part: a job scrolled away still has a rectangle, and state() reports
    // it as offscreen.
    return b ? toScreen(b, b->itemRect(item(), b->boardGeometry())) : QRect();
}

QAccessible::State BoardJobAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const Planner *b = item()->planner();
    s.selectable = true;
    s.focusable = true;
    s.readOnly = true;
    const PlannerItem *selected = b->selectedItem();
    // Keys are compared, not pointers: when a header copy is the selected item, the job's listed
    // item still reports itself selected.
    if (selected && selected->DBKey == item()->DBKey) {
        s.selected = true;
        s.focused = b->hasFocus();
    }
    const BoardGeometry geo = b->boardGeometry();
    const QRect r = b->itemRect(item(), geo);
    // Header items lie in the band above the grid, so tested against the grid view they would
    // count as offscreen while in plain sight.
    const QRect view = item()->InHeader ? geo.headerBandRect() : geo.gridViewRect();
    if (!b->isVisible() || !r.intersects(view)) {
        // A job merely scrolled out is offscreen but not invisible; on a hidden board it is both.
        s.invisible = !b->isVisible();
        s.offscreen = true;
    }
    return s;
}

void *BoardJobAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The caller casts the void pointer straight back to the action interface, so it must point at
    // that base; a plain "this" could be a different address.
    if (t == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList BoardJobAccessible::actionNames() const
{
    if (!isValid())
        return {};
    QStringList names{setFocusAction(), showMenuAction()};
    // Press opens the job's first link, so it is offered only when the body has one, and then as
    // the first action.
    if (!item()->bodyMarkup().links().isEmpty())
        names.prepend(pressAction());
    return names;
}

void BoardJobAccessible::doAction(const QString &actionName)
{
    if (!isValid())
        return;
    Planner *b = item()->planner();
    PlannerItem *job = item();
    if (actionName == setFocusAction()) {
        // The focus goes first, since selectionChanged() sends a job's Focus event only when it
        // finds the board focused.
        b->setFocus(Qt::OtherFocusReason);
        b->selectAndShow(job);
    } else if (actionName == pressAction()) {
        b->selectAndShow(job);
        b->openItemLink(job);
    } else if (actionName == showMenuAction()) {
        // Selecting first puts the job in view and makes it the board's selected item before its
        // menu opens.
        b->selectAndShow(job);
        b->popupItemMenu(job);
    }
}

// Names the keys that do the same on the board, written the platform's way. Setting the focus has
// no key of its own and gives an empty list.
QStringList BoardJobAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
    if (actionName == showMenuAction())
        return {QKeySequence(Qt::SHIFT | Qt::Key_F10).toString(QKeySequence::NativeText)};
    return {};
}
