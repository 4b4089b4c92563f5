/*
 * Turns painting into lists that a test can search. A QPainter opened on the device draws through
 * the engine from paintEngine(), which appends text items and rectangles to the device's texts and
 * fills and drops other shapes. State arrives through updateState before the drawing it applies
 * to, so the engine keeps the latest transform and clip and uses them for each entry. metric()
 * reports size, resolution and pixel ratio, from which Qt derives the scaling.
 */
#include "tests/board/RecordingDevice.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextItem>

class RecordingDevice::Engine : public QPaintEngine
{
public:
    explicit Engine(RecordingDevice *device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_device(device)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Values are read only when their dirty flag is set. The transform has to come first, because
    // the clip below is mapped with it.
    void updateState(const QPaintEngineState &state) override
    {
        const QPaintEngine::DirtyFlags dirty = state.state();
        if (dirty & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        // Clips come in the coordinates of the transform sent with them.
        if (dirty & (QPaintEngine::DirtyClipRegion | QPaintEngine::DirtyClipPath)) {
            // A clip path is reduced to its bounding rectangle, so a clip that is not a rectangle
            // is kept larger than it is.
            const QRectF r = m_transform.mapRect(dirty & QPaintEngine::DirtyClipPath
                                                     ? state.clipPath().boundingRect()
                                                     : QRectF(state.clipRegion().boundingRect()));
            switch (state.clipOperation()) {
            case Qt::NoClip:
                m_clipped = false;
                break;
            case Qt::ReplaceClip:
                m_clipped = true;
                m_clip = r;
                break;
            // With no clip in force the new rectangle is taken as it is; intersecting with the
            // empty m_clip would leave nothing.
            case Qt::IntersectClip:
                m_clip = m_clipped ? m_clip & r : r;
                m_clipped = true;
                break;
            }
        }
        if (dirty & QPaintEngine::DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
    }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QFontMetricsF fm(item.font());
        // p is the left end of the baseline, so the top lies one ascent higher: baseline 100,
        // ascent 11 and descent 3 give 89 to 103, and 178 to 206 at ratio 2.
        const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        m_device->texts.append(RecordingDevice::Text{item.text(), m_transform.mapRect(logical),
                                                     m_transform.map(p).y(), item.font().underline(),
                                                     m_clipped && m_clipEnabled, m_clip, item.font()});
    }

    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            m_device->fills.append(RecordingDevice::Fill{m_transform.mapRect(rects[i])});
    }
    void drawRects(const QRect *rects, int count) override
    {
        // Converted first, because mapping a QRect would round to whole pixels.
        for (int i = 0; i < count; ++i)
            m_device->fills.append(RecordingDevice::Fill{m_transform.mapRect(QRectF(rects[i]))});
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}

private:
    // Not owned: the device owns the engine.
    RecordingDevice *m_device;
    QTransform m_transform;
    bool m_clipped = false;
    QRectF m_clip;
    bool m_clipEnabled = true;
};

RecordingDevice::RecordingDevice(const QSize &logicalSize, qreal ratio)
    : m_size(logicalSize)
    , m_ratio(ratio)
    , m_engine(new Engine(this))
{
}

RecordingDevice::~RecordingDevice()
{
    // Painters on the device must have ended by now, since they draw through this engine.
    delete m_engine;
}

QPaintEngine *RecordingDevice::paintEngine() const
{
    return m_engine;
}

int RecordingDevice::metric(PaintDeviceMetric metric) const
{
    // Width and height are in device pixels: 1000 x 700 at ratio 2 reports 2000 x 1400.
    switch (metric) {
    case PdmWidth:
        return int(m_size.width() * m_ratio);
    case PdmHeight:
        return int(m_size.height() * m_ratio);
    case PdmWidthMM:
        return int(m_size.width() * m_ratio * 25.4 / 96);
    case PdmHeightMM:
        return int(m_size.height() * m_ratio * 25.4 / 96);
    case PdmNumColors:
        return 0x7fffffff;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        // The same at every ratio, so that fonts sized in points are enlarged by the transform
        // alone and not twice.
        return 96;
    case PdmDevicePixelRatio:
        return int(m_ratio);
    case PdmDevicePixelRatioScaled:
        // Carries the fraction that the whole-number metric above cuts off: 1.5 is reported there
        // as 1.
        return int(m_ratio * QPaintDevice::devicePixelRatioFScale());
    default:
        return 0;
    }
}
