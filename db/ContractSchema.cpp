#include "db/ContractSchema.h"

#include "core/AppError.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace ContractSchema {

namespace {

const char kSchemaResource[] = ":/contract/schema.sql";

QString schemaText()
{
    QFile file(QString::fromLatin1(kSchemaResource));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Could not read the schema %1: %2").arg(file.fileName(), file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// Splits on the semicolons that end statements: not those in quotes or
// comments. Comments between statements are dropped; a statement keeps the
// ones inside it (SQLite keeps them in its copy of a CREATE text).
QStringList split(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype start = -1; // first character of the statement under way
    qsizetype i = 0;
    auto flush = [&](qsizetype end) {
        if (start >= 0)
            out << text.mid(start, end - start).trimmed();
        start = -1;
    };
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (c == QLatin1Char(';')) {
            flush(i);
            ++i;
            continue;
        }
        if (!c.isSpace() && start < 0)
            start = i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote inside is the quote itself: it closes and opens again.
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        ++i;
    }
    flush(n);
    return out;
}

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw AppError(QStringLiteral("%1: %2").arg(what, error.text()));
}

} // namespace

void create(QSqlDatabase db)
{
    const QStringList all = split(schemaText());
    if (!db.isOpen())
        throw AppError(QStringLiteral("The database is not open"));
    if (!db.transaction())
        fail(QStringLiteral("Could not begin a transaction"), db.lastError());
    for (const QString &sql : all) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QSqlError error = q.lastError();
            q.finish();
            db.rollback();
            fail(QStringLiteral("Could not run \"%1\"").arg(sql.section(QLatin1Char('\n'), 0, 0)), error);
        }
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        fail(QStringLiteral("Could not commit"), error);
    }
}

} // namespace ContractSchema
