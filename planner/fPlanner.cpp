#include "planner/fPlanner.h"

#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/AppError.h"
#include "core/AppLog.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Guard.h"
#include "core/Language.h"
#include "core/MessageSink.h"
#include "core/Termination.h"
#include "core/UserSettings.h"
#include "data/BackgroundFetch.h"
#include "data/ChangeCheck.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "data/DataSet.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "planner/FindBar.h"
#include "planner/MoveCommand.h"
#include "planner/MoveHistory.h"
#include "planner/NotShownList.h"
#include "planner/PlanningItem.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

TfrmPlanner *frmPlanner = nullptr;

namespace {

// The week-count choice as one named group.
class WeekCountGroup : public QWidget
{
public:
    using QWidget::QWidget;
};

// The plan window is a frame named by its caption; the week-count choice a
// group. Both are plain widgets to Qt, which would offer them as fillers.
QAccessibleInterface *windowAccessibility(const QString &, QObject *object)
{
    if (auto *w = qobject_cast<TfrmPlanner *>(object))
        return new QAccessibleWidget(w, w->isWindow() ? QAccessible::Window : QAccessible::Client);
    if (auto *group = dynamic_cast<WeekCountGroup *>(object))
        return new QAccessibleWidget(group, QAccessible::Grouping);
    return nullptr;
}

} // namespace

// Holds the three board panels: left-aligned ones from the left in board
// order, the client-aligned one filling the rest.
class BoardArea : public QWidget
{
public:
    explicit BoardArea(QWidget *parent)
        : QWidget(parent)
    {
    }

    struct Pane
    {
        QFrame *panel = nullptr;
        TfrmPlanner::Align align = TfrmPlanner::Align::Left;
        int width = 400;
    };
    Pane panes[3];
    // The reading sign stands over the boards' top right corner, not in the
    // top bar: showing it must not make the bar, and the window, wider.
    QLabel *sign = nullptr;

    void placeSign()
    {
        if (!sign)
            return;
        sign->adjustSize();
        sign->move(qMax(0, width() - sign->width() - 4), 2);
        sign->raise();
    }

    void relayout()
    {
        placeSign();
        int x = 0;
        const int h = height();
        int client = -1;
        for (int i = 0; i < 3; ++i) {
            if (panes[i].align == TfrmPlanner::Align::Client) {
                client = i;
                continue;
            }
            const int w = qMax(0, panes[i].width);
            panes[i].panel->setGeometry(x, 0, w, h);
            panes[i].panel->setVisible(w > 0);
            x += w;
        }
        if (client >= 0) {
            // The client panel stands after the left panels before it and
            // before those after it.
            int right = width();
            for (int i = 2; i > client; --i) {
                if (panes[i].align == TfrmPlanner::Align::Left) {
                    const int w = qMax(0, panes[i].width);
                    right -= w;
                    panes[i].panel->setGeometry(right, 0, w, h);
                }
            }
            int left = 0;
            for (int i = 0; i < client; ++i)
                left += qMax(0, panes[i].width);
            panes[client].panel->setGeometry(left, 0, qMax(0, right - left), h);
            panes[client].panel->setVisible(right - left > 0);
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
};

namespace {

// A bent arrow for the history buttons, pointing left (undo) or right
// (redo), in the bar's text colours for the enabled and the disabled look.
QPixmap historyArrow(bool redo, const QColor &color)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (redo)
        p.setTransform(QTransform(-1, 0, 0, 1, 32, 0));
    p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arc;
    arc.moveTo(8, 13);
    arc.cubicTo(14, 6, 27, 7, 27, 17);
    arc.cubicTo(27, 23, 22, 26, 17, 26);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(3, 8);
    head.lineTo(12, 17);
    head.lineTo(3, 19);
    head.closeSubpath();
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawPath(head);
    return pm;
}

QIcon historyIcon(bool redo, const QPalette &palette)
{
    QIcon icon;
    icon.addPixmap(historyArrow(redo, palette.color(QPalette::Active, QPalette::ButtonText)), QIcon::Normal);
    icon.addPixmap(historyArrow(redo, palette.color(QPalette::Disabled, QPalette::ButtonText)), QIcon::Disabled);
    return icon;
}

// The board hands on a refused write's reason from inside its handler of the
// conflict: the conflict under way tells which kind it is.
ConflictError::Kind caughtConflictKind()
{
    try {
        if (const std::exception_ptr caught = std::current_exception())
            std::rethrow_exception(caught);
    } catch (const ConflictError &e) {
        return e.kind();
    } catch (...) {
    }
    return ConflictError::Kind::Changed;
}

int tagOf(QObject *sender)
{
    return sender ? sender->property("Tag").toInt() : 0;
}

QList<QKeySequence> withStandardKeys(QList<QKeySequence> keys, QKeySequence::StandardKey standard)
{
    for (const QKeySequence &k : QKeySequence::keyBindings(standard)) {
        if (!keys.contains(k))
            keys.append(k);
    }
    return keys;
}

} // namespace

TfrmPlanner::TfrmPlanner(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(windowAccessibility);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("frmPlanner"));
    setWindowTitle(dm ? dm->settings().companyName : AppSettings().companyName);
    resize(1147, 811);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    outer->addWidget(pnlMain);
    auto *mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    Panel3 = new QFrame(pnlMain);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(41);
    // Presses on the top bar are its own: only the window itself and board 1
    // restart the refresh countdown.
    Panel3->setAttribute(Qt::WA_NoMousePropagation);
    mainLayout->addWidget(Panel3);
    auto *bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->setSpacing(8);

    Label1 = new QLabel(tr("Produktionsplan"), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
    bar->addWidget(Label1);
    // Narrow gaps: at 1024 px the bar holds everything down to the find field.
    bar->addSpacing(8);
    // The three counts are one choice: a group a screen reader names.
    auto *weekCount = new WeekCountGroup(Panel3);
    weekCount->setObjectName(QStringLiteral("grpAntalVeckor"));
    weekCount->setAccessibleName(tr("Antal veckor"));
    auto *counts = new QHBoxLayout(weekCount);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(bar->spacing());
    RadioButton1 = new QRadioButton(QStringLiteral("1"), weekCount);
    RadioButton2 = new QRadioButton(QStringLiteral("2"), weekCount);
    RadioButton3 = new QRadioButton(QStringLiteral("3"), weekCount);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton1->setChecked(true);
    counts->addWidget(RadioButton1);
    counts->addWidget(RadioButton2);
    counts->addWidget(RadioButton3);
    bar->addWidget(weekCount);
    bar->addSpacing(8);
    cbVisaAvslutade = new QCheckBox(tr("Visa även avslutade"), Panel3);
    cbVisaAvslutade->setObjectName(QStringLiteral("cbVisaAvslutade"));
    bar->addWidget(cbVisaAvslutade);

    // The move history: two small buttons that name the move they take back
    // or do again, and the standard shortcuts.
    m_history = new MoveHistory(this);
    m_undoAction = new QAction(tr("Ångra"), this);
    m_redoAction = new QAction(tr("Gör om"), this);
    // Ctrl+Y and Ctrl+Shift+Z both redo on every platform (Linux's own list
    // leaves Ctrl+Y out); each platform's further keys stay.
    m_undoAction->setShortcuts(withStandardKeys({QKeySequence(Qt::CTRL | Qt::Key_Z)}, QKeySequence::Undo));
    m_redoAction->setShortcuts(withStandardKeys(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, QKeySequence::Redo));
    addAction(m_undoAction);
    addAction(m_redoAction);
    connect(m_undoAction, &QAction::triggered, this, Guard::slot([this] { undoMove(); }));
    connect(m_redoAction, &QAction::triggered, this, Guard::slot([this] { redoMove(); }));
    // The pair stands close together, as one small group.
    auto *history = new QWidget(Panel3);
    history->setObjectName(QStringLiteral("historyButtons"));
    auto *pair = new QHBoxLayout(history);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(1);
    btnUndo = new QToolButton(history);
    btnRedo = new QToolButton(history);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnRedo->setObjectName(QStringLiteral("btnRedo"));
    m_undoAction->setIcon(historyIcon(false, Panel3->palette()));
    m_redoAction->setIcon(historyIcon(true, Panel3->palette()));
    btnUndo->setDefaultAction(m_undoAction);
    btnRedo->setDefaultAction(m_redoAction);
    for (QToolButton *b : {btnUndo, btnRedo}) {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(16, 16));
        b->setFixedWidth(22);
        pair->addWidget(b);
    }
    bar->addWidget(history);
    connect(m_history, &MoveHistory::changed, this, Guard::slot([this] { updateUndoButtons(); }));
    updateUndoButtons();
    bar->addStretch(1);
    Button4 = new QPushButton(tr("&Refresh"), Panel3);
    Button3 = new QPushButton(tr("> Nuvarande vecka <"), Panel3);
    Button2 = new QPushButton(tr("< V", "one week back"), Panel3);
    Button1 = new QPushButton(tr("V  >", "one week on"), Panel3);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setProperty("Tag", -1);
    Button1->setProperty("Tag", 1);
    // The texts are signs; a listener hears what they do.
    Button2->setAccessibleName(tr("Föregående vecka"));
    Button1->setAccessibleName(tr("Nästa vecka"));
    Button3->setAccessibleName(tr("Nuvarande vecka"));
    for (QPushButton *b : {Button4, Button3, Button2, Button1}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }

    m_boardArea = new BoardArea(pnlMain);
    m_boardArea->setAttribute(Qt::WA_NoMousePropagation);
    mainLayout->addWidget(m_boardArea, 1);
    // A quiet sign while a read's rows take long to come: the top bar's
    // colours, in its placeholder grey, over the boards' corner.
    m_readingSign = new QLabel(tr("Läser…", "a refresh under way"), m_boardArea);
    m_readingSign->setObjectName(QStringLiteral("lblReading"));
    m_readingSign->setPalette(Panel3->palette());
    m_readingSign->setBackgroundRole(QPalette::Window);
    m_readingSign->setForegroundRole(QPalette::PlaceholderText);
    m_readingSign->setAutoFillBackground(true);
    m_readingSign->setContentsMargins(6, 1, 6, 1);
    m_readingSign->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_readingSign->setVisible(false);
    m_boardArea->sign = m_readingSign;
    pnl1 = new QFrame(m_boardArea);
    pnl2 = new QFrame(m_boardArea);
    pnl3 = new QFrame(m_boardArea);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl3->setObjectName(QStringLiteral("pnl3"));
    QFrame *panels[3] = {pnl1, pnl2, pnl3};
    for (int i = 0; i < 3; ++i) {
        m_boardArea->panes[i].panel = panels[i];
        m_boardArea->panes[i].align = Align::Left;
        m_boardArea->panes[i].width = 400;
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(60000);
    // A coarse timer may stretch a minute by seconds; the refresh comes on the minute.
    Timer1->setTimerType(Qt::PreciseTimer);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(tr("Visa ordern"));

    createBoard(0, pnl1, &PL1, &dbday1);
    createBoard(1, pnl2, &PL2, &dbday2);
    createBoard(2, pnl3, &PL3, &dbDay3);
    PL1->setObjectName(QStringLiteral("PL1"));
    PL2->setObjectName(QStringLiteral("PL2"));
    PL3->setObjectName(QStringLiteral("PL3"));
    dbday1->setObjectName(QStringLiteral("dbday1"));
    dbday2->setObjectName(QStringLiteral("dbday2"));
    dbDay3->setObjectName(QStringLiteral("dbDay3"));
    dbday1->OnBeforeItemsRead = [this](DaySource *s) { dbday1BeforeItemsRead(s); };
    dbday2->OnBeforeItemsRead = [this](DaySource *s) { dbday2BeforeItemsRead(s); };
    dbDay3->OnBeforeItemsRead = [this](DaySource *s) { dbDay3BeforeItemsRead(s); };
    PL1->OnPlannerMouseDown = [this](Planner *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ResetTimer(); };
    PL1->ShowLinks = true;
    for (Planner *pl : {PL1, PL2, PL3}) {
        connect(pl, &Planner::lineUpChanged, this, Guard::slot([this] { lineUpBoards(); }));
        connect(pl, &Planner::verticalScrolled, this, Guard::slot([this](int y) { scrollBoardsTo(y); }));
        connect(pl, &Planner::zoomChanged, this, Guard::slot([this](int percent) {
            setZoom(percent);
            UserSettings::setZoom(percent);
        }));
    }
    setZoom(UserSettings::zoom(Planner::DefaultZoom));
    // The zoom keys work wherever the focus is in the window, not only on a
    // board. A line edit has no use for them, so they zoom from the find
    // field as well. The keypad's plus and minus find these when nothing
    // asks for them with the keypad.
    const std::pair<QKeySequence, int> zoomKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_Plus), 1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_Minus), -1},
                                                     {QKeySequence(Qt::CTRL | Qt::Key_0), 0}};
    for (const auto &[keys, step] : zoomKeys) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, Guard::slot([this, step = step] { zoomBy(step); }));
    }

    // Weeks and boards from the keyboard, wherever the focus is: each key
    // does what a click on its button does.
    const std::pair<QKeySequence, QAbstractButton *> stepKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), Button2},   {QKeySequence(Qt::CTRL | Qt::Key_PageDown), Button1},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), Button3},     {QKeySequence(Qt::CTRL | Qt::Key_1), RadioButton1},
        {QKeySequence(Qt::CTRL | Qt::Key_2), RadioButton2},   {QKeySequence(Qt::CTRL | Qt::Key_3), RadioButton3}};
    for (const auto &[keys, button] : stepKeys) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    connect(Button1, &QPushButton::clicked, this, Guard::slot([this] { Button1Click(Button1); }));
    connect(Button2, &QPushButton::clicked, this, Guard::slot([this] { Button1Click(Button2); }));
    connect(Button3, &QPushButton::clicked, this, Guard::slot([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, Guard::slot([this] { Button4Click(); }));
    connect(RadioButton1, &QRadioButton::clicked, this, Guard::slot([this] { RadioButton1Click(); }));
    connect(RadioButton2, &QRadioButton::clicked, this, Guard::slot([this] { RadioButton2Click(); }));
    connect(RadioButton3, &QRadioButton::clicked, this, Guard::slot([this] { RadioButton3Click(); }));
    connect(cbVisaAvslutade, &QCheckBox::clicked, this, Guard::slot([this] { cbVisaAvslutadeClick(); }));
    connect(Timer1, &QTimer::timeout, this, Guard::slot([this] { Timer1Timer(); }));

    // The find field stands last before the gap that keeps the buttons right.
    edtFind = new FindBar(this);
    // It takes the bar's free room first, up to its widest.
    bar->insertWidget(bar->indexOf(Button4) - 1, edtFind, 1000);
    createOutputShortcuts();

    FormCreate();
    // Before the main loop runs, a new application font reaches none of the
    // widgets made already: hand it to the window now, so that the first
    // layout, and a geometry set before the first show, have the real sizes
    // (else the top bar asks for more than 1024 px at start).
    setFont(QApplication::font());
}

TfrmPlanner::~TfrmPlanner()
{
    // Waits for a statement under way before the boards go.
    delete m_fetch;
    m_fetch = nullptr;
    // The history is a child and is freed after this object has stopped being
    // a window; its last signals must not reach the top bar.
    if (m_history)
        QObject::disconnect(m_history, nullptr, this, nullptr);
    if (m_observed)
        m_observed->removeObserver(this);
    if (frmPlanner == this)
        frmPlanner = nullptr;
}

void TfrmPlanner::createBoard(int index, QFrame *panel, Planner **planner, DaySource **source)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    Planner *pl = new Planner(panel);
    layout->addWidget(pl);
    DaySource *ds = new DaySource(pl, this);
    *planner = pl;
    *source = ds;

    pl->Caption.Height = 20;
    pl->Caption.Font = pixelFont(QStringLiteral("Verdana"), 13);
    pl->Caption.FontColor = clBlack;
    pl->Caption.Background = 11524066;
    pl->Caption.BackgroundTo = 11524066;
    pl->Header.Height = 34;
    pl->Header.Alignment = Qt::AlignCenter;
    pl->Header.Font = pixelFont(QStringLiteral("Tahoma"), 11, true);
    pl->Header.GroupFont = pixelFont(QStringLiteral("Tahoma"), 11, true);
    pl->Header.FontColor = clBlack;
    pl->Header.Color = 16645114;
    pl->Header.ColorTo = 16643051;
    pl->Header.ActiveColor = 16575452;
    pl->Header.ActiveColorTo = 16571329;
    pl->Sidebar.Font = pixelFont(QStringLiteral("Arial"), 11);
    pl->Sidebar.FontColor = clBlack;
    pl->Sidebar.HourFontRatio = 1.4;
    pl->Sidebar.Background = 16645114;
    pl->Sidebar.BackgroundTo = 16643051;
    pl->Sidebar.ActiveColor = 16575452;
    pl->Sidebar.ActiveColorTo = 16571329;
    pl->Sidebar.LineColor = 13542013;
    pl->Sidebar.SeparatorLineColor = 13542013;
    pl->Sidebar.Occupied = clWhite;
    pl->Sidebar.OccupiedTo = clWhite;
    pl->Sidebar.TimeIndicator = true;
    pl->Display.ColorActive = 16575452;
    pl->Display.ColorNonActive = clWhite;
    pl->Display.ActiveStart = 89;
    pl->Display.ActiveEnd = 89;
    pl->Display.HourLineColor = 15720659;
    pl->Display.GridLineColor = 15132390;
    pl->Display.ShowCurrent = true;
    pl->Display.ColorCurrent = 12189695;
    pl->Display.ShowCurrentItem = true;
    pl->Display.ColorCurrentItem = 14347479;
    pl->SelectColor = 16109705;
    pl->TrackColor = clSilver;
    pl->TrackBump = true;
    pl->ItemGap = 9;
    pl->DragItem = true;
    pl->InsertAlways = false;
    pl->ItemSelectionButton = sbBoth;
    pl->ItemPopup = PopupMenu1;
    pl->PositionGap = 2;
    pl->PositionGapColor = clGray;
    pl->MinColumnWidth = (dm ? dm->settings() : AppSettings()).minColumnWidth;
    pl->Header.LoadHeight = (dm ? dm->settings() : AppSettings()).showLoad ? 8 : 0;

    ItemProperties &d = pl->DefaultItem;
    d.ReadOnly = true;
    d.FixedSize = true;
    d.AllowOverlap = false;
    d.Shape = psRounded;
    d.Shadow = false;
    d.Color = 12694708;
    d.ColorTo = clWhite;
    d.BorderColor = clMedGray;
    d.CaptionBkg = clGrayText;
    d.CaptionBkgTo = clGrayText;
    d.CaptionFont = pixelFont(QStringLiteral("Tahoma"), 11);
    d.CaptionFontColor = clHighlightText;
    d.Font = pixelFont(QStringLiteral("Tahoma"), 11);
    d.FontColor = clBtnText;
    d.CaptionType = ctTime;
    d.Completion = 50;
    d.CompletionDisplay = cdHorizontal;
    d.SelectColor = 14670297;
    d.SelectColorTo = 14670297;
    d.SelectFontColor = clHighlightText;
    d.TrackColor = 15987699;
    d.TrackSelectColor = 11369558;

    ds->setNumberOfDays(5);
    ds->setNumberOfResources(3);
    ds->DateFormat = QStringLiteral("yyyy-MM-dd");
    ds->StartTimeField = QStringLiteral("Starttid");
    ds->EndTimeField = QStringLiteral("Sluttid");
    ds->KeyField = QStringLiteral("Id");
    ds->ResourceField = QStringLiteral("ResursId");
    ds->ResourceIDField = QStringLiteral("Id");
    ds->ResourceNameField = QStringLiteral("Namn");
    ds->ReadOnly = false;
    if (dm)
        ds->setResourceDataSource(dm->dsoResourceDatasource);

    ds->OnFieldsToItem = [this](DaySource *s, const DataRow &f, PlannerItem *i) { dbday_FieldsToItem(s, f, i); };
    ds->OnTimeToFields = [this](DaySource *s, DataSet *f, const QDateTime &a, const QDateTime &b) {
        dbday_TimeToFields(s, f, a, b);
    };
    pl->OnItemMove = [this](Planner *s, PlannerItem *i, int fb, int fe, int fp, int tb, int te, int tp) {
        PL_ItemMove(s, i, fb, fe, fp, tb, te, tp);
    };
    pl->OnItemInsert = [this](Planner *s, int p, int fs, int fsp, int ts, int tsp) { PL_ItemInsert(s, p, fs, fsp, ts, tsp); };
    pl->OnDragOver = [this](Planner *s, QObject *src, int x, int y, int st, bool &a) { PL_DragOver(s, src, x, y, st, a); };
    pl->OnDragOverItem = [this](Planner *s, QObject *src, int x, int y, int st, bool &a, PlannerItem *it) {
        PL_DragOverItem(s, src, x, y, st, a, it);
    };
    pl->OnItemAnchorClick = [this](Planner *s, PlannerItem *i, const QString &a) { PL_ItemAnchorClick(s, i, a); };
    pl->OnItemWriteRefused = [this](Planner *, const QString &reason) { refuseWrite(reason, caughtConflictKind()); };
    connect(ds, &DaySource::censusChanged, this, Guard::slot([this, ds] { showNotShownSign(ds); }));
    connect(pl, &Planner::titleSignActivated, this, Guard::slot([this, ds] { openNotShownList(ds); }));
    Q_UNUSED(index);
}

void TfrmPlanner::FormCreate()
{
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
}

void TfrmPlanner::setPanel(int board, Align align, int width)
{
    m_boardArea->panes[board].align = align;
    m_boardArea->panes[board].width = width;
    m_boardArea->relayout();
    lineUpBoards();
}

void TfrmPlanner::lineUpBoards()
{
    if (m_liningUp)
        return;
    m_liningUp = true;
    Planner *boards[3] = {PL1, PL2, PL3};
    int band = 0;
    bool barRow = false;
    for (int i = 0; i < 3; ++i) {
        if (!m_boardArea->panes[i].panel->isVisibleTo(m_boardArea))
            continue;
        band = std::max(band, boards[i]->naturalHeaderBandHeight());
        barRow = barRow || boards[i]->needsHorizontalScrollBar();
    }
    for (int i = 0; i < 3; ++i) {
        if (m_boardArea->panes[i].panel->isVisibleTo(m_boardArea))
            boards[i]->setLineUp(band, barRow);
        else
            boards[i]->setLineUp(0, false);
    }
    m_liningUp = false;
    scrollBoardsTo(PL1->scrollPosition());
}

void TfrmPlanner::scrollBoardsTo(int y)
{
    if (m_scrolling)
        return;
    m_scrolling = true;
    for (Planner *pl : {PL1, PL2, PL3}) {
        if (pl->scrollPosition() != y)
            pl->setScrollPosition(y);
    }
    m_scrolling = false;
}

void TfrmPlanner::setZoom(int percent)
{
    for (Planner *pl : {PL1, PL2, PL3})
        pl->setZoom(percent);
    lineUpBoards();
}

void TfrmPlanner::zoomBy(int step)
{
    // The boards share one zoom: board 1's steps are taken by all of them
    // and kept through its zoomChanged.
    if (step > 0) {
        PL1->zoomIn();
    } else if (step < 0) {
        PL1->zoomOut();
    } else if (PL1->zoom() != Planner::DefaultZoom) {
        setZoom(Planner::DefaultZoom);
        UserSettings::setZoom(Planner::DefaultZoom);
    }
}

TfrmPlanner::Align TfrmPlanner::panelAlign(int board) const
{
    return m_boardArea->panes[board].align;
}

int TfrmPlanner::panelWidth(int board) const
{
    return m_boardArea->panes[board].panel->isVisible() ? m_boardArea->panes[board].panel->width() : 0;
}

void TfrmPlanner::FormShow()
{
    // 1. Only board 1 is shown.
    setPanel(0, Align::Client, m_boardArea->panes[0].width);
    setPanel(1, Align::Left, 0);
    setPanel(2, Align::Left, 0);
    // 2.-4.
    dbday1->setActive(false);
    dbday2->setActive(false);
    dbDay3->setActive(false);
    for (DaySource *ds : {dbday1, dbday2, dbDay3}) {
        ds->AutoHeaderUpdate = true;
        ds->setDataSource(dm->dsoPlanering);
    }
    if (!m_observed) {
        m_observed = dm->qryPlanering;
        m_observed->addObserver(this);
    }
    // 5.
    Planner *boards[3] = {PL1, PL2, PL3};
    for (int i = 0; i < 3; ++i) {
        Planner *pl = boards[i];
        pl->Balloon.Enable = i > 0;
        pl->IndicateNonVisibleItems = true;
        pl->Display.DisplayUnit = 15;
        const int rowsPerHour = 60 / pl->Display.DisplayUnit;
        pl->Display.DisplayStart = rowsPerHour * 7;
        pl->Display.DisplayEnd = rowsPerHour * 19;
        pl->Display.DisplayScale = 20;
        pl->update();
    }
    if (Termination::requested()) {
        // The program ends when the loop reaches the request: the show runs
        // as it always has, on this thread, and nothing is read behind it.
        // 6. Opens the working-hours query; board 1's first read marks the columns.
        MarkeraAktivaTider(0);
        // 7.-12.
        Opendata();
        Goto_Today();
        Showcaption();
        dbday1->setActive(true);
        Timer1->start();
        Refreshdata();
        return;
    }
    // The window shows at once; every read, the first too, runs on the
    // fetching thread, and the boards fill when its rows are in.
    startBackgroundFetch();
    Goto_Today();
    Showcaption();
    dbday1->setActive(true);
    Timer1->start();
    m_fetch->request();
    m_fetch->showSignNow();
    if (m_changeCheck)
        m_changeCheck->start(dm->settings().changeCheckSeconds);
}

void TfrmPlanner::startBackgroundFetch()
{
    if (m_fetch || !dm)
        return;
    m_fetch = new BackgroundFetch(dm->qryPlanering, this);
    m_fetch->CanApply = [this] {
        return m_settling.isEmpty() && !PL1->isMoving() && !PL2->isMoving() && !PL3->isMoving();
    };
    m_fetch->Taking = [this] { return !m_settling.isEmpty(); };
    m_fetch->ApplyFailed = [this] { endSettling(); };
    m_fetch->Companions = [this] { return roundCompanions(); };
    m_fetch->TakeAnswers = [this](std::vector<BackgroundFetch::Answer> &answers) { takeAnswers(answers); };
    m_fetch->AfterApply = [this] {
        synchBoards();
        if (m_settling.isEmpty())
            emit roundShown();
        else
            QTimer::singleShot(0, this, Guard::slot([this] { settleNext(); }));
    };
    connect(m_fetch, &BackgroundFetch::readingChanged, this, [this](bool reading) {
        m_boardArea->placeSign();
        m_readingSign->setVisible(reading);
    });
    if (dm->settings().changeCheckSeconds > 0) {
        m_changeCheck = new ChangeCheck(m_fetch, dm->createAndring(this), dm->qryPlanering, this);
        connect(m_changeCheck, &ChangeCheck::changed, this, Guard::slot([this] { othersChanged(); }));
        connect(this, &TfrmPlanner::roundShown, this, Guard::slot([this] { markOthersChanges(); }));
    }
}

QHash<QString, TfrmPlanner::ShownJob> TfrmPlanner::shownJobs(const Planner *board)
{
    QHash<QString, ShownJob> jobs;
    for (const PlannerItem *item : board->boardItems().live()) {
        if (item->isHeaderCopy())
            continue;
        jobs.insert(item->DBKey, ShownJob{item->ItemPos, item->ItemBegin, item->ItemEnd, item->CaptionBkg,
                                          item->ItemRealStartTime, item->ItemRealEndTime});
    }
    return jobs;
}

void TfrmPlanner::othersChanged()
{
    // What the boards show now, to be compared with what the read brings.
    if (!m_markOthers) {
        m_shownBefore.clear();
        for (const Planner *pl : {PL1, PL2, PL3})
            m_shownBefore.append(shownJobs(pl));
    }
    m_markOthers = true;
    m_fetch->requestFresh();
}

void TfrmPlanner::markOthersChanges()
{
    if (!m_markOthers)
        return;
    m_markOthers = false;
    Planner *const boards[3] = {PL1, PL2, PL3};
    for (int i = 0; i < 3 && i < m_shownBefore.size(); ++i) {
        Planner *pl = boards[i];
        if (!pl->isVisible())
            continue;
        // Moved, recoloured or new; what left the week is gone as ever.
        QSet<QString> changed;
        const QHash<QString, ShownJob> before = m_shownBefore.at(i);
        const QHash<QString, ShownJob> now = shownJobs(pl);
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            const auto was = before.constFind(it.key());
            if (was == before.constEnd() || !(was.value() == it.value()))
                changed.insert(it.key());
        }
        if (!changed.isEmpty())
            pl->markChanged(changed);
    }
    m_shownBefore.clear();
}

QVector<QDate> TfrmPlanner::boardDays() const
{
    if (m_pendingMonday)
        return {*m_pendingMonday, m_pendingMonday->addDays(7), m_pendingMonday->addDays(14)};
    return {dbday1->Day(), dbday2->Day(), dbDay3->Day()};
}

void TfrmPlanner::setReadRange()
{
    // The plan is read for the three boards' weeks, shown or not, whole
    // weeks: another board shown needs no read, and what no board places
    // (a weekend) is still at hand.
    const QVector<QDate> days = boardDays();
    DataSet *plan = dm->qryPlanering;
    if (!days.first().isValid() || !days.last().isValid()) {
        plan->setParam(QStringLiteral("Fran"), QVariant());
        plan->setParam(QStringLiteral("Till"), QVariant());
        return;
    }
    plan->setParam(QStringLiteral("Fran"), wallClock(days.first()));
    plan->setParam(QStringLiteral("Till"), wallClock(days.last().addDays(7)));
    if (m_changeCheck)
        m_changeCheck->setRange(wallClock(days.first()), wallClock(days.last().addDays(7)));
}

std::vector<std::unique_ptr<DataSet>> TfrmPlanner::roundCompanions()
{
    setReadRange();
    std::vector<std::unique_ptr<DataSet>> sets;
    if (!dm->qryVecka->active())
        sets.push_back(dm->qryVecka->cloneOn(nullptr));
    // Every board's list, shown or not: showing another board needs no read.
    QVector<QDate> asked;
    for (const QDate &day : boardDays()) {
        if (!day.isValid() || asked.contains(day))
            continue;
        asked << day;
        std::unique_ptr<DataSet> sp = dm->spResourceDatasource->cloneOn(nullptr);
        sp->setParam(QStringLiteral("@Datum"), wallClock(day));
        sets.push_back(std::move(sp));
    }
    return sets;
}

void TfrmPlanner::takeAnswers(std::vector<BackgroundFetch::Answer> &answers)
{
    QHash<QDate, std::shared_ptr<DataSet::Rows>> resources;
    for (BackgroundFetch::Answer &a : answers) {
        if (a.statement->name() == dm->qryVecka->name()) {
            if (!dm->qryVecka->active())
                dm->qryVecka->adoptRows(std::move(a.rows));
        } else {
            resources.insert(a.statement->param(QStringLiteral("@Datum")).toDateTime().date(), std::move(a.rows));
        }
    }
    m_weekResources = std::move(resources);
    // A week step shows with its own rows: the boards move now and read
    // once, when the set takes the rows right after.
    if (m_pendingMonday) {
        // Every board of a week step reads anew: each in a turn of its own,
        // so the window never waits for all of them at once, and the boards
        // paint once, when the last has read.
        for (DaySource *ds : {dbday2, dbDay3}) {
            if (ds->Active()) {
                ds->holdReads();
                m_settling << ds;
            }
        }
        if (!m_settling.isEmpty())
            m_boardArea->setUpdatesEnabled(false);
        const QDate monday = *m_pendingMonday;
        m_pendingMonday.reset();
        dbday1->setDayForNextRead(monday);
        dbday2->setDayForNextRead(monday.addDays(7));
        dbDay3->setDayForNextRead(monday.addDays(14));
        Showcaption();
    }
}

void TfrmPlanner::settleNext()
{
    if (m_settling.isEmpty())
        return;
    // A drag on a board that has not read yet ends first.
    if (PL1->isMoving() || PL2->isMoving() || PL3->isMoving()) {
        QTimer::singleShot(20, this, Guard::slot([this] { settleNext(); }));
        return;
    }
    const QPointer<DaySource> ds = m_settling.takeFirst();
    try {
        if (ds)
            ds->releaseReads(!Termination::requested());
    } catch (...) {
        endSettling();
        throw;
    }
    if (!m_settling.isEmpty()) {
        QTimer::singleShot(0, this, Guard::slot([this] { settleNext(); }));
        return;
    }
    endSettling();
    emit roundShown();
}

void TfrmPlanner::endSettling()
{
    // After an error the boards still held read nothing, as when a read
    // stops at its error; either way the boards paint again.
    for (const QPointer<DaySource> &ds : std::as_const(m_settling)) {
        if (ds)
            ds->releaseReads(false);
    }
    m_settling.clear();
    m_boardArea->setUpdatesEnabled(true);
}

QDate TfrmPlanner::targetMonday() const
{
    return m_pendingMonday.value_or(dbday1->Day());
}

void TfrmPlanner::showWeeks(const QDate &monday)
{
    if (!m_fetch) {
        dbday1->setDay(monday);
        dbday2->setDay(dbday1->Day().addDays(7));
        dbDay3->setDay(dbday2->Day().addDays(7));
        Showcaption();
        Refreshdata();
        return;
    }
    m_pendingMonday = monday;
    // Another week shows: nothing on it is marked as changed.
    m_markOthers = false;
    m_fetch->requestFresh();
}

void TfrmPlanner::synchBoards()
{
    for (DaySource *ds : {dbday1, dbday2, dbDay3}) {
        if (ds->Active() && !ds->readsHeld())
            ds->SynchDBItems();
    }
}

void TfrmPlanner::FormClose()
{
    if (dm && dm->FDConnection1)
        dm->FDConnection1->close();
}

void TfrmPlanner::Opendata()
{
    setReadRange();
    dm->qryPlanering->open();
    dm->qryVecka->open();
    dm->spResourceDatasource->open();
}

void TfrmPlanner::Refreshdata()
{
    // Once shown, the rows come from the background: the boards keep what
    // they show until the new rows are taken, as close, open and SynchDBItems.
    if (m_fetch) {
        m_fetch->request();
        return;
    }
    dm->qryPlanering->close();
    setReadRange();
    dm->qryPlanering->open();
    synchBoards();
}

QDate TfrmPlanner::currentMonday()
{
    // The current week; on a Sunday the coming one.
    const QDate tomorrow = AddDay(Clock::now(), 1).date();
    return tomorrow.addDays(-(tomorrow.dayOfWeek() - 1));
}

void TfrmPlanner::Goto_Today()
{
    dbday1->setDay(currentMonday());
    dbday2->setDay(dbday1->Day().addDays(7));
    dbDay3->setDay(dbday2->Day().addDays(7));
}

void TfrmPlanner::Showcaption()
{
    const std::pair<Planner *, DaySource *> boards[3] = {{PL1, dbday1}, {PL2, dbday2}, {PL3, dbDay3}};
    for (const auto &b : boards)
        b.first->setCaptionTitle(QStringLiteral("<b>%1</b>").arg(tr("Vecka %1").arg(IsoWeek(b.second->Day()))));
}

void TfrmPlanner::Button1Click(QObject *Sender)
{
    // Steps count from the week asked for last, shown or not yet.
    showWeeks(targetMonday().addDays(7 * tagOf(Sender)));
}

void TfrmPlanner::Button3Click()
{
    if (m_fetch) {
        showWeeks(currentMonday());
        return;
    }
    Goto_Today();
    Showcaption();
}

void TfrmPlanner::Button4Click()
{
    Refreshdata();
}

void TfrmPlanner::RadioButton1Click()
{
    setPanel(1, Align::Left, 0);
    setPanel(2, Align::Left, 0);
    setPanel(0, Align::Client, m_boardArea->panes[0].width);
}

void TfrmPlanner::RadioButton2Click()
{
    dbday2->setActive(true);
    dbDay3->setActive(false);
    const int w = pnlMain->width() / 2;
    setPanel(2, Align::Left, 0);
    setPanel(0, Align::Left, w);
    setPanel(1, Align::Client, m_boardArea->panes[1].width);
}

void TfrmPlanner::RadioButton3Click()
{
    dbday2->setActive(true);
    dbDay3->setActive(true);
    const int w = pnlMain->width() / 3;
    setPanel(0, Align::Left, w);
    setPanel(1, Align::Left, w);
    setPanel(2, Align::Client, m_boardArea->panes[2].width);
}

void TfrmPlanner::cbVisaAvslutadeClick()
{
    if (m_fetch) {
        dm->qryPlanering->setParam(QStringLiteral("VisaAlla"), cbVisaAvslutade->isChecked());
        m_fetch->requestFresh();
        return;
    }
    dm->qryPlanering->close();
    dm->qryPlanering->setParam(QStringLiteral("VisaAlla"), cbVisaAvslutade->isChecked());
    setReadRange();
    dm->qryPlanering->open();
}

void TfrmPlanner::Timer1Timer()
{
    Refreshdata();
}

void TfrmPlanner::ResetTimer()
{
    Timer1->stop();
    Timer1->start();
}

void TfrmPlanner::FormMouseDown()
{
    ResetTimer();
}

void TfrmPlanner::MarkeraAktivaTider(int AntalResurser)
{
    // Each board in the day groups of its own week; a count of 0 or less
    // (the pass at show, before any board has read) marks nothing.
    if (AntalResurser <= 0) {
        markWorkingHours({});
        return;
    }
    markWorkingHours({{PL1, AntalResurser},
                      {PL2, dbday2->NumberOfResources()},
                      {PL3, dbDay3->NumberOfResources()}});
}

void TfrmPlanner::markWorkingHours(std::initializer_list<std::pair<Planner *, int>> boards)
{
    DataSet *vecka = dm->qryVecka;
    // Once shown, the hours come with the first read.
    if (m_fetch && !vecka->active())
        return;
    vecka->open();
    giveWorkingHours();
    vecka->first();
    int w = 0;
    while (!vecka->eof()) {
        // Read once per weekday, and only where a column takes them, so a
        // bad text is reported where and when it was before.
        bool read = false;
        QDateTime start, end;
        for (const auto &[pl, count] : boards) {
            for (int i = 0; i < count; ++i) {
                if (!read) {
                    start = vecka->asDateTime(QStringLiteral("Arbetsstart"));
                    end = vecka->asDateTime(QStringLiteral("Arbetsslut"));
                    read = true;
                }
                PositionProp &entry = pl->positionProps(w * count + i);
                entry.ActiveStart = pl->AbsTimeToCell(start);
                entry.ActiveEnd = pl->AbsTimeToCell(end);
                entry.ColorActive = 15987699;
            }
        }
        vecka->next();
        ++w;
    }
}

void TfrmPlanner::giveWorkingHours()
{
    DataSet *vecka = dm->qryVecka;
    QVector<WorkingHours> hours;
    const int start = vecka->fieldIndex(QStringLiteral("Arbetsstart"));
    const int end = vecka->fieldIndex(QStringLiteral("Arbetsslut"));
    for (int w = 0; start >= 0 && end >= 0 && w < vecka->recordCount(); ++w) {
        const DataRow row = vecka->row(w);
        WorkingHours day;
        try {
            if (!row.isNull(start) && !row.isNull(end)) {
                day.start = row.asDateTime(start).time();
                day.end = row.asDateTime(end).time();
            }
        } catch (const ConvertError &) {
            day = WorkingHours();
        }
        hours.append(day);
    }
    for (DaySource *board : {dbday1, dbday2, dbDay3})
        board->setWorkingHours(hours);
}

void TfrmPlanner::showNotShownSign(DaySource *board)
{
    const int n = int(board->notShown().size());
    board->planner()->setTitleSign(n > 0 ? tr("%1 jobb visas inte").arg(n) : QString(),
                                   tr("Jobb i vecka %1 som tavlan inte kan visa. Klicka eller tryck Enter för listan.")
                                       .arg(IsoWeek(board->Day())));
}

void TfrmPlanner::openNotShownList(DaySource *board)
{
    const QVector<NotShownRow> rows = notShownRows(board, dm->qryPlanering);
    auto *dialog = new NotShownDialog(tr("vecka %1").arg(IsoWeek(board->Day())), rows, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &NotShownDialog::orderRequested, this, Guard::slot([](const QString &order) { OpenOrderInfo(order); }));
    dialog->open();
}

void TfrmPlanner::beforeItemsRead(DaySource *Sender)
{
    // Opened from the board's own before-read step, the set's rows become
    // this board's resource list only.
    DataSet *sp = dm->spResourceDatasource;
    if (m_fetch) {
        // The list came with the rows; a board whose week the last read did
        // not ask keeps its list until the read that does.
        const auto known = m_weekResources.constFind(Sender->Day());
        if (known == m_weekResources.constEnd()) {
            m_fetch->request();
            return;
        }
        sp->adoptRows(std::make_shared<DataSet::Rows>(known.value()->copy()));
    } else {
        sp->close();
        sp->setParam(QStringLiteral("@Datum"), wallClock(Sender->Day()));
        sp->open();
    }
    const int before = Sender->NumberOfResources();
    Sender->setNumberOfResources(sp->recordCount());
    // Board 1 marks every board at each read; boards 2 and 3 mark their own
    // columns again when their week brings another number of resources.
    if (Sender != dbday1 && Sender->NumberOfResources() != before)
        markWorkingHours({{Sender->planner(), Sender->NumberOfResources()}});
}

void TfrmPlanner::dbday1BeforeItemsRead(DaySource *Sender)
{
    beforeItemsRead(Sender);
    MarkeraAktivaTider(dbday1->NumberOfResources());
}

void TfrmPlanner::dbday2BeforeItemsRead(DaySource *Sender)
{
    beforeItemsRead(Sender);
}

void TfrmPlanner::dbDay3BeforeItemsRead(DaySource *Sender)
{
    beforeItemsRead(Sender);
}

void TfrmPlanner::dbday_FieldsToItem(DaySource *Sender, const DataRow &Fields, PlannerItem *Item)
{
    Q_UNUSED(Sender);
    planningRowToItem(Fields, Item);
}

void TfrmPlanner::dbday_TimeToFields(DaySource *Sender, DataSet *Fields, const QDateTime &dtS, const QDateTime &dtE)
{
    Q_UNUSED(Sender);
    Fields->setValue(QStringLiteral("Starttid"), dtS);
    Fields->setValue(QStringLiteral("Sluttid"), dtE);
}

void TfrmPlanner::PL_ItemMove(Planner *Sender, PlannerItem *Item, int, int, int, int, int, int)
{
    const QString key = Item->DBKey;
    Placement before;
    const bool known = placementOf(key, &before);
    const bool byArrowKey = Sender && Sender->moveKind() != Planner::MoveByMouse;
    try {
        const bool outer = m_inFirstWrite;
        m_inFirstWrite = true;
        struct Reset
        {
            bool &flag;
            bool value;
            ~Reset() { flag = value; }
        } reset{m_inFirstWrite, outer};
        Item->Update();
    } catch (const ConflictError &e) {
        refuseWrite(e.message(), e.kind());
        // Nothing more of this move: the board is read anew already.
        throw AbortError();
    }
    Placement after;
    if (known && placementOf(key, &after) && after != before) {
        bool ok = false;
        const qint64 id = key.toLongLong(&ok);
        if (ok) {
            m_history->push(new MoveCommand(id, before, after, byArrowKey,
                                              moveLabel(key, Sender ? Sender->itemSource() : nullptr),
                                              [this](qint64 k, const Placement &e, const Placement &v) {
                                                  return writeFromHistory(k, e, v);
                                              }));
        }
    }
}

void TfrmPlanner::PL_ItemInsert(Planner *, int, int, int, int, int)
{
    // The database makes a planning row's key: an insert request adds no item and no row.
}

void TfrmPlanner::PL_DragOver(Planner *, QObject *, int, int, int, bool &Accept)
{
    Accept = true;
}

void TfrmPlanner::PL_DragOverItem(Planner *, QObject *, int, int, int, bool &Accept, PlannerItem *)
{
    Accept = true;
}

void TfrmPlanner::PL_ItemAnchorClick(Planner *, PlannerItem *, const QString &Anchor)
{
    OpenOrderInfo(Anchor);
}

// ---------------------------------------------------------------- move history

QString TfrmPlanner::conflictMessage(ConflictError::Kind kind)
{
    switch (kind) {
    case ConflictError::Kind::Locked:
        return tr("Jobbet är upptaget av någon annan just nu.\n"
                  "Ingenting sparades. Tavlan läses nu in på nytt.");
    case ConflictError::Kind::Deleted:
        return tr("Jobbet har tagits bort av någon annan.\n"
                  "Ingenting sparades. Tavlan läses nu in på nytt.");
    case ConflictError::Kind::Changed:
        break;
    }
    return tr("Jobbet har ändrats av någon annan sedan tavlan lästes in.\n"
              "Ingenting sparades. Tavlan läses nu in på nytt.");
}

bool TfrmPlanner::placementOf(const QString &key, Placement *placement) const
{
    DataSet *set = dm ? dm->qryPlanering : nullptr;
    if (!set || !set->active() || set->editing())
        return false;
    const int row = set->findRow(QStringLiteral("Id"), key);
    if (row < 0)
        return false;
    const DataRow r = set->row(row);
    placement->start = r.value(QStringLiteral("Starttid"));
    placement->end = r.value(QStringLiteral("Sluttid"));
    placement->resource = r.value(QStringLiteral("ResursId"));
    return true;
}

QString TfrmPlanner::moveLabel(const QString &key, DaySource *source) const
{
    DataSet *set = dm->qryPlanering;
    const int row = set->findRow(QStringLiteral("Id"), key);
    if (row < 0)
        return key;
    const DataRow r = set->row(row);
    QStringList parts;
    const QString order = r.asString(QStringLiteral("OrderhuvudId"));
    parts << (r.asInteger(QStringLiteral("OrderhuvudId")) > 0 ? order : r.asString(QStringLiteral("Beteckning")));
    const qint64 resource = r.asInteger(QStringLiteral("ResursId"));
    QString name = QString::number(resource);
    if (source) {
        for (const DaySource::Resource &res : source->resources()) {
            if (res.id == resource) {
                name = res.name;
                break;
            }
        }
    }
    parts << name;
    QDateTime start;
    if (TryStrToDateTime(r.asString(QStringLiteral("Starttid")), &start)) {
        parts << Language::locale().dayName(start.date().dayOfWeek(), QLocale::ShortFormat)
              << start.toString(QStringLiteral("HH:mm"));
    } else {
        parts << r.asString(QStringLiteral("Starttid"));
    }
    return parts.join(QLatin1Char(' '));
}

void TfrmPlanner::dataSetPosted(DataSet *set, int row)
{
    // The board stores a move once more after its handler: what undo will
    // find in the row is what this second write left.
    MoveCommand *top = m_inFirstWrite ? nullptr : m_history->lastPushed();
    if (!top)
        return;
    const QString key = set->row(row).asString(QStringLiteral("Id"));
    Placement now;
    if (QString::number(top->key()) != key || !placementOf(key, &now) || now == top->after())
        return;
    // To the minute: the day, the time to the minute and the resource stay, and so does the label.
    top->setAfter(now, top->text());
    updateUndoButtons();
}

bool TfrmPlanner::writeFromHistory(qint64 key, const Placement &expected, const Placement &values)
{
    auto fields = [](const Placement &p) {
        return DataSet::FieldValues{{QStringLiteral("Starttid"), p.start},
                                    {QStringLiteral("Sluttid"), p.end},
                                    {QStringLiteral("ResursId"), p.resource}};
    };
    try {
        dm->qryPlanering->updateByKey(key, fields(expected), fields(values));
        m_historyOutcome = HistoryOutcome::Stored;
        return true;
    } catch (const ConflictError &e) {
        m_historyOutcome = HistoryOutcome::Refused;
        m_refusal = e.message();
        m_refusalKind = e.kind();
    } catch (...) {
        // A client error has been through the connection's error handler;
        // it travels on once the undo stack is out of the way.
        m_historyError = std::current_exception();
    }
    return false;
}

void TfrmPlanner::afterHistoryStep()
{
    const HistoryOutcome outcome = m_historyOutcome;
    const std::exception_ptr error = m_historyError;
    m_historyOutcome = HistoryOutcome::None;
    m_historyError = nullptr;
    if (error)
        std::rethrow_exception(error);
    if (outcome == HistoryOutcome::Refused)
        refuseWrite(m_refusal, m_refusalKind);
    else if (outcome == HistoryOutcome::Stored)
        Refreshdata();
}

QUndoStack *TfrmPlanner::undoStack() const
{
    return m_history->stack();
}

void TfrmPlanner::undoMove()
{
    if (!m_history->canUndo())
        return;
    m_history->undo();
    afterHistoryStep();
}

void TfrmPlanner::redoMove()
{
    if (!m_history->canRedo())
        return;
    m_history->redo();
    afterHistoryStep();
}

void TfrmPlanner::refuseWrite(const QString &reason, ConflictError::Kind kind)
{
    AppLog::write(QStringLiteral("Move not stored: ") + reason);
    showMessage(conflictMessage(kind));
    Refreshdata();
}

void TfrmPlanner::updateUndoButtons()
{
    const bool canUndo = m_history->canUndo();
    const bool canRedo = m_history->canRedo();
    m_undoAction->setEnabled(canUndo);
    m_redoAction->setEnabled(canRedo);
    m_undoAction->setToolTip(canUndo ? tr("Ångra: %1").arg(m_history->undoText()) : tr("Inget att ångra"));
    m_redoAction->setToolTip(canRedo ? tr("Gör om: %1").arg(m_history->redoText()) : tr("Inget att göra om"));
}

void TfrmPlanner::showEvent(QShowEvent *event)
{
    Guard::run([&] {
        QWidget::showEvent(event);
        if (!m_shown) {
            m_shown = true;
            FormShow();
        }
    });
}

void TfrmPlanner::closeEvent(QCloseEvent *event)
{
    Guard::run([&] {
        FormClose();
        event->accept();
    });
}

void TfrmPlanner::mousePressEvent(QMouseEvent *event)
{
    Guard::run([&] {
        QWidget::mousePressEvent(event);
        FormMouseDown();
    });
}
