// The date-time text parser under several workstation locales: a text it
// accepts gives a valid wall-clock value whose storage form reads back to the
// same value (the storage form keeps whole seconds) in every locale; a text it
// refuses fails with the platform's message.
#include "core/AppError.h"
#include "core/funclib.h"
#include "fuzz/FuzzSupport.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
const QLocale &localeFor(uint8_t selector)
{
    static const QLocale locales[] = {
        QLocale::c(),
        QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::Finnish, QLocale::Finland),
    };
    return locales[selector % (sizeof locales / sizeof locales[0])];
}

QDateTime wholeSeconds(const QDateTime &value)
{
    const QTime t = value.time();
    return wallClock(value.date(), QTime(t.hour(), t.minute(), t.second()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QLocale &locale = localeFor(data[0]);
    QLocale::setDefault(locale);
    const QString text = fuzzText(data + 1, size - 1);

    QDateTime value;
    const bool ok = TryStrToDateTime(text, &value);
    try {
        const QDateTime thrown = StrToDateTime(text);
        if (!ok || thrown != value)
            fuzzFail("StrToDateTime differs from TryStrToDateTime", text);
    } catch (const ConvertError &e) {
        if (ok || e.message() != QStringLiteral("'%1' is not a valid date and time").arg(elided(text)))
            fuzzFail("StrToDateTime error", text, e.message());
    }
    if (!ok)
        return 0;

    FUZZ_CHECK(value.isValid());
    FUZZ_CHECK(value.timeSpec() == Qt::UTC);
    const QString stored = DateTimeToStorageText(value);
    static const QRegularExpression storageForm(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    if (!storageForm.match(stored).hasMatch())
        fuzzFail("storage form", text, stored);

    const QDateTime expected = wholeSeconds(value);
    for (uint8_t other : {data[0], uint8_t(0), uint8_t(1), uint8_t(2)}) {
        QLocale::setDefault(localeFor(other));
        QDateTime back;
        if (!TryStrToDateTime(stored, &back) || back != expected)
            fuzzFail("storage form does not read back", text, stored);
    }
    QLocale::setDefault(QLocale::c());
    return 0;
}
