/*
 * A move is undone or redone by giving the writer the placement expected in the row and the one to
 * put there; when it reports false the command turns obsolete and the undo stack deletes it.
 */
#include "planner/MoveCommand.h"

namespace {
constexpr int kArrowMoveId = 0x5a12;
}

MoveCommand::MoveCommand(qint64 key, const Placement &before, const Placement &after, bool byArrowKey,
                         const QString &label, Writer writer)
    : m_key(key), m_before(before), m_after(after), m_byArrowKey(byArrowKey), m_writer(std::move(writer))
{
    setText(label);
}

void MoveCommand::undo()
{
    if (!m_writer(m_key, m_after, m_before))
        setObsolete(true);
}

void MoveCommand::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    if (!m_writer(m_key, m_before, m_after))
        setObsolete(true);
}

int MoveCommand::id() const
{
    // Qt never tries to merge commands whose id is -1.
    return m_byArrowKey ? kArrowMoveId : -1;
}

bool MoveCommand::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    const auto *next = static_cast<const MoveCommand *>(other);
    // Only a press that went on from where this one left the row.
    if (next->m_key != m_key || next->m_before != m_after)
        return false;
    // m_before stays, so A to B followed by B to C becomes one step from A to C.
    m_after = next->m_after;
    setText(next->text());
    // Back where it started: nothing left to undo.
    if (m_after == m_before)
        setObsolete(true);
    return true;
}

void MoveCommand::setAfter(const Placement &after, const QString &label)
{
    m_after = after;
    setText(label);
}
