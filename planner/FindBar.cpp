/*
 * Searches the plan for an order or designation, moves the boards to the week of the match,
 * selects the job and outlines all rows of its order. A search goes through search() into run(),
 * which may need database rows, a week's resources or another week on the boards. For each it
 * stores the search in m_pending and returns; the answer or the window's roundShown signal calls
 * run() again from the top, now with that piece in place. A new search, an edit or Escape drops
 * m_pending, and late answers are then ignored. Everything runs on the window's data set and
 * boards.
 */
#include "planner/FindBar.h"

#include "board/BoardGeometry.h"
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Guard.h"
#include "data/BackgroundFetch.h"
#include "data/Datamodule.h"
#include "planner/fPlanner.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>

namespace {

// Outlines the found order's items over a board. It paints on top of the
// board and takes no input, so the board's own painting (which also serves
// paper) knows nothing of it.
class FindHighlight : public QWidget
{
public:
    FindHighlight(Planner *board, const FindBar *bar)
        : QWidget(board)
        , m_board(board)
        , m_bar(bar)
    {
        // Mouse input passes through to the board below, which the overlay covers completely.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(board->rect());
        board->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_board && event->type() == QEvent::Resize)
            setGeometry(m_board->rect());
        // Only listens: the board still handles its own resize.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        Guard::run([this] { paintHighlight(); });
    }

private:
    void paintHighlight()
    {
        if (!m_bar->hasHighlight())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const BoardGeometry geo = m_board->boardGeometry();
        const QPen outer(QColor(255, 120, 0), 3);
        for (const PlannerItem *item : m_board->items()) {
            if (!m_bar->isHighlighted(item))
                continue;
            const QRect r = m_board->itemRect(item, geo);
            if (!r.isValid())
                continue;
            // The clip is chosen per item, so a grid item scrolled partly under the header is not
            // outlined across it.
            p.setClipRect(item->InHeader ? geo.headerBandRect() : geo.gridViewRect());
            p.setPen(outer);
            p.setBrush(Qt::NoBrush);
            // Moved in by 1.5, half the pen's width of 3, so the whole outline lies inside the
            // item's rectangle.
            p.drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        }
    }

private:
    Planner *m_board;
    const FindBar *m_bar;
};

// Compares the modifiers as a whole: Ctrl+Shift+Y is another key and passes.
bool isRedoY(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier;
}

} // namespace

FindBar::FindBar(TfrmPlanner *window)
    : QWidget(window->Panel3)
    , m_window(window)
{
    setObjectName(QStringLiteral("FindBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtFind"));
    m_edit->setPlaceholderText(tr("Sök order eller beteckning"));
    m_edit->setAccessibleName(m_edit->placeholderText());
    m_edit->setClearButtonEnabled(true);
    m_tip = tr("Ctrl+F: sök, Enter eller F3: nästa, Esc: avsluta");
    m_edit->setToolTip(m_tip);
    layout->addWidget(m_edit);
    m_note = new QLabel(m_edit);
    m_note->setObjectName(QStringLiteral("lblFindNote"));
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = m_note->palette();
    pal.setColor(QPalette::WindowText, m_edit->palette().color(QPalette::PlaceholderText));
    pal.setColor(QPalette::Window, m_edit->palette().color(QPalette::Base));
    m_note->setPalette(pal);
    m_note->hide();
    // Wide where the bar has room, narrow rather than pushing the buttons off.
    setMinimumWidth(90);
    setMaximumWidth(260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->installEventFilter(this);
    // The window is watched as well, for an Escape that no focused control has taken.
    window->installEventFilter(this);

    connect(m_edit, &QLineEdit::returnPressed, this, Guard::slot([this] { findFromField(); }));
    connect(m_edit, &QLineEdit::textEdited, this, Guard::slot([this](const QString &text) {
        // A find still waiting for the database is not wanted any more.
        m_pending.reset();
        setNote(QString());
        if (text.trimmed().isEmpty())
            clearHighlight();
    }));
    connect(m_edit, &QLineEdit::textChanged, this, Guard::slot([this](const QString &text) {
        if (text.isEmpty())
            clearHighlight(); // also the clear button
    }));

    auto *find = new QShortcut(QKeySequence::Find, window);
    connect(find, &QShortcut::activated, this, Guard::slot([this] {
        m_edit->setFocus(Qt::ShortcutFocusReason);
        m_edit->selectAll();
    }));
    QList<QKeySequence> nextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    // F3 is added only where the platform does not list it already; two shortcuts on one key would
    // be ambiguous to Qt and neither would fire.
    if (!nextKeys.contains(QKeySequence(Qt::Key_F3)))
        nextKeys.prepend(QKeySequence(Qt::Key_F3));
    for (const QKeySequence &keys : nextKeys) {
        auto *next = new QShortcut(keys, window);
        connect(next, &QShortcut::activated, this, Guard::slot([this] { findNext(); }));
    }

    // One overlay for each board, as its child. They read the keys to outline from this bar when
    // they paint.
    for (Planner *board : {window->PL1, window->PL2, window->PL3})
        m_overlays.append(new FindHighlight(board, this));
    connect(window, &TfrmPlanner::roundShown, this, Guard::slot([this] { resume(); }));

    // Without the data module m_rows stays null and run() returns at once; the field is still
    // there.
    if (dm && dm->qryPlanering) {
        m_rows = dm->qryPlanering;
        m_rows->addObserver(this);
        m_weekResourceSet = dm->createResourceDatasource(QStringLiteral("spWeekResources"), this);
        m_sokSet = dm->createPlaneringSok(this);
    }
}

FindBar::~FindBar()
{
    if (m_rows)
        m_rows->removeObserver(this);
}

QString FindBar::note() const
{
    // The label may hold a shortened text, so the full one is given.
    return m_note->isHidden() ? QString() : m_fullNote;
}

void FindBar::setNote(const QString &text)
{
    m_fullNote = text;
    m_edit->setToolTip(text.isEmpty() ? m_tip : text + QLatin1Char('\n') + m_tip);
    m_note->setHidden(text.isEmpty());
    // Margins from the note before are taken off first, as the new note may be empty or may cover
    // the field instead.
    m_edit->setTextMargins(0, 0, 0, 0);
    if (text.isEmpty())
        return;
    const QFontMetrics fm(m_note->font());
    // 22 pixels are kept for the clear button when it shows, else 6. In a field 260 wide with a
    // query of 60, room is 260 - 22 - 72 = 166, so a note of 40 stands beside it at x = 198. At a
    // width of 90 the room is -4 and the note covers the query.
    const int clear = m_edit->isClearButtonEnabled() && !m_edit->text().isEmpty() ? 22 : 6;
    const int queryWidth = QFontMetrics(m_edit->font()).horizontalAdvance(m_edit->text()) + 12;
    const int room = m_edit->width() - clear - queryWidth;
    if (fm.horizontalAdvance(text) <= room) {
        // Beside the query, left of the clear button.
        const int w = fm.horizontalAdvance(text);
        m_note->setAutoFillBackground(false);
        m_note->setText(text);
        m_edit->setTextMargins(0, 0, w + 4, 0);
        m_note->setGeometry(m_edit->width() - w - clear, 0, w, m_edit->height());
    } else {
        // A narrow field: the note (which names the query) covers it until
        // the next key; the query stays underneath for Enter and F3.
        const int w = std::max(0, m_edit->width() - clear - 6);
        m_note->setAutoFillBackground(true);
        m_note->setText(fm.elidedText(text, Qt::ElideRight, w));
        m_note->setGeometry(3, 2, w + 3, m_edit->height() - 4);
    }
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    return Guard::value<bool>(false, [&]() -> bool {
        // Qt asks with ShortcutOverride before it tries shortcuts. An ignored event lets the
        // window's shortcut run; an accepted one sends the key to the field as an ordinary key
        // press.
        if (watched == m_edit && event->type() == QEvent::ShortcutOverride) {
            // The window's print, PDF and current-week keys win over the field's
            // own editing keys (in one line, Ctrl+Home is Home).
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() == Qt::ControlModifier
                && (key->key() == Qt::Key_E || key->key() == Qt::Key_P || key->key() == Qt::Key_Home)) {
                event->ignore();
                return true;
            }
            // Undo and redo keys in the field undo and redo its typing. A line
            // edit on Linux leaves Ctrl+Y to the window, where it would redo a
            // move: a slip while typing must not move a job.
            if (isRedoY(key)) {
                event->accept();
                return true;
            }
        }
        // The key press that follows the accepted override above; redo is called here because the
        // line edit does not do it by itself on every platform.
        if (watched == m_edit && event->type() == QEvent::KeyPress && isRedoY(static_cast<QKeyEvent *>(event))) {
            m_edit->redo();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && (watched == m_edit || watched == m_window)) {
            // In the field, or not taken by whatever had the focus.
            if (m_pending || !m_order.isEmpty() || !m_currentKey.isEmpty() || !m_note->isHidden()) {
                clearHighlight();
                return true;
            }
        }
        // Whether the note fits beside the query depends on the width, so its place is worked out
        // again.
        if (watched == m_edit && event->type() == QEvent::Resize && !m_note->isHidden())
            setNote(m_fullNote);
        return QWidget::eventFilter(watched, event);
    });
}

void FindBar::findFromField()
{
    // Enter on an unchanged query steps to the next match. A changed query, or one whose highlight
    // was cleared, starts over from today.
    const bool again = !m_currentKey.isEmpty() && m_edit->text().trimmed() == m_query;
    search(again);
}

void FindBar::findFirst()
{
    search(false);
}

void FindBar::findNext()
{
    search(!m_currentKey.isEmpty() && m_edit->text().trimmed() == m_query);
}

void FindBar::clearHighlight()
{
    // An answer still on its way finds no m_pending and does nothing. m_query stays, but with
    // m_currentKey empty the next Enter or F3 starts afresh.
    m_pending.reset();
    m_order.clear();
    m_orderKey.clear();
    m_keys.clear();
    m_currentKey.clear();
    m_currentStart = QDateTime();
    setNote(QString());
    repaintBoards();
}

bool FindBar::isHighlighted(const PlannerItem *item) const
{
    // DBKey is compared with the raw "Id" texts gathered by collectKeys, or with the key of the
    // match itself.
    return item && m_keys.contains(item->DBKey);
}

PlanFinder::Axis FindBar::axis() const
{
    // Taken from the first board and its day source for every search, so a changed display scale
    // counts at once.
    PlanFinder::Axis a;
    a.displayUnit = m_window->PL1->Display.DisplayUnit;
    a.displayStart = m_window->PL1->Display.DisplayStart;
    a.displayEnd = m_window->PL1->Display.DisplayEnd;
    a.days = m_window->dbday1->NumberOfDays();
    return a;
}

Planner *FindBar::boardShowing(const QDate &monday) const
{
    const std::pair<Planner *, DaySource *> boards[3] = {
        {m_window->PL1, m_window->dbday1}, {m_window->PL2, m_window->dbday2}, {m_window->PL3, m_window->dbDay3}};
    // Only boards in view count: a week loaded behind a hidden board still needs a week step.
    const int shown = m_window->shownBoardCount();
    for (int i = 0; i < shown; ++i) {
        if (boards[i].second->Active() && boards[i].second->Day() == monday)
            return boards[i].first;
    }
    return nullptr;
}

bool FindBar::weekKnown(const QDate &monday) const
{
    // Hidden boards count here, unlike in boardShowing, because only their resource list is
    // wanted.
    for (const DaySource *ds : {m_window->dbday1, m_window->dbday2, m_window->dbDay3}) {
        if (ds->Active() && ds->Day() == monday)
            return true;
    }
    return m_weekResources.contains(monday);
}

bool FindBar::weekHasResource(const QDate &monday, qint64 resource)
{
    // Three sources in turn: a day source that has the week loaded, the lists kept in
    // m_weekResources, and last a direct query that blocks until it is answered.
    for (const DaySource *ds : {m_window->dbday1, m_window->dbday2, m_window->dbDay3}) {
        if (!ds->Active() || ds->Day() != monday)
            continue;
        // As the board places rows: without a list the number is the column.
        if (ds->resources().isEmpty())
            return resource >= 0 && resource < ds->NumberOfResources();
        for (const DaySource::Resource &r : ds->resources()) {
            if (r.id == resource)
                return true;
        }
        return false;
    }
    auto known = m_weekResources.constFind(monday);
    if (known == m_weekResources.constEnd()) {
        // Before the window reads in the background: asked here.
        QSet<qint64> ids;
        if (DataSet *sp = m_weekResourceSet) {
            sp->close();
            sp->setParam(QStringLiteral("@Datum"), wallClock(monday));
            sp->open();
            const int n = sp->recordCount();
            for (int i = 0; i < n; ++i) {
                const qint64 id = sp->row(i).asInteger(m_window->dbday1->ResourceIDField);
                if (id != -1) // no board gives such a row a column
                    ids.insert(id);
            }
            sp->close();
        }
        // An empty list is kept as well, so a week is asked once until the plan is read again.
        known = m_weekResources.insert(monday, ids);
    }
    return known->contains(resource);
}

bool FindBar::askWeekResources(const QVector<PlanFinder::Match> &found, bool next, const QDate &origin, bool moved)
{
    // Returns true when a query is under way and the caller must stop; run() is called again with
    // the answer. False means that nothing needs asking, or that it cannot be asked in the
    // background.
    BackgroundFetch *fetch = m_window->backgroundFetch();
    DataSet *sp = m_weekResourceSet;
    if (!fetch || !sp)
        return false;
    std::vector<std::unique_ptr<DataSet>> sets;
    QVector<QDate> weeks;
    for (const PlanFinder::Match &m : found) {
        // Several matches may share a week; each unknown week is asked once.
        if (weeks.contains(m.monday) || weekKnown(m.monday))
            continue;
        weeks << m.monday;
        std::unique_ptr<DataSet> ask = sp->cloneOn(nullptr);
        ask->setParam(QStringLiteral("@Datum"), wallClock(m.monday));
        sets.push_back(std::move(ask));
    }
    if (sets.empty())
        return false;
    const int id = m_searchId;
    // An invalid target date marks a wait for the database, a valid one a wait for the boards to
    // show that week. resume() and the answer handlers tell the two apart by it.
    m_pending = Pending{id, next, origin, moved, QDate(), m_window->targetMonday()};
    const QPointer<FindBar> self(this);
    fetch->fetchOnce(std::move(sets), [self, id](std::vector<BackgroundFetch::Answer> &answers) {
        // The bar may be gone, the search cancelled or replaced by a newer one (another id), or
        // already waiting for a week instead.
        if (!self || !self->m_pending || self->m_pending->id != id || self->m_pending->target.isValid())
            return;
        // Someone has gone to another week since the question was asked; the find must not pull
        // the boards away from it.
        if (self->m_window->targetMonday() != self->m_pending->weeks) {
            self->m_pending.reset();
            return;
        }
        DataSet *sp = self->m_weekResourceSet;
        const QString idField = self->m_window->dbday1->ResourceIDField;
        for (BackgroundFetch::Answer &a : answers) {
            // The week is read back from the statement's own parameter, so the answers may come in
            // whatever order.
            const QDate monday = a.statement->param(QStringLiteral("@Datum")).toDateTime().date();
            sp->adoptRows(std::move(a.rows));
            QSet<qint64> ids;
            const int n = sp->recordCount();
            for (int i = 0; i < n; ++i) {
                const qint64 rid = sp->row(i).asInteger(idField);
                if (rid != -1) // no board gives such a row a column
                    ids.insert(rid);
            }
            sp->close();
            self->m_weekResources.insert(monday, ids);
        }
        // Copied and cleared before run(), which may store a new m_pending of its own.
        const Pending p = *self->m_pending;
        self->m_pending.reset();
        self->run(p.next, p.origin, p.moved);
    });
    return true;
}

bool FindBar::askDatabase(const QString &query, bool next, const QDate &origin, bool moved)
{
    // Returns true while the answer is awaited, like askWeekResources. The rows in m_sokSet are
    // used again while both the query and VisaAlla are those they were read for.
    const bool all = m_rows->param(QStringLiteral("VisaAlla")).toBool();
    if (m_sokSet->active() && m_sokQuery == query && m_sokAll == all)
        return false;
    std::unique_ptr<DataSet> ask = m_sokSet->cloneOn(nullptr);
    Tdm::setSokText(ask.get(), query);
    ask->setParam(QStringLiteral("VisaAlla"), all);
    std::vector<std::unique_ptr<DataSet>> sets;
    sets.push_back(std::move(ask));
    const int id = m_searchId;
    m_pending = Pending{id, next, origin, moved, QDate(), m_window->targetMonday()};
    const QPointer<FindBar> self(this);
    m_window->backgroundFetch()->fetchOnce(std::move(sets), [self, id, query, all](std::vector<BackgroundFetch::Answer> &answers) {
        if (!self || !self->m_pending || self->m_pending->id != id || self->m_pending->target.isValid())
            return;
        if (self->m_window->targetMonday() != self->m_pending->weeks) {
            self->m_pending.reset();
            return;
        }
        self->m_sokSet->adoptRows(std::move(answers.front().rows));
        // Recorded together with the rows: they are what askDatabase compares on the next call,
        // and without them run() would ask again without end.
        self->m_sokQuery = query;
        self->m_sokAll = all;
        const Pending p = *self->m_pending;
        self->m_pending.reset();
        self->run(p.next, p.origin, p.moved);
    });
    return true;
}

// Called after each round the window has shown, though only a find that waits for a week goes on
// from here.
void FindBar::resume()
{
    if (!m_pending || !m_pending->target.isValid())
        return;
    // The planner went to another week meanwhile: that step wins.
    if (m_window->targetMonday() != m_pending->target) {
        m_pending.reset();
        return;
    }
    // This round was not the one with the awaited week; m_pending stays for a later one.
    if (m_window->dbday1->Day() != m_pending->target)
        return;
    const Pending p = *m_pending;
    m_pending.reset();
    run(p.next, p.origin, p.moved);
}

void FindBar::search(bool next)
{
    const QString query = m_edit->text().trimmed();
    if (query.isEmpty()) {
        clearHighlight();
        return;
    }
    // m_unplaced holds the keys no board had an item for. It lasts as long as the query, so F3
    // does not visit the same weeks in vain again.
    if (query != m_query) {
        m_query = query;
        m_unplaced.clear();
        m_currentKey.clear();
        next = false;
    }
    // The new number makes answers to earlier searches stale. The week shown now is passed on as
    // origin, to return to if no match can be shown.
    ++m_searchId;
    m_pending.reset();
    run(next, m_window->targetMonday(), false);
}

void FindBar::run(bool next, const QDate &origin, bool moved)
{
    const QString query = m_query;
    if (!m_rows)
        return;
    // Each step below that has to wait returns at once and is passed over when run() starts again,
    // as its data is then at hand. Nothing may therefore be changed before the waits that must not
    // happen twice.
    const bool database = m_window->backgroundFetch() && m_sokSet;
    // The rows at hand are searched once the database's answer is in too.
    if (database && askDatabase(query, next, origin, moved))
        return;
    QVector<PlanFinder::Match> found = PlanFinder::find(*m_rows, query, axis());
    // What the boards read wins for a row in both: it is what they show.
    if (database)
        found = PlanFinder::merge(found, PlanFinder::find(*m_sokSet, query, axis()));
    if (askWeekResources(found, next, origin, moved))
        return;
    // Only what a board can show counts; a row on a resource that its week
    // does not have is kept aside for the note alone.
    QVector<PlanFinder::Match> matches, offResource;
    for (const PlanFinder::Match &m : found)
        (weekHasResource(m.monday, m.resource) ? matches : offResource).append(m);
    const int n = int(matches.size());
    int start = -1;
    if (next && !m_currentKey.isEmpty()) {
        for (int i = 0; i < n; ++i) {
            if (matches.at(i).key == m_currentKey) {
                // Past the last match it goes round: after index 4 of 5 comes (4 + 1) % 5 = 0.
                start = (i + 1) % n;
                break;
            }
        }
        if (start < 0) {
            // The row shown last is gone: go on from its time.
            start = 0;
            for (int i = 0; i < n; ++i) {
                if (matches.at(i).start > m_currentStart) {
                    start = i;
                    break;
                }
            }
        }
    } else {
        start = PlanFinder::firstIndex(matches, Clock::today());
    }

    // The order to try them in: Enter goes forward from today, then back to
    // the nearest before; the next match goes round.
    QVector<int> order;
    // With five matches and start 3, the next match tries 3, 4, 0, 1, 2, while a first search
    // tries 3, 4, 2, 1, 0.
    if (next) {
        for (int k = 0; k < n; ++k)
            order << (start + k) % n;
    } else if (n > 0) {
        for (int i = start; i < n; ++i)
            order << i;
        for (int i = start - 1; i >= 0; --i)
            order << i;
    }
    for (const int index : order) {
        const PlanFinder::Match &m = matches.at(index);
        if (m_unplaced.contains(m.key))
            continue;
        Planner *board = boardShowing(m.monday);
        if (!board && m_window->backgroundFetch()) {
            // The week is shown when its rows are in; the find goes on then.
            m_pending = Pending{m_searchId, next, origin, true, m.monday, m.monday};
            m_window->GotoWeek(m.monday);
            return;
        }
        // Without a background fetch the week step is done within the call, so the board can be
        // looked up straight after.
        if (!board) {
            m_window->GotoWeek(m.monday);
            moved = true;
            board = boardShowing(m.monday);
        }
        PlannerItem *item = board ? board->findItem(m.key) : nullptr;
        if (!item) {
            // Its resource is not one of that week's: no board shows it.
            m_unplaced.insert(m.key);
            continue;
        }
        // Rows no board could place are left out of both numbers. With four matches, the first of
        // them unplaced, the third is shown as 2 of 3.
        int number = 0, count = 0;
        for (int i = 0; i < n; ++i) {
            if (m_unplaced.contains(matches.at(i).key))
                continue;
            ++count;
            if (i <= index)
                ++number;
        }
        show(board, item, m, number, count);
        return;
    }
    // Reached when no match could be shown. If the search itself has moved the boards, they go
    // back to the week it started from.
    if (moved && m_window->targetMonday() != origin)
        m_window->GotoWeek(origin);
    // Must come before the notes below, as it also empties the note.
    clearHighlight();
    // Rows no board places by their times are named too, with why.
    QVector<PlanFinder::Match> hidden = PlanFinder::findHidden(*m_rows, query, axis());
    if (database) {
        for (const PlanFinder::Match &m : PlanFinder::findHidden(*m_sokSet, query, axis())) {
            // A row found in both sets is named once, in the form the plan's own rows give it.
            if (std::none_of(hidden.begin(), hidden.end(), [&](const PlanFinder::Match &h) { return h.key == m.key; }))
                hidden.append(m);
        }
    }
    for (const PlanFinder::Match &m : offResource) {
        PlanFinder::Match off = m;
        // Marks the row with the reason that the choice of text below looks for.
        off.hidden = DaySource::NoResource;
        hidden.append(off);
    }
    if (hidden.isEmpty()) {
        setNote(tr("Ingen planering för %1").arg(query));
        return;
    }
    // The one Enter would have gone to: from today on, else the nearest
    // before; one whose time cannot be read when no other is.
    QVector<PlanFinder::Match> timed;
    for (const PlanFinder::Match &m : hidden) {
        if (m.start.isValid())
            timed.append(m);
    }
    PlanFinder::sortByTime(timed);
    // firstIndex needs at least one row with a time; without any, the first hidden row is named.
    const PlanFinder::Match &m = timed.isEmpty() ? hidden.first() : timed.at(PlanFinder::firstIndex(timed, Clock::today()));
    // "4711" is named by its number; an order that is empty, "0" or not a number is named by its
    // designation.
    const QString job = m.order.trimmed().toLongLong() > 0 ? m.order.trimmed() : m.designation.trimmed();
    if (m.hidden == DaySource::NoResource) {
        setNote(tr("%1 ligger på en resurs som vecka %2 inte har", "%1: order or designation, %2: week number")
                    .arg(job)
                    .arg(IsoWeek(m.monday)));
        return;
    }
    DaySource::NotShown why;
    why.reasons = m.hidden;
    why.day = m.day;
    why.badText = m.badText;
    const QString reason = DaySource::describeReasons(why, m_window->dbday1->planner()->Display);
    // A row whose time cannot be read has no week, so the note leaves the week out.
    if (m.monday.isValid()) {
        setNote(tr("%1 visas inte i vecka %2: %3", "%1: order or designation, %2: week number, %3: why")
                    .arg(job)
                    .arg(IsoWeek(m.monday))
                    .arg(reason));
    } else {
        setNote(tr("%1 visas inte: %2", "%1: order or designation, %2: why").arg(job, reason));
    }
}

void FindBar::show(Planner *board, PlannerItem *item, const PlanFinder::Match &match, int number, int count)
{
    // Key and start time let the next search go on from here, by key while the row exists and by
    // time once it is gone.
    m_currentKey = match.key;
    m_currentStart = match.start;
    m_order = match.order.trimmed();
    m_orderKey = match.key;
    // Comes before the repaint at the end, since the overlays ask for these keys while painting.
    collectKeys();
    board->selectItem(item);
    board->ensureItemVisible(item);
    // A single match needs no number, and the empty text removes an older note.
    setNote(count > 1 ? tr("%1 av %2", "the job found, of all found").arg(number).arg(count) : QString());
    repaintBoards();
}

void FindBar::collectKeys()
{
    m_keys.clear();
    // A job without an order number is outlined alone, by its own key; otherwise every row with
    // the same order number is.
    if (m_order.isEmpty()) {
        if (!m_orderKey.isEmpty())
            m_keys.insert(m_orderKey);
        return;
    }
    if (!m_rows || !m_rows->active())
        return;
    const int keyCol = m_rows->fieldIndex(QStringLiteral("Id"));
    const int orderCol = m_rows->fieldIndex(QStringLiteral("OrderhuvudId"));
    if (keyCol < 0 || orderCol < 0)
        return;
    const int n = m_rows->recordCount();
    // Only the order number is trimmed for comparing; the key is kept as it stands in the set.
    for (int i = 0; i < n; ++i) {
        if (m_rows->rawText(i, orderCol).trimmed() == m_order)
            m_keys.insert(m_rows->rawText(i, keyCol));
    }
}

void FindBar::dataSetOpened(DataSet *set)
{
    // The set is reopened whenever the window reads its plan, also during a week step of the find
    // itself.
    if (set != m_rows)
        return;
    // Resources are asked again after the plan is read, as the boards do;
    // not under a find that waits for its week step, which would only ask
    // the same lists again.
    if (!m_pending) {
        m_weekResources.clear();
        if (m_sokSet)
            m_sokSet->close();
    }
    // The outline lasts through refreshes: the order's rows are found anew.
    if (!m_order.isEmpty() || !m_orderKey.isEmpty()) {
        collectKeys();
        repaintBoards();
    }
}

void FindBar::repaintBoards()
{
    for (QWidget *overlay : m_overlays)
        overlay->update();
}
