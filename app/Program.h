#pragma once

#include <QStringList>

class QApplication;

// The program's run from the style to the end of the message loop: data
// module, plan window, loop. Returns the exit status:
//   0  the user closed the window;
//   1  the program ended because termination was requested after a failure
//      (no connection file, a database error).
// Start, profile, connection, every message shown and the end go to the log
// when one is open (AppLog).
int runProgram(QApplication &app, const QStringList &args, const QString &programFolder);

namespace ExitStatus {
constexpr int Normal = 0;
constexpr int AfterFailure = 1;
}
