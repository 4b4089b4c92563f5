#pragma once

#include <QString>
#include <functional>
#include <utility>

// Every entry from Qt into the program's code (a slot, an event handler, a
// timer, a queued call) runs through here: an error ends in the general
// error report and never unwinds through Qt's frames, which are not built
// to be unwound.
namespace Guard {

// The general error report: the text in a plain message box.
void report(const QString &text);

// Runs code; an error is reported (AbortError silently) and false returned.
bool run(const std::function<void()> &code);

// Runs f and gives its value; after an error (reported) the fallback.
template <typename R, typename F>
R value(R fallback, F f)
{
    R result = std::move(fallback);
    run([&] { result = f(); });
    return result;
}

// A slot for connect() that runs f through run(). It takes the arguments f
// takes (Qt drops a signal's last ones to fit, as for any functor).
template <typename F>
auto slot(F f)
{
    return [g = std::move(f)](auto &&...args)
               -> decltype(std::declval<const F &>()(std::forward<decltype(args)>(args)...), void()) {
        run([&] { g(std::forward<decltype(args)>(args)...); });
    };
}

} // namespace Guard
