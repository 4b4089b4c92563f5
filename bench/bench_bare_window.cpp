// A bare Qt window, shown and painted once: what bench_startup compares the
// plan window's start-up with.

#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>


int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Vecka 51")));
    window.resize(1600, 1000);
    FirstPaint paint(&window);
    window.show();
    paint.wait();
    return 0;
}
