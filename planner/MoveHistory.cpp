/*
 * Wraps an undo stack and keeps the address of the command last pushed, so that a caller can amend
 * that step through lastPushed() for as long as it is the next one to undo.
 */
#include "planner/MoveHistory.h"

#include <QUndoStack>

MoveHistory::MoveHistory(QObject *parent)
    : QObject(parent), m_stack(new QUndoStack(this))
{
    // Qt accepts a limit only while the stack is empty, so it is set before anything is pushed.
    m_stack->setUndoLimit(100);
    connect(m_stack, &QUndoStack::indexChanged, this, &MoveHistory::changed);
    connect(m_stack, &QUndoStack::undoTextChanged, this, &MoveHistory::changed);
    connect(m_stack, &QUndoStack::redoTextChanged, this, &MoveHistory::changed);
}

void MoveHistory::push(MoveCommand *command)
{
    // The stack may delete the command (merged into the step before, or
    // merged back to nothing): only addresses are compared afterwards.
    m_stack->push(command);
    // index() counts the applied steps, so the one before it is what undo takes; 0 means there is
    // none.
    const QUndoCommand *top = m_stack->index() > 0 ? m_stack->command(m_stack->index() - 1) : nullptr;
    if (top == command)
        m_last = command;
    else if (top != m_last)
        m_last = nullptr;
}

MoveCommand *MoveHistory::lastPushed() const
{
    const int top = m_stack->index() - 1;
    if (!m_last || top < 0 || m_stack->command(top) != m_last)
        return nullptr;
    return m_last;
}

bool MoveHistory::canUndo() const
{
    return m_stack->canUndo();
}

bool MoveHistory::canRedo() const
{
    return m_stack->canRedo();
}

void MoveHistory::undo()
{
    m_stack->undo();
}

void MoveHistory::redo()
{
    m_stack->redo();
}

QString MoveHistory::undoText() const
{
    return m_stack->undoText();
}

QString MoveHistory::redoText() const
{
    return m_stack->redoText();
}
