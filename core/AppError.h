#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one family of errors: each carries the exact text the user is shown.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text to number or date conversion failed.
class ConvertError : public AppError
{
public:
    using AppError::AppError;
};

// An error the database client raised for the connection; it has already
// been through the connection's error handler when it is thrown.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

// A conditional write met someone else's change: the row changed since it
// was read, held by another session's lock longer than the write waits, or
// deleted. Nothing was stored. It does not pass the connection's error
// handler; whoever asked for the write decides what the user is told.
class ConflictError : public AppError
{
public:
    enum class Kind { Changed, Locked, Deleted };
    explicit ConflictError(QString message, Kind kind = Kind::Changed)
        : AppError(std::move(message)), m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A list was indexed outside its bounds.
class ListError : public AppError
{
public:
    using AppError::AppError;
};

// Ends the operation under way without a message (the general error report
// stays silent), for work that must not go on once the program is ending.
class AbortError : public AppError
{
public:
    AbortError() : AppError(QStringLiteral("Operation aborted")) {}
};
