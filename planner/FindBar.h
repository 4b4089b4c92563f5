#pragma once

#include "data/DataSet.h"
#include "planner/PlanFinder.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class Planner;
class PlannerItem;
class QLabel;
class QLineEdit;
class TfrmPlanner;

// The search field of the top bar: an order number or part of a designation.
// Enter goes to the first planned row of it from today on (else the nearest
// before), Enter again or F3 to the next; the row's item is selected and
// scrolled into view, and every item of its order is outlined on the boards
// until the field is cleared or Escape is pressed. It searches the planning
// rows already read and, once the window reads in the background, the rows
// the database finds for it in every week (at most Tdm::kSokRows); moving
// to another week is a week step of the window.
// Only rows a board can show count: whether a week has a row's resource
// comes from the board showing that week, else from the resource procedure,
// asked once per week until the plan is read again. Once the window reads in the background, a
// find that needs those lists or a week step goes on when they are in.
class FindBar : public QWidget, private DataSetObserver
{
    Q_OBJECT
public:
    explicit FindBar(TfrmPlanner *window);
    ~FindBar() override;

    QLineEdit *field() const { return m_edit; }
    // The quiet note inside the field ("Ingen planering för 10234", "1 av 3").
    QString note() const;

    // Enter: the first match, or the next one when the text is unchanged
    // since the last match was shown.
    void findFromField();
    void findFirst();
    void findNext();
    // Ends the outline and forgets the current match (Escape).
    void clearHighlight();

    // The order whose items are outlined ("" when none).
    QString highlightedOrder() const { return m_order; }
    bool isHighlighted(const PlannerItem *item) const;
    bool hasHighlight() const { return !m_keys.isEmpty(); }
    // A find waits for the database (resource lists, or its week step).
    bool waiting() const { return m_pending.has_value(); }
    // The key of the row shown last ("" when none).
    QString currentKey() const { return m_currentKey; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dataSetOpened(DataSet *set) override;
    void search(bool next);
    // The search from the current match (next) or from today; origin is
    // the week to go back to when no row is found, moved whether it has left it.
    void run(bool next, const QDate &origin, bool moved);
    // After a background read: a find waiting for its week step goes on.
    void resume();
    // The weeks of found rows whose resource lists are not at hand, asked on
    // the fetching thread; true when the find goes on once they are in.
    bool askWeekResources(const QVector<PlanFinder::Match> &found, bool next, const QDate &origin, bool moved);
    // The query's rows over all weeks, asked of the database on the fetching
    // thread; true when the find goes on once they are in.
    bool askDatabase(const QString &query, bool next, const QDate &origin, bool moved);
    bool weekKnown(const QDate &monday) const;
    Planner *boardShowing(const QDate &monday) const;
    // Whether the week of monday has the resource, so that a board places
    // a row of it there.
    bool weekHasResource(const QDate &monday, qint64 resource);
    void show(Planner *board, PlannerItem *item, const PlanFinder::Match &match, int number, int count);
    void setNote(const QString &text);
    void collectKeys();
    void repaintBoards();
    PlanFinder::Axis axis() const;

    TfrmPlanner *m_window;
    QLineEdit *m_edit = nullptr;
    QLabel *m_note = nullptr;
    QString m_fullNote;
    QString m_tip;
    QPointer<DataSet> m_rows;

    QString m_query;            // the text the current match was found for
    QString m_currentKey;
    QDateTime m_currentStart;
    QSet<QString> m_unplaced;   // keys no board placed, for this query
    QString m_order;            // outlined order ("" for none)
    QString m_orderKey;         // the row outlined alone when it has no order
    QSet<QString> m_keys;       // keys of the outlined items' rows
    QVector<QWidget *> m_overlays;
    DataSet *m_weekResourceSet = nullptr;
    // The database's answer for m_sokQuery (with finished orders or not),
    // kept until the plan is read again.
    DataSet *m_sokSet = nullptr;
    QString m_sokQuery;
    bool m_sokAll = false;
    QHash<QDate, QSet<qint64>> m_weekResources; // weeks no board showed, as asked
    // A find waiting for the database: for resource lists (no target) or for
    // its week step to show target. id tells a later find from it; weeks is
    // the week asked for when the wait began, so a week step of the
    // planner's own meanwhile ends the find.
    struct Pending
    {
        int id = 0;
        bool next = false;
        QDate origin;
        bool moved = false;
        QDate target;
        QDate weeks;
    };
    std::optional<Pending> m_pending;
    int m_searchId = 0;
};
