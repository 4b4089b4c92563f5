#pragma once

#include <QString>

// Every plain message box of the program goes through one sink, so tests can
// record what a user would have been shown.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString &text) = 0;
};

// Installs the sink (not owned); nullptr restores the default, which writes to stderr.
void setMessageSink(MessageSink *sink);
MessageSink *messageSink();
// Logs text and shows it, cut to maxMessageLength: a message box lays out
// every character it gets.
void showMessage(const QString &text);
constexpr qsizetype maxMessageLength = 2000;
