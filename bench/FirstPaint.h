#pragma once

// Waits for a window's first paint: the start-up benchmarks' finish line.
// Qt only, so the bare window links nothing of ours.

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window) { window->installEventFilter(this); }

    void wait()
    {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// The bare window the plan window is measured against, shown and painted once.
inline void showBareWindowOnce()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Vecka 51")));
    window.resize(1600, 1000);
    FirstPaint paint(&window);
    window.show();
    paint.wait();
}
