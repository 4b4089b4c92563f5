#pragma once

#include <QApplication>
#include <QIcon>
#include <functional>

// The application object: every exception that escapes a handler ends in the
// general error report (a message box with its text) and the program goes on;
// nothing is thrown through the event loop.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The general error report.
    static void reportError(const QString &text);
    // Runs code outside the event loop's protection with the same report.
    static void runGuarded(const std::function<void()> &code);
};

// Plain message boxes with an OK button, for the message sink.
void installMessageBoxSink();

// The version of the build (the project's one version).
QString programVersion();

// The program's icon, a week board, from its PNGs (16 to 256 px).
QIcon programIcon();
