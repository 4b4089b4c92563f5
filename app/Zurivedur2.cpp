#include "app/Application.h"
#include "app/LoginDialog.h"
#include "app/Program.h"
#include "app/WaitCursor.h"
#include "core/AppLog.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    // Read once, before the password in them is hidden: from then on argv
    // and QCoreApplication::arguments() hold "/Pxxx…" instead.
    const QStringList args = app.arguments().mid(1);
    hidePasswordArguments(argc, argv);
    // A log that cannot be written leaves the program as it is.
    AppLog::open(AppLog::defaultPath());
    installMessageBoxSink();
    installLoginDialog();
    installWaitCursor();
    // The program's own folder, with links resolved: an installed program is
    // started through a link elsewhere and still reads its files beside it.
    const int status = runProgram(app, args, QCoreApplication::applicationDirPath());
    AppLog::close();
    return status;
}
