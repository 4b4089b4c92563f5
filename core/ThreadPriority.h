#pragma once

// Lets the calling thread give way to the others of the program when they
// want the same processor: for background work the window must not wait on.
void lowerCurrentThreadPriority();
