#pragma once

#include "core/MessageSink.h"

#include <QStringList>

// Records the messages a user would have been shown; installs itself for its lifetime.
class RecordingMessageSink : public MessageSink
{
public:
    RecordingMessageSink() { setMessageSink(this); }
    ~RecordingMessageSink() override { setMessageSink(nullptr); }
    void showMessage(const QString &text) override { messages.append(text); }
    QStringList messages;
};
