// The item markup: parse, lay out, paint into an image and look up links, the
// way a board item does with text from the database. Input: a width byte,
// then the item's lines separated by line breaks.
#include "board/ItemMarkup.h"
#include "fuzz/FuzzSupport.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int width = 1 + data[0];
    const QStringList lines = fuzzText(data + 1, size - 1).split(QLatin1Char('\n'));

    const ItemMarkup m = ItemMarkup::parse(lines);
    FUZZ_CHECK(m.lines().size() >= lines.size());
    for (const ItemMarkup::Line &line : m.lines()) {
        for (const ItemMarkup::Run &run : line) {
            FUZZ_CHECK(!run.text.isEmpty());
            FUZZ_CHECK(run.link >= -1 && run.link < m.links().size());
        }
    }
    // Plain text keeps no tag the markup knows.
    const QString plain = m.plainText();
    FUZZ_CHECK(plain == ItemMarkup::plainText(lines));

    static QFont font = [] {
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(11);
        return f;
    }();
    m.layout(font, width);
    FUZZ_CHECK(m.lineHeight() > 0);
    FUZZ_CHECK(m.height() == m.lineHeight() * m.lines().size());

    static QImage image(260, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        m.paint(painter, QPoint(2, 2), 116, Qt::white, Qt::cyan);
        m.paintCentered(painter, QRect(0, 0, width, 20), Qt::white);
    }
    for (int y = -4; y < m.height() + 8; y += 3) {
        for (int x = -4; x < width + 12; x += 5) {
            const int link = m.linkAt(QPoint(x, y), m.height());
            FUZZ_CHECK(link >= -1 && link < m.links().size());
            // Nothing is found below what may be drawn.
            if (y >= m.lineHeight())
                FUZZ_CHECK(m.linkAt(QPoint(x, y), m.lineHeight()) == -1);
        }
    }
    return 0;
}
