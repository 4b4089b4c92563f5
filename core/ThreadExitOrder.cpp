// Linked into every executable of a MinGW build, ahead of everything else.
//
// MinGW's runtime does a thread's exit work in the order of its thread keys:
// libgcc's emulated TLS frees the thread's thread_local storage under its
// key, libstdc++ runs the thread_local destructors under its own. Whoever
// first touches a thread_local creates the TLS key, and when that key comes
// first the destructors run on freed storage: Qt's regular-expression JIT
// stack crashes as each fetch thread ends, the loader swallows the fault,
// and the key lock the thread held hangs the process at exit. A thread-exit
// handler registered before any thread_local is touched gives libstdc++ the
// first key.
#include <cxxabi.h>

namespace {
void nothing(void *) {}
int anchor;
const int registered = (__cxxabiv1::__cxa_thread_atexit(nothing, &anchor, nullptr), 0);
}
