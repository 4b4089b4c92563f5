#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

// A paint device that keeps what is drawn on it instead of pixels: every text
// item with its rectangle and the clip it was drawn under, and every filled
// rectangle, in the device's own pixels (so at a pixel ratio of 2 everything
// is twice as large).
class RecordingDevice : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QRectF rect;    // advance width x font height, from the top of the line
        qreal baseline;
        bool underlined;
        bool clipped;   // drawn under a clip: its bounding rectangle
        QRectF clip;
        QFont font;
        // What of the text can show: its rectangle within the clip.
        QRectF visible() const { return clipped ? rect & clip : rect; }
    };
    struct Fill
    {
        QRectF rect;
    };

    RecordingDevice(const QSize &logicalSize, qreal ratio);
    ~RecordingDevice() override;

    QPaintEngine *paintEngine() const override;
    qreal ratio() const { return m_ratio; }

    QVector<Text> texts;
    QVector<Fill> fills;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    qreal m_ratio;
    Engine *m_engine;
};
