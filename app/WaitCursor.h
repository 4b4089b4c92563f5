#pragma once

#include "data/BusyIndicator.h"

// The data layer's busy sign as the wait cursor over the whole application
// (QApplication's override cursor, nested as the busy scopes nest).
class WaitCursor : public BusyIndicator
{
public:
    void busyStarted() override;
    void busyEnded() override;
};

// Makes the wait cursor the busy sign; the widget application must exist.
void installWaitCursor();
