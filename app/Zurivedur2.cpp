#include "Application.h"
#include "Connection.h"
#include "DarkStyle.h"
#include "Datamodule.h"
#include "EditNew.h"
#include "Termination.h"
#include "fPlanner.h"

#include <QScreen>

#include <memory>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    installMessageBoxSink();
    // The hint controller exists before any window of the program.
    EditNewInitialize();
    applyDarkStyle(app);

    auto module = std::make_unique<Tdm>(app.arguments().mid(1), QCoreApplication::applicationDirPath());
    Application::runGuarded([&] { module->DataModuleCreate(); });

    auto window = std::make_unique<TfrmPlanner>();
    frmPlanner = window.get();
    // Without a window manager a maximise request is ignored: fill the screen then too.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    Application::runGuarded([&] { window->showMaximized(); });

    Termination::mainLoopStarting();
    const int rc = app.exec();

    frmPlanner = nullptr;
    window.reset();
    EditNewFinalize();
    module.reset();
    return rc;
}
