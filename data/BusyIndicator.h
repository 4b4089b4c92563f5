#pragma once

// The sign that the program waits for the database (the wait cursor). The
// data layer says when; what the user sees is installed from above, the way
// the message sink is. Nothing installed, or work on any thread but the
// application's (a fetch in the background): nothing is shown.
class BusyIndicator
{
public:
    virtual ~BusyIndicator() = default;
    virtual void busyStarted() = 0;
    virtual void busyEnded() = 0;
};

// Installs the indicator (not owned); nullptr removes it.
void setBusyIndicator(BusyIndicator *indicator);

// The busy sign while the database client works, ended when the scope is.
class BusyScope
{
public:
    BusyScope();
    ~BusyScope() { release(); }
    // Before a message: the user must see a normal pointer there.
    void release();

    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    // The indicator this scope started: it ends there, whatever is installed by then.
    BusyIndicator *m_started = nullptr;
};
