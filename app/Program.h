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

// Overwrites the value of every /P switch in argv, the process's own
// argument memory, where every local user could read it in the process
// list. Read the arguments first: QCoreApplication::arguments() reads argv
// again each time. Everything that logs in later, the background fetch's
// second login included, takes the password from the list read before.
void hidePasswordArguments(int argc, char **argv);

namespace ExitStatus {
constexpr int Normal = 0;
constexpr int AfterFailure = 1;
}
