/*
 * Opens the database connection with parameters chosen from the command line, the program folder
 * and the settings. Tdm::DataModuleCreate closes the connection, stores the chosen parameters,
 * hands the passwords to the log, logs the choice, shows the profile's messages and opens the
 * connection last. A file error leaves through AppError before that open. The helpers in the
 * unnamed namespace only build log texts.
 */
#include "data/Datamodule.h"

#include "core/AppError.h"
#include "core/AppLog.h"
#include "core/funclib.h"
#include "core/MessageSink.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/ConnectionFile.h"
#include "data/ConnectionProfile.h"

#include <QFileInfo>

namespace {
// Only the first two characters count, in either case: /Pabc and /pabc both match, and so does any
// longer argument that starts with them.
bool isPasswordSwitch(const QString &arg)
{
    return arg.left(2).compare(QLatin1String("/P"), Qt::CaseInsensitive) == 0;
}

// The command line as the log shows it: a password switch keeps only its name.
QString loggedArguments(const QStringList &args)
{
    QStringList shown;
    // /Pabc is logged as /P****, so not even the password's length shows. A bare /P carries no
    // value and is logged like other arguments.
    for (const QString &arg : args)
        shown << (isPasswordSwitch(arg) && arg.size() > 2 ? arg.left(2) + QStringLiteral("****") : elided(arg));
    return shown.isEmpty() ? QStringLiteral("(none)") : shown.join(QLatin1Char(' '));
}

QString describeFile(const QString &path)
{
    const QFileInfo info(path);
    QString text = QStringLiteral("connection file ") + elided(path);
    // exists() follows a link, so a link whose target is gone is logged with both its target and
    // the not-found note.
    if (info.isSymLink())
        text += QStringLiteral(" (link to %1)").arg(elided(info.symLinkTarget()));
    if (!info.exists())
        text += QStringLiteral(", not found or not readable");
    return text;
}

// The order of the branches matters: a connection file in the profile is named before a single
// switch is looked at.
void logProfile(const QStringList &args, const QString &programFolder, const ConnectionProfile &profile)
{
    AppLog::write(QStringLiteral("Arguments: ") + loggedArguments(args));
    QString chosen;
    if (args.isEmpty()) {
        QString path = profile.connectionFile;
        if (path.isEmpty()) {
            path = programFolder;
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            path += ConnectionProfile::defaultFileName();
        }
        chosen = describeFile(path);
    } else if (!profile.connectionFile.isEmpty()) {
        chosen = describeFile(profile.connectionFile);
    } else if (args.size() == 1) {
        const QString sw = args.first().left(2).toUpper();
        if (sw == QLatin1String("/H"))
            chosen = QStringLiteral("/H, the development workstation");
        else if (sw == QLatin1String("/A"))
            chosen = QStringLiteral("/A, the customer profile of the settings file");
        else
            chosen = QStringLiteral("the built-in list (argument not recognised)");
    } else {
        chosen = QStringLiteral("the switches given");
    }
    AppLog::write(QStringLiteral("Profile: ") + chosen);
}
}

void Tdm::DataModuleCreate()
{
    FDConnection1->close();

    const ConnectionFile files;
    const ConnectionProfile profile =
        ConnectionProfile::choose(m_args, m_programFolder, files, m_settings, FDConnection1->Params);
    FDConnection1->Params = profile.params;
    // Has to come before logProfile, so that the log knows the passwords before the arguments are
    // written.
    for (const QString &arg : m_args) {
        if (isPasswordSwitch(arg))
            AppLog::addSecret(arg.mid(2));
    }
    AppLog::addSecret(m_settings.customerPassword);
    logProfile(m_args, m_programFolder, profile);
    for (const QString &message : profile.messages)
        showMessage(message);
    if (profile.terminationRequested)
        Termination::request();
    // The list is left empty and the connection closed: the first data set
    // opened tries the empty list and ends the program through the error handler.
    if (profile.hasFileError())
        throw AppError(profile.fileError);

    FDConnection1->close();
    FDConnection1->LoginPrompt = profile.loginPrompt;
    FDConnection1->open();
}

void Tdm::FDConnection1Error(const QString &message)
{
    showMessage(QStringLiteral("TavikConnection-Exception:") + message);
    Termination::request();
}
