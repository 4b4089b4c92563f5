#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

// Shows a hint for the pointer position (screen coordinates) and returns true
// when it has shown the hint window, false when it has shown nothing.
using THintProc = std::function<bool(const QPoint &CurPos)>;

// The callbacks of the registered controls, each held as its own copy.
class THintProcList
{
public:
    void Add(const THintProc &Item);
    // Both raise ListError "List index out of bounds (<index>)" outside 0..Count()-1.
    THintProc GetItem(int Index) const;
    void SetItem(int Index, const THintProc &Item);
    THintProc Items(int Index) const { return GetItem(Index); }
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<THintProc> m_items;
};

// One hint window watching the controls registered with it: when the pointer
// has rested on a registered control for two timer ticks, that control's
// callback is asked to show a hint; the hint goes when the pointer moves onto
// another registered control or onto the hint window itself.
class THintController : public QWidget
{
    Q_OBJECT

public:
    explicit THintController(QWidget *AOwner = nullptr);
    ~THintController() override;

    void ResetCaptive();
    void CheckMouseMove(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y);

    // What a callback uses to show the hint: sets the text and shows the
    // window at Rect (screen coordinates) without taking the focus.
    void ActivateHint(const QRect &Rect, const QString &AHint);
    // The window size AHint needs when its lines wrap at MaxWidth pixels of text.
    QRect CalcHintRect(int MaxWidth, const QString &AHint) const;
    QString hintText() const { return m_hintText; }

    QObject *Captive = nullptr;
    int CurStatus = 0; // 0 idle, 1 a control is under watch, 2 a hint is shown

protected:
    // Registration: the control joins Controls, its callback joins HintProcs at
    // the same position, and its mouse moves are routed to CheckMouseMove.
    void RegisterControl(QWidget *Control, const THintProc &Proc);

    void DoTimer();
    void DisplayHint(QObject *Control);

    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

    QList<QObject *> Controls; // not owned
    THintProcList HintProcs;
    QTimer *Timer = nullptr;
    int Counter = 0;

private:
    QString m_hintText;
};

extern int BaseShowHintDelay;
extern THintController *Controller;

// Creates the process-wide controller (needs a QApplication); a second call
// keeps the existing one.
void EditNewInitialize();
// Frees the controller; safe to call when there is none.
void EditNewFinalize();
