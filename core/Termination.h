#pragma once

#include <functional>

// A request to end the program. The code that asks goes on; the main loop ends
// when it next gets control. A quit posted alone would be lost to the nested
// loop of a message box shown meanwhile, so the request is a flag that is
// checked again until the loop can act on it.
namespace Termination {
void request();
bool requested();

// Called by the program just before its main loop starts: from then on a
// request ends the loop (and one already made ends it at once).
void mainLoopStarting();

// While this returns true (a message box is up) the quit waits, so the user
// can read what explains the failure.
void setDeferWhile(std::function<bool()> predicate);

// Tests: forget a request and the loop state.
void reset();
}
