#include "planner/PlanPrinter.h"

#include "board/BoardGeometry.h"
#include "board/BoardPainter.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/funclib.h"

#include <QHash>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <functional>

namespace {

// Unhinted outlines and metrics: the layout is the one the printer gets at
// its own resolution, not the screen's pixel-fitted one.
QFont paperFont(QFont f)
{
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void toPaper(ItemProperties &p)
{
    p.Font = paperFont(p.Font);
    p.CaptionFont = paperFont(p.CaptionFont);
}

// Whether days x resources columns, starting at day firstDay and resource
// firstResource of a week, keep their widths on a board width px wide: at
// least minColumnWidth, and what their lanes need (laneWidths by the week's
// column, resources per day).
bool columnsFit(int firstDay, int days, int firstResource, int resources, int resourcesPerDay, int width,
                int sidebarWidth, int gap, int minColumnWidth, const QVector<int> &laneWidths)
{
    BoardGeometry::Params p;
    p.width = width;
    p.titleHeight = 0;
    p.sidebarWidth = sidebarWidth;
    p.positions = days * resources;
    p.positionGroup = resources;
    p.positionGap = gap;
    p.minColumnWidth = std::max(1, minColumnWidth);
    if (!laneWidths.isEmpty()) {
        for (int d = firstDay; d < firstDay + days; ++d) {
            for (int r = firstResource; r < firstResource + resources; ++r)
                p.columnMinWidths.append(laneWidths.value(d * resourcesPerDay + r));
        }
    }
    return !BoardGeometry(p).scrollsHorizontally();
}

// Splits count into parts of at most per, as even as can be, larger ones first.
QVector<QPair<int, int>> spread(int count, int per)
{
    QVector<QPair<int, int>> runs;
    const int parts = (count + per - 1) / per;
    const int base = count / parts;
    const int extra = count % parts;
    int first = 0;
    for (int i = 0; i < parts; ++i) {
        const int n = base + (i < extra ? 1 : 0);
        runs.append({first, n});
        first += n;
    }
    return runs;
}

// count things in runs, each as long as fits(first, n) allows: the fewest
// runs there can be, as even as can be where even runs fit. A run of one is
// taken whether it fits or not.
QVector<QPair<int, int>> fittingRuns(int count, const std::function<bool(int, int)> &fits)
{
    QVector<QPair<int, int>> greedy;
    for (int first = 0; first < count;) {
        int n = 1;
        while (first + n < count && fits(first, n + 1))
            ++n;
        greedy.append({first, n});
        first += n;
    }
    const auto even = spread(count, (count + int(greedy.size()) - 1) / int(greedy.size()));
    if (even.size() == greedy.size()
        && std::all_of(even.begin(), even.end(), [&](const QPair<int, int> &run) { return fits(run.first, run.second); }))
        return even;
    return greedy;
}

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Paper has no tooltip: where an order item's caption cuts its designation,
// the body's empty first line (above the link, which keeps its place) shows it.
void showCutDesignations(const PlanPrinter::PageBoard &board, const BoardGeometry &geo)
{
    const QString sep = QStringLiteral("  ");
    const BoardLayout layout = board.layout();
    for (PlannerItem *item : board.items->live()) {
        if (item->InHeader || item->CaptionType != ctText || item->Text.isEmpty()
            || !item->Text.first().startsWith(QStringLiteral("<br>"), Qt::CaseInsensitive))
            continue;
        const int at = int(item->CaptionText.indexOf(sep));
        const QString designation = at >= 0 ? item->CaptionText.mid(at + sep.size()) : QString();
        if (designation.trimmed().isEmpty())
            continue;
        const BoardPainter::ItemBoxes bx = BoardPainter::itemBoxes(board.look.TrackWidth, *item, layout.itemRect(*item, geo));
        const ItemMarkup &caption = item->captionMarkup();
        caption.layout(item->CaptionFont, bx.caption.width() - 3);
        if (!caption.overflows())
            continue;
        item->Text.first().prepend(designation);
    }
}

} // namespace

QVector<PlanPrinter::Slice> PlanPrinter::planWeek(int week, int days, int resources, int width, int sidebarWidth,
                                                  int gap, int minColumnWidth, const QVector<int> &laneWidths)
{
    days = std::max(1, days);
    resources = std::max(1, resources);
    auto fit = [&](int firstDay, int dayCount, int firstResource, int resourceCount) {
        return columnsFit(firstDay, dayCount, firstResource, resourceCount, resources, width, sidebarWidth, gap,
                          minColumnWidth, laneWidths);
    };
    QVector<Slice> slices;
    // Days that fit a page alone go in runs of whole days; a day that does
    // not goes over several pages by its resources.
    for (int d = 0; d < days;) {
        if (fit(d, 1, 0, resources)) {
            int end = d + 1;
            while (end < days && fit(end, 1, 0, resources))
                ++end;
            for (const auto &run : fittingRuns(end - d, [&](int first, int n) { return fit(d + first, n, 0, resources); }))
                slices.append(Slice{week, d + run.first, run.second, 0, resources});
            d = end;
        } else {
            // A page too narrow for a single column still gets one.
            for (const auto &run : fittingRuns(resources, [&](int first, int n) { return fit(d, 1, first, n); }))
                slices.append(Slice{week, d, 1, run.first, run.second});
            ++d;
        }
    }
    return slices;
}

QVector<PlanPrinter::Slice> PlanPrinter::planPages(int pageWidth) const
{
    QVector<Slice> pages;
    for (int w = 0; w < weeks.size(); ++w) {
        const Planner *b = weeks.at(w).board;
        if (!b)
            continue;
        const int resources = std::max(1, b->PositionGroup());
        const int days = std::max(1, (b->Positions() + resources - 1) / resources);
        // What overlapping jobs need side by side, in the paper's fonts.
        const PageBoard whole = pageBoard(*b, Slice{w, 0, days, 0, resources}, 1);
        const BoardLayout layout = whole.layout();
        QVector<int> laneWidths;
        for (int c = 0; c < whole.columns.positions; ++c)
            laneWidths.append(layout.laneWidth(c));
        pages += planWeek(w, days, resources, pageWidth, b->Sidebar.Width, b->PositionGap, minColumnWidth, laneWidths);
    }
    return pages;
}

void PlanPrinter::setupPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5),
                                     QPageLayout::Millimeter));
}

PlanPrinter::PageBoard PlanPrinter::pageBoard(const Planner &src, const Slice &slice, int rowScale)
{
    PageBoard pb;
    BoardLook &b = pb.look;
    b = src;
    b.Caption.Visible = false; // the page header names the week

    // Paper shows the plan, not the moment: no present-time cell, no current
    // item colour, no time mark, no arrows for rows out of view.
    b.Display.ShowCurrent = false;
    b.Display.ShowCurrentItem = false;
    b.Sidebar.TimeIndicator = false;
    b.IndicateNonVisibleItems = false;
    b.Display.DisplayScale = std::max(1, rowScale);
    b.MinCaptionPixelSize = kMinCaptionPixelSize;

    b.Caption.Font = paperFont(b.Caption.Font);
    b.Header.Font = paperFont(b.Header.Font);
    b.Header.GroupFont = paperFont(b.Header.GroupFont);
    b.Sidebar.Font = paperFont(b.Sidebar.Font);

    const int R = std::max(1, src.PositionGroup());
    QHash<int, int> columnOf; // source column -> page column
    QStringList groups, names;
    int pc = 0;
    for (int d = slice.firstDay; d < slice.firstDay + slice.dayCount; ++d) {
        groups << src.Header.GroupCaptions.value(d);
        for (int r = slice.firstResource; r < slice.firstResource + slice.resourceCount; ++r, ++pc) {
            const int sc = d * R + r;
            columnOf.insert(sc, pc);
            names << src.Header.Captions.value(sc);
            if (const PositionProp *pp = src.findPositionProp(sc))
                pb.columns.positionProps[pc] = *pp;
            pb.columns.loads.append(src.columns().loads.value(sc));
        }
    }
    pb.columns.positionGroup = std::max(1, slice.resourceCount);
    pb.columns.positions = pc;
    b.Header.GroupCaptions = groups;
    b.Header.Captions = names;

    pb.items = std::make_unique<BoardItems>();
    for (const PlannerItem *item : src.boardItems().live()) {
        const auto it = columnOf.constFind(item->ItemPos);
        if (it == columnOf.constEnd())
            continue;
        PlannerItem *copy = pb.items->add(*item, item->DBKey);
        copy->ItemPos = it.value();
        toPaper(*copy);
    }
    return pb;
}

int PlanPrinter::boardBottom(const PageBoard &board, const BoardGeometry &geo)
{
    const int rows = geo.rowCount();
    int bottom = geo.rowTop(rows);
    // The last hour's figures hang below their row's top, on low rows below
    // the last row.
    for (int row = rows - 1; row >= 0 && row >= rows - 60; --row) {
        if (geo.rowStartMinute(row) % 60 == 0) {
            bottom = std::max(bottom, geo.rowTop(row) + BoardPainter::hourLabelHeight(board.look.Sidebar));
            break;
        }
    }
    return bottom + kBelowLastRow;
}

int PlanPrinter::rowScaleFor(const PageBoard &board, int height)
{
    BoardGeometry::Params p = board.layout().geometry(QSize(1000, height)).params();
    const int rows = std::max(1, BoardGeometry(p).rowCount());
    p.displayScale = std::max(1, (height - BoardGeometry(p).gridTop()) / rows);
    while (p.displayScale > 1 && boardBottom(board, BoardGeometry(p)) > height)
        --p.displayScale;
    return p.displayScale;
}

PlanPrinter::PageBoard PlanPrinter::pageLayout(const QRect &page, const Slice &slice) const
{
    // The rows fill the height between header and footer.
    const int boardHeight = page.height() - kHeaderHeight - kFooterHeight;
    PageBoard pb = pageBoard(*weeks.at(slice.week).board, slice, 1);
    pb.look.Display.DisplayScale = rowScaleFor(pb, boardHeight);
    // Columns as the pages were planned: at least the minimum and what their
    // lanes need. A single column wider than the page is squeezed onto it.
    pb.minColumnWidth = minColumnWidth;
    BoardGeometry geo = pb.layout().geometry(QSize(page.width(), boardHeight));
    if (geo.scrollsHorizontally()) {
        pb.minColumnWidth = 0;
        geo = pb.layout().geometry(QSize(page.width(), boardHeight));
    }
    showCutDesignations(pb, geo);
    pb.rect = QRect(page.left(), page.top() + kHeaderHeight, page.width(), std::min(boardHeight, boardBottom(pb, geo)));
    pb.geo = pb.layout().geometry(pb.rect.size());
    return pb;
}

void PlanPrinter::paintPage(QPainter &p, const QRect &page, const Slice &slice, int pageNo, int pageCount) const
{
    const Week &week = weeks.at(slice.week);
    const QColor ink(0, 0, 0);

    // Page header: workshop, week and its dates, time of printing.
    const QFont big = paperFont(pixelFont(QStringLiteral("Tahoma"), 15, true));
    const QFont small = paperFont(pixelFont(QStringLiteral("Tahoma"), 11));
    const int textHeight = kHeaderHeight - 8;
    const QRect headerText(page.left(), page.top(), page.width(), textHeight);
    p.setPen(ink);
    p.setFont(big);
    p.drawText(headerText, Qt::AlignLeft | Qt::AlignVCenter, caption);
    const int days = std::max(1, week.board->Positions() / std::max(1, week.board->PositionGroup()));
    const QString weekText = tr("Vecka %1    %2 – %3", "week number, its first and last date")
                                 .arg(IsoWeek(week.monday))
                                 .arg(week.monday.toString(kDateFormat), week.monday.addDays(days - 1).toString(kDateFormat));
    p.drawText(headerText, Qt::AlignHCenter | Qt::AlignVCenter, weekText);
    p.setFont(small);
    p.drawText(headerText, Qt::AlignRight | Qt::AlignVCenter,
               tr("Utskriven %1", "date and time of printing").arg(printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    p.drawLine(page.left(), page.top() + textHeight + 2, page.right(), page.top() + textHeight + 2);

    const PageBoard board = pageLayout(page, slice);
    {
        const BoardLayout layout = board.layout();
        HeaderNames names;
        BoardPainter painter;
        p.save();
        p.translate(board.rect.topLeft());
        painter.paint(p, layout.paintState(board.geo, names.names(layout, board.look.Header, board.geo)), board.geo,
                      QRect(QPoint(0, 0), board.rect.size()));
        p.restore();
    }
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    p.drawRect(board.rect.adjusted(0, 0, -1, -1));

    // Footer.
    p.setFont(small);
    p.setPen(ink);
    p.drawText(QRect(page.left(), page.bottom() - kFooterHeight + 4, page.width(), kFooterHeight - 4),
               Qt::AlignHCenter | Qt::AlignVCenter, tr("Sida %1 av %2").arg(pageNo).arg(pageCount));
}

int PlanPrinter::render(QPainter &painter, QPagedPaintDevice &device) const
{
    // Work in px of 1/96 in whatever the device's resolution.
    const double sx = device.logicalDpiX() / 96.0;
    const double sy = device.logicalDpiY() / 96.0;
    const int pageWidth = int(device.width() / sx);
    const int pageHeight = int(device.height() / sy);
    const QVector<Slice> pages = planPages(pageWidth);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        painter.scale(sx, sy);
        paintPage(painter, QRect(0, 0, pageWidth, pageHeight), pages.at(i), i + 1, int(pages.size()));
        painter.restore();
    }
    return int(pages.size());
}

int PlanPrinter::render(QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    const int n = render(painter, device);
    painter.end();
    return n;
}

bool PlanPrinter::exportPdf(const QString &path, QString *error) const
{
    // The PDF goes to a temporary file beside the target and takes its name
    // only once it is complete: a failed export leaves nothing behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Zurivedur2"));
        QVector<QDate> mondays;
        for (const Week &w : weeks)
            mondays << w.monday;
        writer.setTitle(suggestedFileName(mondays).chopped(4));
        setupPage(writer);
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            if (error)
                *error = tr("PDF-filen kunde inte påbörjas");
            return false;
        }
        render(painter, writer);
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString PlanPrinter::suggestedFileName(const QVector<QDate> &mondays)
{
    if (mondays.isEmpty())
        return tr("Produktionsplan.pdf");
    const int first = IsoWeek(mondays.first());
    const int last = IsoWeek(mondays.last());
    if (mondays.size() == 1 || first == last)
        return tr("Produktionsplan vecka %1.pdf").arg(first);
    return tr("Produktionsplan vecka %1–%2.pdf").arg(first).arg(last);
}
