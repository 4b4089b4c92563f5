#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QPainter;

// The small markup of item bodies and title bars: "<br>" breaks the line,
// "<b>".."</b>" is bold, a tag starting "<A href=" opens a link whose target
// is the text between the first two double quotes of the tag, closed by
// "</A>"; "<h1>" and "</h1>" have no effect. Anything else is plain text, so
// text from the database can never change what is drawn beyond these tags.
// Parsed once when an item is built; laid out once per font and width.
class ItemMarkup
{
public:
    struct Run
    {
        QString text;
        bool bold = false;
        int link = -1; // index into links(), -1 outside a link
    };
    using Line = QVector<Run>;

    ItemMarkup() = default;
    // Each entry of lines starts a new line as "<br>" does.
    static ItemMarkup parse(const QStringList &lines);
    static ItemMarkup parse(const QString &text) { return parse(QStringList{text}); }
    // The text without markup, "<br>" as line breaks, leading and trailing
    // empty lines dropped.
    static QString plainText(const QString &text);
    static QString plainText(const QStringList &lines);

    const QVector<Line> &lines() const { return m_lines; }
    const QStringList &links() const { return m_links; }
    bool isEmpty() const;
    QString plainText() const;

    // Lays out the runs for font (bold and link variants derived from it) and
    // width. Text beyond the width is still drawn (see overflows()), except
    // links: a link that does not fit whole shows as an ellipsis, never cut.
    // With keep >= 0, a first line too long for the width is drawn as its
    // first keep characters whole and the rest elided with an ellipsis.
    void layout(const QFont &font, int width, int keep = -1) const;
    // Widths in font (bold and link variants derived from it) of what layout
    // never cuts: the first keep characters of the first line, with room for
    // an ellipsis after them where the line goes on; and the widest link.
    int keptWidth(const QFont &font, int keep) const;
    int widestLink(const QFont &font) const;

    // Whether some text reaches beyond the width: the caller clips then.
    bool overflows() const { return m_overflow; }
    // Whether some text is not shown whole (elided, clipped, a link hidden).
    bool shortened() const { return m_overflow || m_shortened; }
    // Lines from the first up to the last one holding text.
    int usedLines() const;
    int lineHeight() const { return m_lineHeight; }
    int height() const { return m_lineHeight * int(m_lines.size()); }

    // Draws the lines from topLeft down; lines that do not fit into maxHeight
    // are left out. Call layout first.
    void paint(QPainter &painter, const QPoint &topLeft, int maxHeight, const QColor &color,
               const QColor &linkColor) const;
    // Draws centred in rect (one line is expected: title bars).
    void paintCentered(QPainter &painter, const QRect &rect, const QColor &color) const;

    // Index into links() of the link under pos (relative to the top left of
    // the text), or -1. Call layout first.
    int linkAt(const QPoint &pos, int maxHeight) const;

private:
    struct Placed
    {
        int line;
        int x;
        int width;
        int font; // 0 plain, 1 bold, 2 link, 3 bold link
        int link;
        QStaticText text;
        bool underline = false;
    };

    QVector<Line> m_lines;
    QStringList m_links;

    struct FontSet;
    static std::shared_ptr<const FontSet> fontSet(const QFont &font);
    struct LaidOut;

    mutable std::shared_ptr<const FontSet> m_fonts;
    mutable int m_width = -1;
    mutable int m_keep = -1;
    mutable bool m_shortened = false;
    mutable int m_lineHeight = 0;
    mutable bool m_overflow = false;
    mutable QVector<Placed> m_placed;
};
