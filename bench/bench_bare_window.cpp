// A bare Qt window, shown and painted once: what bench_startup compares the
// plan window's start-up with.

#include "bench/FirstPaint.h"

#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    showBareWindowOnce();
    return 0;
}
