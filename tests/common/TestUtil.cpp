#include "RecordingMessageSink.h"
