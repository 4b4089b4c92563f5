#include "AppLog.h"
#include "Application.h"
#include "Program.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    // A log that cannot be written leaves the program as it is.
    AppLog::open(AppLog::defaultPath());
    installMessageBoxSink();
    // The program's own folder, with links resolved: an installed program is
    // started through a link elsewhere and still reads its files beside it.
    const int status = runProgram(app, app.arguments().mid(1), QCoreApplication::applicationDirPath());
    AppLog::close();
    return status;
}
