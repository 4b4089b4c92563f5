/*
 * Passes messages to the log and then to the installed sink, or to stderr when there is none.
 */
#include "core/MessageSink.h"

#include "core/AppLog.h"
#include "core/funclib.h"

#include <cstdio>

namespace {
class StderrSink : public MessageSink
{
public:
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

StderrSink g_stderrSink;
MessageSink *g_sink = nullptr;
}

void setMessageSink(MessageSink *sink)
{
    // The pointer is kept as it is, so the sink must outlive its use or be replaced with nullptr
    // first.
    g_sink = sink;
}

MessageSink *messageSink()
{
    return g_sink ? g_sink : &g_stderrSink;
}

void showMessage(const QString &text)
{
    // Logged before it is shown: a message box waits for the user.
    AppLog::write(QStringLiteral("Message: ") + text);
    messageSink()->showMessage(elided(text, maxMessageLength));
}
