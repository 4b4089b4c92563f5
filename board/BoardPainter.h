#pragma once

#include "board/BoardPaintState.h"
#include "board/ItemMarkup.h"

#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QVector>

class BoardGeometry;
class PlannerItem;
class QFont;
class QPainter;

// Paints a board from its paint state and geometry, so the same code serves
// the screen, pixmaps and printer pages. It reads the state and keeps only
// its own caches (laid-out texts, the title).
class BoardPainter
{
public:
    // The parts of a grid item, shared with hit-testing.
    struct ItemBoxes
    {
        QRect frame;
        QRect track;       // empty when the item is too narrow for one
        QRect caption;     // empty for ctNone
        QRect completion;  // empty for cdNone or when it does not fit
        QRect text;        // where the body markup starts and may go
    };
    static ItemBoxes itemBoxes(int trackWidth, const PlannerItem &item, const QRect &frame);

    // The parts of a header item: its caption, and its link at the right
    // end (empty when the item has none).
    struct HeaderBoxes
    {
        QRect caption;
        QRect link;
        QString linkText;
        QString anchor;
    };
    static HeaderBoxes headerItemBoxes(const PlannerItem &item, const QRect &frame);
    // The font a header item's link is drawn in.
    static QFont headerLinkFont(const PlannerItem &item);

    // How far an item's painting may reach beyond its frame (antialiased
    // edges, glyph overhang): what repaints an item invalidates this much
    // more, and items this close to an exposed area are painted into it.
    static constexpr int InkMargin = 2;

    // Paints what lies in exposed, and nothing outside it.
    void paint(QPainter &painter, const BoardPaintState &board, const BoardGeometry &geo, const QRect &exposed);

    // Whether the item shows all its texts whole in frame (caption, body,
    // link); when not, its tooltip carries them.
    static bool showsWholeTexts(int trackWidth, const PlannerItem &item, const QRect &frame);

    // The narrowest frame in which the item shows its caption's kept start
    // (the order number) and its links whole; 0 when it has neither.
    static int wholeMarksWidth(int trackWidth, const PlannerItem &item);
    // The same for a header item: its order number and its link side by side.
    static int headerMarksWidth(const PlannerItem &item);

    // A column's load bar in its cell of the load row: the track, and the
    // part of it the planned time fills (all of it from 100 % on).
    struct LoadBar
    {
        QRect track;
        QRect fill;
    };
    static LoadBar loadBar(const ColumnLoad &load, const QRect &cell);

    // Height of the time column's hour figures below the top of their row.
    static int hourLabelHeight(const SidebarSettings &sidebar);

    // Names for header cells widths[i] pixels wide: whole when they fit;
    // otherwise elided so that different names stay different (the end
    // kept, as in "…er 1", where the starts are alike).
    static QStringList elidedNames(const QStringList &names, const QFont &font, const QVector<int> &widths);

private:
    void paintTitle(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo);
    void paintHeader(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed);
    static void paintLoads(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed);
    void paintSidebar(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed);
    static void paintCells(QPainter &p, const BoardPaintState &b, const BoardGeometry &geo, const QRect &exposed);
    static void paintItems(QPainter &p, const BoardPaintState &b, const QRect &exposed);
    // clip: the clip rectangle in force, restored after text that had to be clipped.
    static void paintItem(QPainter &p, const BoardPaintState &b, const PlannerItem &item, const QRect &frame,
                          bool selected, bool current, const QRect &clip);
    static void paintHeaderItem(QPainter &p, const BoardPaintState &b, const PlannerItem &item, const QRect &frame,
                                bool selected, const QRect &clip);

    // Texts of header and time column, laid out once per font, text and width.
    QHash<QString, QStaticText> m_textCache;
    QString m_titleSource;
    ItemMarkup m_titleMarkup;
    bool m_titleParsed = false;
};
