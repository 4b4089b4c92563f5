/*
 * Finds caption colours that stay legible along a shaded background. readableCaption measures the
 * wanted text with minContrastOnShade, and only when that falls short searches for black or white
 * text with a shifted far end. Results stay in a cache shared by all calls.
 */
#include "board/Contrast.h"

#include <QHash>

#include <cmath>

namespace {

constexpr double kTextContrast = 4.5;

double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

QColor towards(const QColor &c, const QColor &target, int step)
{
    return mix(c, target, std::min(1.0, step / 16.0));
}

} // namespace

double relativeLuminance(const QColor &c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Lighter over darker, so argument order does not matter; black on white gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double minContrastOnShade(const QColor &text, const QColor &from, const QColor &to)
{
    double worst = 21.0;
    // Blends between the ends are sampled too, since mid-tone text can match one of them while
    // contrasting with both ends.
    for (int i = 0; i <= 20; ++i)
        worst = std::min(worst, contrastRatio(text, mix(from, to, i / 20.0)));
    return worst;
}

CaptionColors readableCaption(TColor from, TColor to, TColor text)
{
    // Painted for every caption: looked up by the two shade colours.
    struct Entry
    {
        TColor text;
        CaptionColors result;
    };
    static QHash<quint64, Entry> cache;
    const quint64 key = (quint64(from & 0xFFFFFF) << 24) | quint64(to & 0xFFFFFF);
    const auto it = cache.constFind(key);
    // The text colour is not in the key, so an entry made for another one counts as a miss and is
    // replaced below.
    if (it != cache.constEnd() && it->text == text)
        return it->result;

    const QColor a = toQColor(from);
    const QColor b = toQColor(to);
    CaptionColors result{text, to};
    if (minContrastOnShade(toQColor(text), a, b) < kTextContrast) {
        // Black or white, whichever needs the smaller change of the far end;
        // black on a tie.
        double best = -1;
        // A pair passes by step 16 at the latest: the ratios of black and white to `from` multiply
        // to 21, so one is at least 4.58, and the far end moves away from that text colour.
        for (int step = 0; step <= 16 && best < kTextContrast; ++step) {
            for (const TColor candidate : {clBlack, clWhite}) {
                const QColor c = toQColor(candidate);
                const QColor end = towards(b, candidate == clBlack ? QColor(Qt::white) : QColor(Qt::black), step);
                const double worst = minContrastOnShade(c, a, end);
                if (worst > best) {
                    best = worst;
                    result = CaptionColors{candidate, toTColor(end)};
                }
                if (worst >= kTextContrast)
                    break;
            }
        }
    }
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(key, Entry{text, result});
    return result;
}
