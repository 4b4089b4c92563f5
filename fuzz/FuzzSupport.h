#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a finding: libFuzzer keeps the input that led here.
#define FUZZ_CHECK(cond)                                                                            \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);           \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

// The same, showing the texts that disagree.
inline void fuzzFail(const char *what, const QString &a, const QString &b = QString())
{
    std::fprintf(stderr, "check failed: %s\n  [%s]\n  [%s]\n", what, a.toUtf8().constData(),
                 b.toUtf8().constData());
    std::abort();
}

// Fuzz bytes as text: UTF-8 where valid, each invalid byte as U+FFFD.
inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}
