/*
 * Finds entries by one scan from the front of the list, on which both the presence test and the
 * value lookup rest.
 */
#include "data/ConnectionParams.h"

QString ConnectionParams::entryName(const QString &entry)
{
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    return entry.left(eq);
}

int ConnectionParams::indexOf(const QStringList &params, const QString &name)
{
    for (int i = 0; i < params.size(); ++i) {
        const QString n = entryName(params.at(i));
        // A null name must be skipped explicitly, since it compares equal to an empty one.
        if (!n.isNull() && n.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ConnectionParams::contains(const QStringList &params, const QString &name)
{
    return indexOf(params, name) >= 0;
}

QString ConnectionParams::value(const QStringList &params, const QString &name)
{
    const int i = indexOf(params, name);
    if (i < 0)
        return QString();
    const QString &entry = params.at(i);
    // Cuts at the first "=" only, so "Password=a=b" gives "a=b"; indexOf() has already ensured
    // there is one.
    return trimmed(entry.mid(entry.indexOf(QLatin1Char('=')) + 1));
}

QString ConnectionParams::trimmed(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    // Stopping at begin leaves an empty result for text that is all blanks.
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
