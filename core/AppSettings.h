#pragma once

#include <QString>

// What the installation supplies beyond the command line and the connection
// file: one INI file, Zurivedur2.ini, beside the program. A missing file or
// entry gives the default.
class AppSettings
{
public:
    // Reads <folder>/Zurivedur2.ini.
    static AppSettings load(const QString &programFolder);
    static QString fileName() { return QStringLiteral("Zurivedur2.ini"); }
    // The language entry, the same in the user's own settings.
    static QString languageKey() { return QStringLiteral("Program/Language"); }

    QString companyName = QStringLiteral("Verkstaden AB");     // window caption
    QString sqlServerOdbcDriver = QStringLiteral("FreeTDS");   // ODBC driver serving SQL Server
    QString developmentHost = QStringLiteral("localhost");     // built-in list and "/H"
    QString customerServer;                                    // "/A": host\instance
    QString customerUser;                                      // "/A"
    QString customerPassword;                                  // "/A"
    int minColumnWidth = 68;                                   // narrowest board column, px at 100 %
    bool showLoad = true;                                      // load bars under the column names
    int busyTimeoutSeconds = 5;                                // longest wait of a move's write for a lock
    int changeCheckSeconds = 3;                                // between asks whether someone else changed the plan; 0: never
    QString language;                                          // "en": English texts; none: Swedish

    // The same wait in milliseconds, as the database clients take it.
    int busyTimeoutMs() const;
    // How long a move's write may take in all before it counts as failed:
    // the lock wait and a margin for the server's answer after it.
    int writeTimeoutSeconds() const;
    static constexpr int writeAnswerMarginSeconds = 3;
};
