// What a planner must be able to read on a board at every size: order
// numbers, link texts and resource names, at pixel ratios 1 and 2. Run once
// plainly and once with QT_SCALE_FACTOR=2 (read once per process).
#include "board/BoardPainter.h"
#include "board/Contrast.h"
#include "board/ItemMarkup.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "board/PlannerSettings.h"
#include "core/AppSettings.h"
#include "core/funclib.h"
#include "tests/board/RecordingDevice.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

namespace {

const QDate kMonday(2026, 12, 14);
const int kMinColumnWidth = AppSettings().minColumnWidth; // the installation's default

QString orderOf(int column) { return QString::number(24000 + column); }
QString linkOf(int column) { return QStringLiteral("(%1/15)").arg(10 + column % 6); }

// A week board as the plan window sets it up: resources "Laser 1".."Laser R"
// (names alike at the start), one order item of one hour in every column,
// two overlapping items in column 0.
void fill(Planner &pl, int resources)
{
    pl.MinColumnWidth = kMinColumnWidth;
    pl.setPositionGroup(resources);
    pl.setPositions(resources * 5);
    QStringList dates, names;
    for (int d = 0; d < 5; ++d)
        dates << kMonday.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
    for (int c = 0; c < resources * 5; ++c)
        names << QStringLiteral("Laser %1").arg(c % resources + 1);
    pl.Header.GroupCaptions = dates;
    pl.Header.Captions = names;
    pl.setCaptionTitle(QStringLiteral("<b>Vecka 51</b>"));
    for (int c = 0; c < resources * 5; ++c) {
        PlannerItem *item = pl.addItem(QString::number(c + 1));
        item->ItemPos = c;
        item->ItemBegin = 4 + (c % 3) * 4;
        item->ItemEnd = item->ItemBegin + 4;
        item->CaptionType = ctText;
        item->CaptionText = orderOf(c) + QStringLiteral("  Svetsning av ram");
        item->CaptionKeepLength = 5;
        item->CaptionFont.setBold(true);
        item->CaptionBkg = HexToTColor(QStringLiteral("$0080C0E0"));
        item->Completion = 38;
        item->CompletionDisplay = cdHorizontal;
        item->Text << QStringLiteral("<br><b><h1><A href=\"%1\">%2</A></b></h1><br><br>").arg(orderOf(c), linkOf(c));
    }
}

// Jobs of orders 24101.. overlapping from 16:00 on one machine (Wednesday,
// second resource), each two hours, a quarter later than the one before:
// they stand side by side in as many lanes. Fonts as the plan window's.
int addOverlapping(Planner &pl, int resources, int count)
{
    const int column = 2 * resources + 1;
    pl.beginUpdate();
    for (int k = 0; k < count; ++k) {
        const QString order = QString::number(24101 + k);
        PlannerItem *item = pl.addItem(QStringLiteral("ov%1").arg(k));
        item->ItemPos = column;
        item->ItemBegin = 36 + k;
        item->ItemEnd = item->ItemBegin + 8;
        item->CaptionType = ctText;
        item->CaptionText = order + QStringLiteral("  Laserskärning tjockplåt");
        item->CaptionKeepLength = 5;
        item->CaptionFont = pixelFont(QStringLiteral("Tahoma"), 11, true);
        item->Font = pixelFont(QStringLiteral("Tahoma"), 11);
        item->CaptionBkg = HexToTColor(QStringLiteral("$0064B5F6"));
        item->Completion = 38;
        item->CompletionDisplay = cdHorizontal;
        item->Text << QStringLiteral("<br><b><h1><A href=\"%1\">(%2/8)</A></b></h1><br><br>").arg(order).arg(k + 3);
    }
    pl.endUpdate();
    return column;
}

QRectF scaled(const QRect &r, qreal ratio)
{
    return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio);
}

bool inside(const QRectF &inner, const QRectF &outer, qreal slack)
{
    return outer.adjusted(-slack, -slack, slack, slack).contains(inner);
}

} // namespace

class TestBoardLegibility : public QObject
{
    Q_OBJECT
private slots:
    void defaultWidthFitsOrderNumberAndName()
    {
        // A 5-digit order number in the caption, the link text of a column
        // to itself and a 7-character resource name fit a column of the
        // default width at 100 %.
        Planner pl;
        fill(pl, 20);
        pl.resize(800, 600);
        const BoardGeometry geo = pl.boardGeometry(pl.size(), 0, 0);
        QVERIFY(geo.scrollsHorizontally());
        QCOMPARE(geo.columnWidth(3), kMinColumnWidth);
        PlannerItem *item = pl.item(0);
        const QRect frame = pl.itemRect(item, geo);
        const BoardPainter::ItemBoxes bx = BoardPainter::itemBoxes(pl.TrackWidth, *item, frame);
        QFont bold = item->CaptionFont;
        QVERIFY(QFontMetrics(bold).horizontalAdvance(QStringLiteral("99999")) <= bx.caption.width() - 3);
        QFont linkFont = item->Font;
        linkFont.setBold(true);
        QVERIFY(QFontMetrics(linkFont).horizontalAdvance(QStringLiteral("(99/99)")) <= bx.text.width());
        for (const QString &name : {QStringLiteral("Montage"), QStringLiteral("Laser 1"), QStringLiteral("Svets 2")})
            QVERIFY2(QFontMetrics(pl.Header.Font).horizontalAdvance(name) <= geo.columnWidth(0) - 4, qPrintable(name));
    }

    void whatIsPainted_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resources");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("scrolled");
        for (int width : {1600, 1024, 533}) {
            for (int resources : {3, 8, 20}) {
                for (qreal ratio : {1.0, 2.0}) {
                    for (bool scrolled : {false, true}) {
                        QTest::addRow("%d px, %d resources, x%g%s", width, resources, ratio, scrolled ? ", scrolled" : "")
                            << width << resources << ratio << scrolled;
                    }
                }
            }
        }
    }

    void whatIsPainted()
    {
        QFETCH(int, width);
        QFETCH(int, resources);
        QFETCH(qreal, ratio);
        QFETCH(bool, scrolled);
        Planner pl;
        fill(pl, resources);
        const QSize size(width, 700);
        pl.resize(size);
        const int maxX = pl.boardGeometry(size, 0, 0).maxScrollX();
        if (scrolled && maxX == 0)
            QSKIP("the columns fit: nothing to scroll");
        const int scrollX = scrolled ? maxX / 2 : 0;
        const BoardGeometry geo = pl.boardGeometry(size, 0, 0, scrollX, 0);
        // When the columns fit, the width is shared as the board always did.
        if (!geo.scrollsHorizontally())
            QCOMPARE(geo.columnRight(geo.columnCount() - 1), width);

        RecordingDevice dev(size, ratio);
        {
            QPainter p(&dev);
            pl.paintBoard(p, QRect(QPoint(0, 0), size), QRect(), 0, scrollX);
        }
        // The same board into an image of that ratio paints without fault.
        QImage img(size * ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        {
            QPainter p(&img);
            pl.paintBoard(p, QRect(QPoint(0, 0), size), QRect(), 0, scrollX);
        }

        auto textsIn = [&](const QRect &r) {
            QVector<RecordingDevice::Text> found;
            const QRectF area = scaled(r, ratio);
            for (const RecordingDevice::Text &t : dev.texts) {
                if (area.adjusted(-1, -1, 1, 1).contains(t.rect.center()))
                    found << t;
            }
            return found;
        };

        int itemsChecked = 0;
        for (const PlannerItem *item : pl.items()) {
            const int c = item->ItemPos;
            const QRect frame = pl.itemRect(item, geo);
            if (!geo.columnFullyVisible(c) || !geo.gridViewRect().contains(frame))
                continue;
            ++itemsChecked;
            bool order = false, link = false;
            for (const RecordingDevice::Text &t : textsIn(frame)) {
                if (t.text.startsWith(orderOf(c)) && (t.text.size() == 5 || !t.text.at(5).isDigit()))
                    order = true;
                if (t.text == linkOf(c)) {
                    link = true;
                    // The underline: a thin fill under the text, inside its rectangle.
                    bool underline = false;
                    for (const RecordingDevice::Fill &f : dev.fills) {
                        if (f.rect.height() <= 2 * ratio && f.rect.top() >= t.baseline - ratio
                            && inside(f.rect, t.rect, ratio))
                            underline = true;
                    }
                    QVERIFY2(underline, qPrintable(QStringLiteral("no underline under %1 in column %2").arg(t.text).arg(c)));
                }
            }
            QVERIFY2(order, qPrintable(QStringLiteral("order number of column %1 not whole").arg(c)));
            QVERIFY2(link, qPrintable(QStringLiteral("link of column %1 not whole").arg(c)));
        }
        QVERIFY(itemsChecked >= std::min(resources * 5, 3));

        // Every header shows the whole name or an elision no other name shares.
        QHash<QString, QString> nameOfShown;
        int headersChecked = 0;
        for (int c = 0; c < geo.columnCount(); ++c) {
            if (!geo.columnFullyVisible(c))
                continue;
            const QString name = pl.Header.Captions.at(c);
            const QVector<RecordingDevice::Text> shown = textsIn(geo.headerColumnRect(c));
            QCOMPARE(shown.size(), 1);
            const QString text = shown.first().text;
            QVERIFY2(text == name || text.contains(QChar(0x2026)), qPrintable(text));
            QVERIFY2(nameOfShown.value(text, name) == name,
                     qPrintable(QStringLiteral("%1 and %2 both show as %3").arg(name, nameOfShown.value(text), text)));
            nameOfShown.insert(text, name);
            ++headersChecked;
        }
        QVERIFY(headersChecked > 0);
    }

    // Three jobs overlapping on one machine at 100 %: each lane shows its
    // order number whole and its link, no text reaches out of its job, and
    // the columns without overlaps keep their width.
    void overlappingJobs_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resources");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("ratio");
        for (int width : {1600, 1024}) {
            for (int resources : {3, 8}) {
                for (int count : {2, 3}) {
                    for (qreal ratio : {1.0, 2.0})
                        QTest::addRow("%d px, %d resources, %d jobs, x%g", width, resources, count, ratio)
                            << width << resources << count << ratio;
                }
            }
        }
    }

    void overlappingJobs()
    {
        QFETCH(int, width);
        QFETCH(int, resources);
        QFETCH(int, count);
        QFETCH(qreal, ratio);
        Planner pl;
        fill(pl, resources);
        const int column = addOverlapping(pl, resources, count);
        QCOMPARE(pl.zoom(), 100);
        const QSize size(width, 700);
        pl.resize(size);

        // Scrolled so that the jobs are in view.
        const BoardGeometry whole = pl.boardGeometry(size, 0, 0);
        const int scrollX = std::clamp(whole.columnLeft(column) - whole.columnsLeft() - 20, 0, whole.maxScrollX());
        const int scrollY = 30 * 20;
        const BoardGeometry geo = pl.boardGeometry(size, scrollY, 0, scrollX, 0);
        QVERIFY(geo.columnFullyVisible(column));
        QVERIFY(geo.columnWidth(column) > kMinColumnWidth);
        QCOMPARE(geo.columnWidth(column), std::max(pl.laneWidth(column), geo.columnWidth(0)));
        if (geo.scrollsHorizontally()) {
            for (int c = 0; c < geo.columnCount(); ++c) {
                if (c != column)
                    QCOMPARE(geo.columnWidth(c), kMinColumnWidth);
            }
        }

        RecordingDevice dev(size, ratio);
        {
            QPainter p(&dev);
            pl.paintBoard(p, QRect(QPoint(0, 0), size), QRect(), scrollY, scrollX);
        }
        QVector<const PlannerItem *> lanes;
        for (const PlannerItem *item : pl.items()) {
            if (item->ItemPos == column && item->ItemBegin >= 36)
                lanes << item;
        }
        QCOMPARE(lanes.size(), count);
        for (const PlannerItem *item : lanes) {
            QCOMPARE(item->laneCount(), count);
            const QRectF frame = scaled(pl.itemRect(item, geo), ratio);
            QVERIFY(geo.gridViewRect().contains(pl.itemRect(item, geo)));
            const QString order = item->CaptionText.left(5);
            const QString link = ItemMarkup::plainText(item->Text).trimmed();
            bool orderWhole = false, linkWhole = false;
            for (const RecordingDevice::Text &t : dev.texts) {
                const QRectF shown = t.visible();
                if (shown.isEmpty() || !frame.contains(shown.center()))
                    continue;
                QVERIFY2(inside(shown, frame, ratio), qPrintable(t.text + QStringLiteral(" reaches out of ") + order));
                if (t.text.startsWith(order) && (t.text.size() == 5 || !t.text.at(5).isDigit()))
                    orderWhole = true;
                if (t.text == link)
                    linkWhole = true;
            }
            QVERIFY2(orderWhole, qPrintable(order));
            QVERIFY2(linkWhole, qPrintable(link));
        }
    }

    // Zoom scales the columns with lanes as the others, but zooming out
    // never takes them below what their lanes need, and "fit" gives them
    // that while the other columns keep room.
    void overlappingJobsZoom_data()
    {
        QTest::addColumn<int>("zoom");
        for (int zoom : Planner::zoomLevels())
            QTest::addRow("%d %%", zoom) << zoom;
    }

    void overlappingJobsZoom()
    {
        QFETCH(int, zoom);
        Planner pl;
        fill(pl, 3);
        const int column = addOverlapping(pl, 3, 3);
        pl.setZoom(zoom);
        const QSize size(1600, 700);
        const BoardGeometry geo = pl.boardGeometry(size, 0, 0);
        const int need = pl.laneWidth(column);
        QVERIFY(need > kMinColumnWidth);
        const int other = geo.columnWidth(0);
        if (zoom == 0) {
            QVERIFY(!geo.scrollsHorizontally());
            QCOMPARE(geo.columnWidth(column), need);
            QVERIFY(other >= (geo.viewWidth() - 8) / (2 * 15));
        } else if (geo.scrollsHorizontally()) {
            QCOMPARE(other, kMinColumnWidth * zoom / 100);
            QCOMPARE(geo.columnWidth(column), std::max(need, need * zoom / 100));
        } else {
            QVERIFY(geo.columnWidth(column) >= std::max(need, need * zoom / 100));
            QVERIFY(other >= kMinColumnWidth * zoom / 100);
        }
    }

    // On screen, at the process's own scale (2 in the second run): the
    // underline is drawn in the link colour just under the link's text.
    void underlineOnScreen()
    {
        Planner pl;
        fill(pl, 3);
        pl.resize(1000, 600);
        pl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pl));
        const QImage img = pl.grab().toImage();
        const qreal ratio = img.devicePixelRatio();
        QCOMPARE(ratio, pl.devicePixelRatio());
        const BoardGeometry geo = pl.boardGeometry();
        const PlannerItem *item = pl.item(0);
        const BoardPainter::ItemBoxes bx = BoardPainter::itemBoxes(pl.TrackWidth, *item, pl.itemRect(item, geo));
        QFont linkFont = item->Font;
        linkFont.setBold(true);
        const QFontMetricsF fm(linkFont);
        const int lh = item->bodyMarkup().lineHeight();
        const qreal underlineY = bx.text.top() + lh + fm.ascent() + fm.underlinePos();
        const qreal textWidth = fm.horizontalAdvance(linkOf(0));
        int blue = 0;
        for (qreal x = bx.text.left() + 1; x < bx.text.left() + textWidth - 1; x += 1) {
            const QColor c = img.pixelColor(int(x * ratio), int(underlineY * ratio));
            if (c.blue() > 180 && c.red() < 80 && c.green() < 80)
                ++blue;
        }
        QVERIFY2(blue >= int(textWidth) - 4, qPrintable(QStringLiteral("%1 of %2").arg(blue).arg(int(textWidth))));
        // Nowhere well below the text is anything blue.
        for (qreal x = bx.text.left() + 1; x < bx.text.left() + textWidth - 1; x += 1) {
            const QColor c = img.pixelColor(int(x * ratio), int((underlineY + 2 * lh) * ratio));
            QVERIFY(!(c.blue() > 180 && c.red() < 80 && c.green() < 80));
        }
    }

    // Caption text reaches 4.5:1 over the whole caption, from the order's
    // colour to the grey end.
    void captionContrast_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<qint64>("text");
        QTest::addColumn<bool>("greyEndKept");
        // Colour texts as the database holds them: red, green, blue from the fourth character.
        QTest::newRow("no colour: grey") << QString() << qint64(clBlack) << true;
        QTest::newRow("yellow") << "$00FFFF00" << qint64(clBlack) << true;
        QTest::newRow("light blue") << "$0080C0E0" << qint64(clBlack) << true;
        QTest::newRow("white") << "$00FFFFFF" << qint64(clBlack) << true;
        QTest::newRow("dark blue") << "$00000080" << qint64(clWhite) << false;
        QTest::newRow("black") << "$00000000" << qint64(clWhite) << false;
        QTest::newRow("dark red") << "$00802020" << qint64(clWhite) << false;
        QTest::newRow("pure red: black, lighter grey end") << "$00FF0000" << qint64(clBlack) << false;
        QTest::newRow("pure blue") << "$000000FF" << qint64(clWhite) << false;
        QTest::newRow("green") << "$00008000" << qint64(clWhite) << false;
    }

    void captionContrast()
    {
        QFETCH(QString, color);
        QFETCH(qint64, text);
        QFETCH(bool, greyEndKept);
        const TColor from = color.isEmpty() ? clGrayText : HexToTColor(color);
        const CaptionColors cc = readableCaption(from, clGrayText, clHighlightText);
        QCOMPARE(qint64(cc.text), text);
        QCOMPARE(cc.to == clGrayText, greyEndKept);
        const double ratio = minContrastOnShade(toQColor(cc.text), toQColor(from), toQColor(cc.to));
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        // For scale: white on the plain grey end reaches only 3.95.
        QVERIFY(contrastRatio(Qt::white, toQColor(clGrayText)) < 4.0);
    }

    // The caption as painted: the text colour the rule chose, on the shade.
    void captionPainted()
    {
        Planner pl;
        fill(pl, 3);
        PlannerItem *item = pl.item(0);
        item->CaptionBkg = HexToTColor(QStringLiteral("$00000080")); // dark blue
        item->CaptionText = QStringLiteral("WWWWW");
        // Whole glyph pixels: how far smoothing lightens a thin stroke
        // depends on the font file's hinting, which differs between
        // platforms; the colour painted does not.
        item->CaptionFont.setStyleStrategy(QFont::NoAntialias);
        pl.resize(1000, 600);
        const BoardGeometry geo = pl.boardGeometry(pl.size(), 0, 0);
        QImage img(pl.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&img);
            pl.paintBoard(p, img.rect(), QRect(), 0);
        }
        const BoardPainter::ItemBoxes bx = BoardPainter::itemBoxes(pl.TrackWidth, *item, pl.itemRect(item, geo));
        int white = 0;
        for (int x = bx.caption.left(); x <= bx.caption.right(); ++x) {
            for (int y = bx.caption.top(); y <= bx.caption.bottom(); ++y)
                white += img.pixelColor(x, y).lightness() > 240 ? 1 : 0;
        }
        QVERIFY2(white > 20, qPrintable(QString::number(white)));
        // The far end was darkened: white reads there too.
        const QColor end = img.pixelColor(bx.caption.right() - 1, bx.caption.bottom() - 1);
        QVERIFY2(contrastRatio(Qt::white, end) >= 4.5, qPrintable(end.name()));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestBoardLegibility t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_boardlegibility.moc"
