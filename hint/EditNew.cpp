#include "hint/EditNew.h"

#include "core/AppError.h"
#include "core/Guard.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QToolTip>

int BaseShowHintDelay = 300;
THintController *Controller = nullptr;

namespace {

ListError indexError(int Index)
{
    return ListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

const QColor clAqua(0, 255, 255);

} // namespace

void THintProcList::Add(const THintProc &Item)
{
    m_items.emplace_back();
    SetItem(Count() - 1, Item);
}

THintProc THintProcList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw indexError(Index);
    return m_items[static_cast<size_t>(Index)];
}

void THintProcList::SetItem(int Index, const THintProc &Item)
{
    if (Index < 0 || Index >= Count())
        throw indexError(Index);
    m_items[static_cast<size_t>(Index)] = Item;
}

THintController::THintController(QWidget *AOwner)
    : QWidget(AOwner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The hint window's own mouse moves hide the hint, without a button held.
    setMouseTracking(true);
    setFont(QToolTip::font());

    QPalette pal = palette();
    pal.setColor(QPalette::Window, clAqua);
    setPalette(pal);
    setAutoFillBackground(true);
    // The one-pixel frame sits outside the area the text is laid out in.
    setContentsMargins(1, 1, 1, 1);

    Timer = new QTimer(this);
    ResetCaptive();
    connect(Timer, &QTimer::timeout, this, Guard::slot([this] { DoTimer(); }));
}

THintController::~THintController()
{
    // The timer goes first so no tick reaches a half-destroyed controller;
    // HintProcs and then Controls follow as members, the window last.
    delete Timer;
    Timer = nullptr;
}

void THintController::ResetCaptive()
{
    Timer->stop();
    Timer->setInterval(BaseShowHintDelay);
    Counter = 0;
    if (CurStatus == 2)
        hide();
    Captive = nullptr;
    CurStatus = 0;
}

void THintController::CheckMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    // A control without a callback could never be asked for a hint; watching
    // it would only fail at every rest, so it just leaves the controller idle.
    if (!Controls.contains(Sender)) {
        ResetCaptive();
        return;
    }
    if (Sender != Captive)
        ResetCaptive();
    if (Captive)
        return;
    Captive = Sender;
    CurStatus = 1;
    Timer->start();
}

void THintController::DoTimer()
{
    if (CurStatus == 1 && Counter > 0)
        DisplayHint(Captive);
    else if (CurStatus == 1)
        ++Counter;
}

void THintController::DisplayHint(QObject *Control)
{
    Counter = 0;
    const int Index = Controls.indexOf(Control);
    if (Index < 0) {
        ResetCaptive();
        return;
    }
    const THintProc Proc = HintProcs.GetItem(Index);
    bool Shown = false;
    try {
        Shown = Proc(QCursor::pos());
    } catch (...) {
        // A failing callback would fail again at every tick; drop the hint
        // it may have shown and wait for the next move onto a control.
        hide();
        ResetCaptive();
        return;
    }
    if (Shown)
        CurStatus = 2;
    else
        ResetCaptive();
}

void THintController::RegisterControl(QWidget *Control, const THintProc &Proc)
{
    HintProcs.Add(Proc);
    Controls.append(Control);
    Control->setMouseTracking(true);
    Control->installEventFilter(this);
}

bool THintController::eventFilter(QObject *Watched, QEvent *Event)
{
    return Guard::value<bool>(false, [&]() -> bool {
        if (Event->type() == QEvent::MouseMove && Controls.contains(Watched)) {
            const auto *Move = static_cast<QMouseEvent *>(Event);
            const QPoint Pos = Move->position().toPoint();
            CheckMouseMove(Watched, Move->modifiers(), Pos.x(), Pos.y());
        }
        return QWidget::eventFilter(Watched, Event);
    });
}

void THintController::mouseMoveEvent(QMouseEvent *Event)
{
    Guard::run([&] {
        ResetCaptive();
        QWidget::mouseMoveEvent(Event);
    });
}

void THintController::ActivateHint(const QRect &Rect, const QString &AHint)
{
    m_hintText = AHint;
    setGeometry(Rect);
    show();
    raise();
    update();
}

QRect THintController::CalcHintRect(int MaxWidth, const QString &AHint) const
{
    const QRect Text = fontMetrics().boundingRect(QRect(0, 0, MaxWidth, 0),
                                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                  AHint);
    // Frame and inset, one pixel each, on every side.
    return QRect(0, 0, Text.width() + 4, Text.height() + 4);
}

void THintController::paintEvent(QPaintEvent *Event)
{
    Guard::run([&] {
        Q_UNUSED(Event);
        QPainter Painter(this);

        // The background is already the window colour; the text lies one pixel
        // inside the area within the frame and never spills out of it.
        const QRect TextRect = contentsRect().adjusted(1, 1, -1, -1);
        Painter.save();
        Painter.setClipRect(TextRect);
        Painter.setPen(Qt::black);
        Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_hintText);
        Painter.restore();

        Painter.setPen(QPen(Qt::black, 0));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    });
}

void EditNewInitialize()
{
    if (Controller)
        return;
    BaseShowHintDelay = 300;
    Controller = new THintController(nullptr);
}

void EditNewFinalize()
{
    delete Controller;
    Controller = nullptr;
}
