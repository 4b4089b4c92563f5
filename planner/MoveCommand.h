#pragma once

#include <QUndoCommand>
#include <QVariant>
#include <functional>

// Where a planning row lies: its placement columns as stored (the time
// texts as text, the resource as its number; a null column is an invalid
// QVariant).
struct Placement
{
    QVariant start;
    QVariant end;
    QVariant resource;

    bool operator==(const Placement &o) const { return start == o.start && end == o.end && resource == o.resource; }
    bool operator!=(const Placement &o) const { return !(*this == o); }
};

// One stored move of a planning row. Undo writes the old placement where the
// row still holds the new one, redo the new where it still holds the old:
// a later change by someone else is never written over. The move is already
// stored when the command is pushed, so the first redo writes nothing.
class MoveCommand : public QUndoCommand
{
public:
    // Writes values into the row with the key while it holds expected. Must
    // not throw (the undo stack is not made for it): false means nothing was
    // stored and the command can never be carried out again.
    using Writer = std::function<bool(qint64 key, const Placement &expected, const Placement &values)>;

    MoveCommand(qint64 key, const Placement &before, const Placement &after, bool byArrowKey, const QString &label,
                Writer writer);

    void undo() override;
    void redo() override;
    // Arrow presses on one row merge into one step.
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    qint64 key() const { return m_key; }
    const Placement &before() const { return m_before; }
    const Placement &after() const { return m_after; }
    // The board may store the move once more, to the minute: that is then
    // what undo finds in the row.
    void setAfter(const Placement &after, const QString &label);

private:
    qint64 m_key;
    Placement m_before;
    Placement m_after;
    bool m_byArrowKey;
    bool m_pushed = false;
    Writer m_writer;
};
