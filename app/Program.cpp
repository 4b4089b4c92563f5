/*
 * Carries the program from its first log line to its exit status, and masks password switches in
 * argv. runProgram() sets up the hint controller, data module, translators and window in that
 * order, runs the event loop, then takes down the window, hint controller, module and translators.
 * Creating the module and showing the window run guarded, so an exception there does not skip the
 * teardown.
 */
#include "app/Program.h"

#include "app/Application.h"
#include "app/DarkStyle.h"
#include "app/Translations.h"
#include "core/AppLog.h"
#include "core/AppSettings.h"
#include "core/funclib.h"
#include "core/Language.h"
#include "core/Termination.h"
#include "core/UserSettings.h"
#include "data/Datamodule.h"
#include "hint/EditNew.h"
#include "planner/fPlanner.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>

#include <memory>

void hidePasswordArguments(int argc, char **argv)
{
    // Starts at 1 because argv[0] is the program's path, which may itself begin with "/p". A
    // switch "/Pabc" becomes "/Pxxx".
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (!arg || arg[0] != '/' || (arg[1] != 'P' && arg[1] != 'p'))
            continue;
        // As database command-line clients do: the length stays, the text goes.
        for (char *c = arg + 2; *c; ++c)
            *c = 'x';
    }
}

int runProgram(QApplication &app, const QStringList &args, const QString &programFolder)
{
    AppLog::write(QStringLiteral("Zurivedur2 %1 started (process %2), program folder %3")
                      .arg(programVersion())
                      .arg(QCoreApplication::applicationPid())
                      .arg(QDir::toNativeSeparators(programFolder)));

    // The hint controller exists before any window of the program.
    EditNewInitialize();
    applyDarkStyle(app);

    auto module = std::make_unique<Tdm>(args, programFolder);
    {
        const QFileInfo ini(QDir(programFolder).filePath(AppSettings::fileName()));
        AppLog::write(ini.exists() ? QStringLiteral("Settings: %1, caption \"%2\"")
                                         .arg(ini.filePath(), elided(module->settings().companyName))
                                   : QStringLiteral("Settings: %1 not found or not readable, defaults used").arg(ini.filePath()));
    }
    // Before any message or window: from here on every text is in the language chosen.
    AppLog::write(Translations::install(Language::choose(UserSettings::language(), module->settings().language),
                                        programFolder));
    Application::runGuarded([&] { module->DataModuleCreate(); });

    auto window = std::make_unique<TfrmPlanner>();
    frmPlanner = window.get();
    // Without a window manager a maximise request is ignored: fill the screen then too.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    Application::runGuarded([&] { window->showMaximized(); });

    Termination::mainLoopStarting();
    const int loopResult = app.exec();

    // Cleared before the window is destroyed, so code that runs during the destruction finds null
    // and not a dying window. The window goes before the module that was created ahead of it.
    frmPlanner = nullptr;
    window.reset();
    EditNewFinalize();
    module.reset();
    // The translators sit in a static list and would otherwise outlive the application object.
    Translations::remove();

    // A requested termination outranks the loop's own result: a loop that returned 0 still gives
    // status 1.
    const int status = Termination::requested() ? ExitStatus::AfterFailure : loopResult;
    AppLog::write(status == ExitStatus::AfterFailure
                      ? QStringLiteral("Ended after a failure, exit status %1").arg(status)
                      : QStringLiteral("Ended, exit status %1").arg(status));
    return status;
}
