#pragma once

#include "board/BoardGeometry.h"
#include "board/BoardItems.h"
#include "board/BoardLayout.h"
#include "board/BoardPaintState.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <memory>

class Planner;
class QPagedPaintDevice;
class QPainter;

// The weeks shown, on paper: landscape pages, one week per page, painted by
// the boards' own painting code (vectors, text stays text). Rows scale to the
// page height so the whole time axis is on every page; where a week's columns
// would be narrower than the minimum width (or a column with overlapping jobs
// narrower than their lanes need), its days (and if need be one day's
// resources) go over several pages, each with the time axis and both header
// rows. Jobs too low for their caption line print it in a smaller font. The
// selection, the present time and anything the screen adds on top (find
// highlight) are left out.
class PlanPrinter
{
    Q_DECLARE_TR_FUNCTIONS(PlanPrinter)

public:
    struct Week
    {
        const Planner *board = nullptr;
        QDate monday;
    };

    // One page of a week: a run of whole days, or a run of one day's resources.
    struct Slice
    {
        int week = 0;
        int firstDay = 0;
        int dayCount = 0;
        int firstResource = 0;
        int resourceCount = 0;
        bool operator==(const Slice &o) const
        {
            return week == o.week && firstDay == o.firstDay && dayCount == o.dayCount
                && firstResource == o.firstResource && resourceCount == o.resourceCount;
        }
    };

    QVector<Week> weeks;
    QString caption;           // the window caption, the workshop's name
    QDateTime printedAt;       // shown in every page header
    int minColumnWidth = 64;   // on paper: px of 1/96 in

    // The page header and footer heights, in px of 1/96 in.
    static constexpr int kHeaderHeight = 30;
    static constexpr int kFooterHeight = 20;

    // How a week of days x resources columns goes onto pages whose board is
    // width px wide (time column included): all days when the columns keep
    // minColumnWidth, else runs of whole days that keep it, as few and as
    // even as can be; a day that alone does not, its resources over several
    // pages. laneWidths: per column of the week (resources per day), what
    // its overlapping jobs need side by side (Planner::laneWidth); such
    // columns keep that width too.
    static QVector<Slice> planWeek(int week, int days, int resources, int width, int sidebarWidth, int gap,
                                   int minColumnWidth, const QVector<int> &laneWidths = {});
    // The pages of all weeks for a page of pageWidth px (1/96 in).
    QVector<Slice> planPages(int pageWidth) const;

    // A4 landscape with 5 mm margins: the page of a new printer or PDF writer.
    static void setupPage(QPagedPaintDevice &device);

    // Paints every page into an open painter on device (a QPrinter or a
    // QPdfWriter, whose pages the painter begins); returns the page count.
    int render(QPainter &painter, QPagedPaintDevice &device) const;
    int render(QPagedPaintDevice &device) const;

    // Writes the pages as a PDF to path, all or nothing: on failure returns
    // false with the reason in error and leaves no file under that name.
    bool exportPdf(const QString &path, QString *error = nullptr) const;

    // "Produktionsplan vecka 51.pdf", "Produktionsplan vecka 51–53.pdf".
    static QString suggestedFileName(const QVector<QDate> &mondays);

    // The board of a page: a copy of the week's look, of the slice's
    // columns and of their items, without selection or present time, with
    // fonts laid out for paper. No widget: it is laid out and painted as the
    // board on screen is.
    struct PageBoard
    {
        BoardLook look;
        BoardColumns columns;
        std::unique_ptr<BoardItems> items;
        int minColumnWidth = 0;
        BoardGeometry geo; // laid out for the page (pageLayout)
        QRect rect;        // where on the page it goes (pageLayout)

        BoardLayout layout() const { return BoardLayout(look, columns, *items, minColumnWidth); }
        QRect itemRect(const PlannerItem &item) const { return layout().itemRect(item, geo); }
    };
    // The page's board with rowScale px per row. Exposed for tests.
    static PageBoard pageBoard(const Planner &source, const Slice &slice, int rowScale);
    // Rows scaled to fill height, the last hour's figures below them
    // included, never below 1 px.
    static int rowScaleFor(const PageBoard &board, int height);
    // Where the board of a page ends (the line around it): below the last
    // row and below the figures of the last hour, with a little room.
    static int boardBottom(const PageBoard &board, const BoardGeometry &geo);

    // Captions of jobs too low for their line shrink down to 6 pt (px of 1/96 in).
    static constexpr int kMinCaptionPixelSize = 8;
    static constexpr int kBelowLastRow = 3;

    // The board of a page as paintPage paints it, laid out for the page.
    PageBoard pageLayout(const QRect &page, const Slice &slice) const;

    // Paints one page (header, board, footer) into page, in px of 1/96 in.
    void paintPage(QPainter &p, const QRect &page, const Slice &slice, int pageNo, int pageCount) const;
};
