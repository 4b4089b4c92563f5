#pragma once

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>
#include <vector>

class Planner;
class PlannerItem;
class BoardTextAccessible;
class BoardJobListAccessible;

// What a screen reader finds on a board: the board named by its week, its
// day and resource headers and hour labels as text, and a list of its jobs
// in keyboard order whose states follow the board's selection. Installed
// once for every board (Planner::Planner).
namespace PlannerAccessibility {
void install();
// The board's selected job changed from `from` to `to` (either may be null).
void selectionChanged(Planner *board, PlannerItem *from, PlannerItem *to);
// The jobs marked as changed by someone else changed: their descriptions.
void marksChanged(Planner *board, const QSet<QString> &keys);
// The board took the focus: its selected job, if any, has it now.
void focusChanged(Planner *board);
// The board's name for a listener: its title without markup and its days.
QString boardName(const Planner *board);
// A job's name (its caption without markup) and what a listener hears
// after it: where, when, and the item's own note.
QString jobName(const PlannerItem *item);
QString jobDescription(const PlannerItem *item);
} // namespace PlannerAccessibility

class PlannerAccessible : public QAccessibleWidget
{
public:
    explicit PlannerAccessible(QWidget *w);
    ~PlannerAccessible() override;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    Planner *board() const;
    BoardJobListAccessible *jobList() const;

    // Children before the job list: day headers, column headers, hour labels.
    enum class TextKind { Day, Column, Hour };
    int textCount(TextKind kind) const;
    QString textOf(TextKind kind, int index) const;
    // A column header's load in words; empty for the others.
    QString descriptionOf(TextKind kind, int index) const;
    QRect textRect(TextKind kind, int index) const; // widget coordinates

private:
    BoardTextAccessible *textChild(TextKind kind, int index) const;
    // Hour labels shown on the time column, as minutes from midnight.
    QVector<int> hours() const;

    mutable std::vector<BoardTextAccessible *> m_texts[3];
    mutable BoardJobListAccessible *m_jobs = nullptr;
};

// The list of a board's jobs: each job once (a job shown on several days
// at its first), by day, then resource, then start.
class BoardJobListAccessible : public QAccessibleInterface
{
public:
    explicit BoardJobListAccessible(PlannerAccessible *board);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override;

    const QVector<PlannerItem *> &jobs() const;

private:
    PlannerAccessible *m_board;
    mutable QVector<PlannerItem *> m_order;
    mutable quint64 m_generation = ~quint64(0);
};

// One job. Its object is the item, so it lives exactly as long as the item.
class BoardJobAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit BoardJobAccessible(PlannerItem *item);

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    PlannerItem *item() const;
};
