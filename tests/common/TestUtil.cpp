#include "tests/common/RecordingMessageSink.h"
