#pragma once

#include "planner/MoveCommand.h"

#include <QObject>
#include <QPointer>

class QUndoStack;

// The moves a planner can take back and do again: an undo stack of
// MoveCommands (at most 100), and a handle to the step the last push made
// or merged into, for the board's second write of the same move.
class MoveHistory : public QObject
{
    Q_OBJECT
public:
    explicit MoveHistory(QObject *parent = nullptr);

    QUndoStack *stack() const { return m_stack; }

    // Takes the command; arrow presses on one row merge into the step before.
    void push(MoveCommand *command);
    // The step the last push made or merged into, while it is still the one
    // undo would take; null otherwise.
    MoveCommand *lastPushed() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    QString undoText() const;
    QString redoText() const;

signals:
    // The steps, the position among them, or a step's text changed.
    void changed();

private:
    QUndoStack *m_stack;
    MoveCommand *m_last = nullptr;
};
