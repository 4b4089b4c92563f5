/*
 * Tests how ItemMarkup turns text with a few tags into lines of runs, how that text reads without
 * markup, and how a laid-out markup paints and finds links under a point. The parsing tests
 * flatten the result with describe(), so one table row can state a whole expected structure. The
 * later tests call layout() with a font and a width first, because the line height, hits and
 * pixels they check follow from it. Link positions are measured with QFontMetrics instead of
 * written as pixels, so they follow whichever font the machine supplies.
 */
#include "board/ItemMarkup.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

using Run = ItemMarkup::Run;

// "text|b|l" per run: b = bold, l = link index; runs joined by ",", lines by " / ".
static QString describe(const ItemMarkup &m)
{
    QStringList lines;
    for (const auto &line : m.lines()) {
        QStringList runs;
        for (const Run &r : line)
            runs << QStringLiteral("%1|%2|%3").arg(r.text).arg(r.bold ? 1 : 0).arg(r.link);
        lines << runs.join(QLatin1Char(','));
    }
    // An empty line adds no text between its separators: four lines of which only the second has a
    // run give " / (3/8)|1|0 /  / ".
    return lines.join(QStringLiteral(" / "));
}

class TestItemMarkup : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("plain") << "Svets 4711" << "Svets 4711|0|-1" << QStringList();
        QTest::newRow("bold") << "a<b>b</b>c" << "a|0|-1,b|1|-1,c|0|-1" << QStringList();
        QTest::newRow("break") << "a<br>b" << "a|0|-1 / b|0|-1" << QStringList();
        // Dropped without a trace, unlike a tag such as <i>, which stays in the text as typed.
        QTest::newRow("h1 ignored") << "<h1>x</h1>" << "x|0|-1" << QStringList();
        // The body of every planning item: empty line, bold link, two empty lines.
        QTest::newRow("link line")
            << "<br><b><h1><A href=\"4711\">(3/8)</A></b></h1><br><br>"
            << " / (3/8)|1|0 /  / " << QStringList{"4711"};
        QTest::newRow("empty target") << "<A href=\"\">(0/0)</A>" << "(0/0)|0|0" << QStringList{""};
        // The target "-5" is only text in links(); the run holds its index 0, and -1 in a run
        // means no link.
        QTest::newRow("negative target") << "<A href=\"-5\">x</A>y" << "x|0|0,y|0|-1" << QStringList{"-5"};
        QTest::newRow("tags without regard to case") << "<B>x</B><BR><a href=\"7\">y</a>"
                                                       << "x|1|-1 / y|0|0" << QStringList{"7"};
        // The space between the links is a run of its own with -1, so the gap belongs to neither
        // link.
        QTest::newRow("two links") << "<A href=\"1\">a</A> <A href=\"2\">b</A>" << "a|0|0, |0|-1,b|0|1"
                                   << QStringList{"1", "2"};
        // Database text is never markup beyond the known tags.
        QTest::newRow("unknown tag literal") << "R<i>r</i> <50mm" << "R<i>r</i> <50mm|0|-1" << QStringList();
        QTest::newRow("unclosed link tag literal") << "<A href=\"1\"" << "<A href=\"1\"|0|-1" << QStringList();
        // The > inside the quotes does not end the tag; the target runs to the closing quote.
        QTest::newRow("target with >") << "<A href=\"a>b\">t</A>" << "t|0|0" << QStringList{"a>b"};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QFETCH(QStringList, links);
        const ItemMarkup m = ItemMarkup::parse(text);
        QCOMPARE(describe(m), runs);
        // describe() shows only link indices, so the targets need this second comparison.
        QCOMPARE(m.links(), links);
    }

    void listEntriesAreLines()
    {
        // Bold carries over from one entry to the next: c is still bold because only the second
        // entry closes the tag.
        const ItemMarkup m = ItemMarkup::parse(QStringList{"a<b>b", "c</b>d"});
        QCOMPARE(describe(m), QStringLiteral("a|0|-1,b|1|-1 / c|1|-1,d|0|-1"));
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("link line") << "<br><b><h1><A href=\"4711\">(3/8)</A></b></h1><br><br>" << "(3/8)";
        QTest::newRow("title") << "<b>Vecka 51</b>" << "Vecka 51";
        // Empty lines between texts are kept, while the "link line" row loses those at its start
        // and end.
        QTest::newRow("lines") << "a<br>b<br><br>c" << "a\nb\n\nc";
        QTest::newRow("empty") << "" << "";
    }
    void plainText()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(ItemMarkup::plainText(text), plain);
    }

    // Hit-testing finds the link only where its text is drawn.
    void linkAt()
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        const ItemMarkup m = ItemMarkup::parse(QStringLiteral("<br>ab <b><A href=\"4711\">(3/8)</A></b><br><br>"));
        m.layout(font, 200);
        const int lh = m.lineHeight();
        QVERIFY(lh > 0);
        // One leading break, the link line and two trailing breaks make four lines, and the empty
        // ones count at full height.
        QCOMPARE(m.height(), 4 * lh);
        QFont bold = font;
        bold.setBold(true);
        // The prefix is measured in the regular font and the link in bold, as each is drawn; one
        // font for both would misplace the link's edges.
        const int prefix = QFontMetrics(font).horizontalAdvance(QStringLiteral("ab "));
        const int linkWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("(3/8)"));
        // The middle of the second line: with a line height of 13 this is 13 + 6 = 19, inside 13
        // to 25.
        const int y = lh + lh / 2;
        QCOMPARE(m.linkAt(QPoint(prefix + 1, y), 4 * lh), 0);
        QCOMPARE(m.linkAt(QPoint(prefix + linkWidth - 1, y), 4 * lh), 0);
        QCOMPARE(m.linkAt(QPoint(prefix - 2, y), 4 * lh), -1);          // plain text before it
        QCOMPARE(m.linkAt(QPoint(prefix + linkWidth + 2, y), 4 * lh), -1); // behind it
        QCOMPARE(m.linkAt(QPoint(prefix + 1, lh / 2), 4 * lh), -1);     // the empty line above
        // A link line that does not fit into the height is neither drawn nor hit.
        QCOMPARE(m.linkAt(QPoint(prefix + 1, y), lh + 2), -1);
        // Lines left out for lack of height do not count as shortened; the narrower widths below
        // do.
        QVERIFY(!m.shortened());
        // Too narrow for the whole link: it is never cut, it shows as an
        // ellipsis that still leads to it, or not at all.
        const int dots = QFontMetrics(bold).horizontalAdvance(QString(QChar(0x2026)));
        // One pixel more than the ellipsis needs; the layout further down has one pixel less, so
        // the two widths enclose the limit.
        m.layout(font, prefix + dots + 1);
        QVERIFY(m.shortened());
        QCOMPARE(m.linkAt(QPoint(prefix + 1, y), 4 * lh), 0);
        QCOMPARE(m.linkAt(QPoint(prefix + dots + 2, y), 4 * lh), -1);
        m.layout(font, prefix + dots - 1);
        QVERIFY(m.shortened());
        QCOMPARE(m.linkAt(QPoint(prefix + 1, y), 4 * lh), -1);
    }
    // A layout is shared between markups only where lines, font, width and
    // kept start all match: what each paints is its own.
    void equalMarkupsShareLayouts()
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(11);
        QFont other = font;
        other.setPixelSize(15);
        // The image has room for the 200 pixel layouts at offset 2 and for the height of 36, so
        // differences between markups are not lost at its edges.
        auto painted = [](const ItemMarkup &m) {
            QImage image(220, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            m.paint(p, QPoint(2, 2), 36, Qt::black, Qt::blue);
            return image;
        };
        const QString text = QStringLiteral("<b>10203</b> Svetsning ram");
        const ItemMarkup first = ItemMarkup::parse(text);
        first.layout(font, 200);
        const QImage wide = painted(first);

        const ItemMarkup same = ItemMarkup::parse(text);
        same.layout(font, 200);
        QCOMPARE(painted(same), wide);
        QVERIFY(!same.shortened());

        const ItemMarkup narrow = ItemMarkup::parse(text);
        narrow.layout(font, 40, 5);
        QVERIFY(narrow.shortened());
        QVERIFY(painted(narrow) != wide);

        // The same characters without bold: a layout looked up by plain text alone would wrongly
        // paint these like the first.
        const ItemMarkup plain = ItemMarkup::parse(QStringLiteral("10203 Svetsning ram"));
        plain.layout(font, 200);
        QVERIFY(painted(plain) != wide);

        const ItemMarkup larger = ItemMarkup::parse(text);
        larger.layout(other, 200);
        QVERIFY(larger.lineHeight() > first.lineHeight());

        // Same characters and weight as the first markup, with only the link added. The same point
        // must hit here and miss in the unlinked one, so links have to count when layouts are
        // compared.
        const ItemMarkup linked = ItemMarkup::parse(QStringLiteral("<b><A href=\"1\">10203</A></b> Svetsning ram"));
        linked.layout(font, 200);
        QCOMPARE(linked.linkAt(QPoint(3, first.lineHeight() / 2), 36), 0);
        QCOMPARE(same.linkAt(QPoint(3, first.lineHeight() / 2), 36), -1);
        // The first keeps its own layout after the others.
        QCOMPARE(painted(first), wide);
    }
};

QTEST_MAIN(TestItemMarkup)
#include "tst_itemmarkup.moc"
