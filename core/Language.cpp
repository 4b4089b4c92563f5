/*
 * Holds the code of the language shown and picks it from the settings. Codes pass through
 * normalised() before they are compared or stored, so source() can be matched by plain equality.
 */
#include "core/Language.h"

namespace {
QString g_current = QStringLiteral("sv");

QString normalised(const QString &code)
{
    // " sv-SE " gives "sv"; blank text gives an empty code, which callers take as no choice.
    return code.trimmed().toLower().section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
}
}

QString Language::source()
{
    return QStringLiteral("sv");
}

QString Language::choose(const QString &userChoice, const QString &installationChoice)
{
    for (const QString &choice : {userChoice, installationChoice}) {
        const QString code = normalised(choice);
        if (!code.isEmpty())
            return code;
    }
    return source();
}

QString Language::current()
{
    return g_current;
}

void Language::setCurrent(const QString &language)
{
    const QString code = normalised(language);
    // Only the code is recorded here; no translation is loaded.
    g_current = code.isEmpty() ? source() : code;
}

QLocale Language::locale()
{
    if (g_current == source())
        return QLocale(QLocale::Swedish, QLocale::Sweden);
    return QLocale(g_current);
}
