#include "Datamodule.h"

#include "AppError.h"
#include "Connection.h"
#include "ConnectionFile.h"
#include "ConnectionProfile.h"
#include "MessageSink.h"
#include "Termination.h"

void Tdm::DataModuleCreate()
{
    FDConnection1->close();

    const ConnectionFile files;
    const ConnectionProfile profile =
        ConnectionProfile::choose(m_args, m_programFolder, files, m_settings, FDConnection1->Params);
    FDConnection1->Params = profile.params;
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
