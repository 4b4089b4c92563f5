/*
 * Runs code handed over by callers and turns an exception from it into a message and a false
 * result.
 */
#include "core/Guard.h"

#include "core/AppError.h"
#include "core/MessageSink.h"

#include <exception>

void Guard::report(const QString &text)
{
    showMessage(text);
}

bool Guard::run(const std::function<void()> &code)
{
    try {
        code();
        return true;
    } catch (const AbortError &) {
        // silent by design
    } catch (const AppError &e) {
        report(e.message());
    } catch (const std::exception &e) {
        // what() carries bytes in no stated encoding; they are read as the local 8-bit one.
        report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(QStringLiteral("Unknown error"));
    }
    return false;
}
