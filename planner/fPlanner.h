#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "core/AppError.h"
#include "data/BackgroundFetch.h"
#include "board/BoardColors.h"
#include "data/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DaySource;
struct Placement;
class Planner;
class PlannerItem;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class MoveHistory;
class QUndoStack;
class BoardArea;
class ChangeCheck;
class FindBar;
class PlanPrinter;

// The plan window, the program's main window: up to three week boards side
// by side, week navigation, the periodic refresh and the handlers that turn
// planning rows into board items and write moved items back.
class TfrmPlanner : public QWidget, private DataSetObserver
{
    Q_OBJECT
public:
    explicit TfrmPlanner(QWidget *parent = nullptr);
    ~TfrmPlanner() override;

    // Window operations.
    void FormCreate();
    void FormShow();
    void FormClose();
    void Opendata();
    void Refreshdata();
    void Goto_Today();
    void Showcaption();
    void Button1Click(QObject *Sender);
    void Button3Click();
    void Button4Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void cbVisaAvslutadeClick();
    void Timer1Timer();
    void ResetTimer();
    void FormMouseDown();

    // Marks the working hours of all three boards, each in day groups of its
    // own resource count; AntalResurser is board 1's. 0 or less marks nothing
    // (the working-hours query is opened all the same).
    void MarkeraAktivaTider(int AntalResurser);

    // Board handlers.
    void dbday1BeforeItemsRead(DaySource *Sender);
    void dbday2BeforeItemsRead(DaySource *Sender);
    void dbDay3BeforeItemsRead(DaySource *Sender);
    void dbday_FieldsToItem(DaySource *Sender, const DataRow &Fields, PlannerItem *Item);
    void dbday_TimeToFields(DaySource *Sender, DataSet *Fields, const QDateTime &dtS, const QDateTime &dtE);
    void PL_ItemMove(Planner *Sender, PlannerItem *Item, int FromBegin, int FromEnd, int FromPos, int ToBegin,
                     int ToEnd, int ToPos);
    void PL_ItemInsert(Planner *Sender, int Position, int FromSel, int FromSelPrecise, int ToSel, int ToSelPrecise);
    void PL_DragOver(Planner *Sender, QObject *Source, int X, int Y, int State, bool &Accept);
    void PL_DragOverItem(Planner *Sender, QObject *Source, int X, int Y, int State, bool &Accept,
                         PlannerItem *APlannerItem);
    void PL_ItemAnchorClick(Planner *Sender, PlannerItem *Item, const QString &Anchor);

    // The history of stored moves (the last 100): undo and redo write the row
    // by its key, only where it still holds what the move left or found.
    void undoMove();
    void redoMove();
    QUndoStack *undoStack() const;
    // What the planner is told when a write met someone else's doing: the
    // job changed, held by another's lock, or deleted.
    static QString conflictMessage(ConflictError::Kind kind = ConflictError::Kind::Changed);

    QFrame *pnlMain = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QCheckBox *cbVisaAvslutade = nullptr;
    QToolButton *btnUndo = nullptr;
    QToolButton *btnRedo = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QFrame *pnl1 = nullptr;
    QFrame *pnl2 = nullptr;
    QFrame *pnl3 = nullptr;
    Planner *PL1 = nullptr;
    Planner *PL2 = nullptr;
    Planner *PL3 = nullptr;
    DaySource *dbday1 = nullptr;
    DaySource *dbday2 = nullptr;
    DaySource *dbDay3 = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // Beyond the window's own operations: print preview (Ctrl+P), PDF export
    // (Ctrl+E) of the weeks shown, and the find field (Ctrl+F).
    FindBar *edtFind = nullptr;
    // A week step to the week of monday: all three days, titles, refresh.
    // Once shown, the boards move when the weeks' rows are in (roundShown).
    void GotoWeek(const QDate &monday);
    // Board 1's Monday once the week step asked for is shown.
    QDate targetMonday() const;
    // How many boards stand side by side (1, 2 or 3).
    int shownBoardCount() const;
    // The weeks shown, ready for paper.
    PlanPrinter planPrinter() const;
    void PrintPreview();
    // Asks for a file and writes the PDF; false when nothing was written.
    bool ExportPdf();
    // Chooses the PDF's file from a suggested path; "" cancels. Unset: a file dialog.
    std::function<QString(const QString &suggested)> PdfFileChooser;

    // The board panels' layout: left-aligned panels from the left in board
    // order with their widths, the client-aligned one fills the rest.
    enum class Align { Left, Client };
    Align panelAlign(int board) const;
    int panelWidth(int board) const;

    // The refresh's background fetch (null before the first show) and its sign.
    BackgroundFetch *backgroundFetch() const { return m_fetch; }
    QLabel *readingSign() const { return m_readingSign; }
    // Asks every few seconds whether another planner changed the plan (null
    // before the first show, or with [Database] ChangeCheck=0).
    ChangeCheck *changeCheck() const { return m_changeCheck; }

signals:
    // The rows of a background read were taken: the boards show its weeks.
    void roundShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createBoard(int index, QFrame *panel, Planner **planner, DaySource **source);
    void beforeItemsRead(DaySource *Sender);
    // One marking pass over the weekday rows for the boards given, each with
    // its count of resource columns per day.
    void markWorkingHours(std::initializer_list<std::pair<Planner *, int>> boards);
    // The weekday rows' hours, for the boards' load; a text that does not
    // read gives that day none (the marking reports it).
    void giveWorkingHours();
    // The title sign of a board with rows of its week it cannot show.
    void showNotShownSign(DaySource *board);
    void openNotShownList(DaySource *board);
    void setPanel(int board, Align align, int width);
    // Side-by-side boards keep their rows level: the same header band and
    // scroll bar row, and one vertical scroll position.
    void lineUpBoards();
    void scrollBoardsTo(int y);
    void setZoom(int percent);
    // One zoom step in (1) or out (-1) on every board, or back to normal (0).
    void zoomBy(int step);

    void createOutputShortcuts();

    // DataSetObserver: the board's second write of a move.
    void dataSetPosted(DataSet *set, int row) override;
    // The placement the planning set holds for the row; false when it holds no such row.
    bool placementOf(const QString &key, Placement *placement) const;
    // "10231 Laser 1 mån 09:15": the job, where and when it went.
    QString moveLabel(const QString &key, DaySource *source) const;
    bool writeFromHistory(qint64 key, const Placement &expected, const Placement &values);
    void afterHistoryStep();
    // Tells the planner, logs why, and reads the board again.
    void refuseWrite(const QString &reason, ConflictError::Kind kind);
    void updateUndoButtons();

    MoveHistory *m_history = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QPointer<DataSet> m_observed;
    bool m_inFirstWrite = false;
    enum class HistoryOutcome { None, Stored, Refused } m_historyOutcome = HistoryOutcome::None;
    std::exception_ptr m_historyError;
    QString m_refusal;
    ConflictError::Kind m_refusalKind = ConflictError::Kind::Changed;

    BoardArea *m_boardArea = nullptr;
    bool m_shown = false;
    bool m_liningUp = false;
    bool m_scrolling = false;
    // The refresh's fetch, from the first show on; before it a refresh reads
    // on this thread.
    BackgroundFetch *m_fetch = nullptr;
    QLabel *m_readingSign = nullptr;
    void startBackgroundFetch();
    void synchBoards();
    static QDate currentMonday();
    // The boards go to the weeks from monday; once shown, when their rows are in.
    void showWeeks(const QDate &monday);
    // The days of the three boards, and of the week step asked for.
    QVector<QDate> boardDays() const;
    // What each read asks besides the plan: the boards' resource lists, and
    // the working hours until they are known.
    std::vector<std::unique_ptr<DataSet>> roundCompanions();
    // The plan's read range: the three boards' weeks.
    void setReadRange();
    void takeAnswers(std::vector<BackgroundFetch::Answer> &answers);
    std::optional<QDate> m_pendingMonday;
    // Boards of a week step whose read waits for its own turn.
    QVector<QPointer<DaySource>> m_settling;
    void settleNext();
    void endSettling();
    // Each board's resource rows from the last read, by the board's day.
    QHash<QDate, std::shared_ptr<DataSet::Rows>> m_weekResources;
    QString m_pdfFolder;

    // Another planner changed the plan: read now, and outline what the read
    // changes on the boards.
    ChangeCheck *m_changeCheck = nullptr;
    void othersChanged();
    void markOthersChanges();
    // Where and how a board shows a job: column, rows, colour, times.
    struct ShownJob
    {
        int pos = 0, begin = 0, end = 0;
        TColor color = 0;
        QDateTime from, until;
        bool operator==(const ShownJob &o) const
        {
            return pos == o.pos && begin == o.begin && end == o.end && color == o.color && from == o.from
                && until == o.until;
        }
    };
    static QHash<QString, ShownJob> shownJobs(const Planner *board);
    bool m_markOthers = false;
    QVector<QHash<QString, ShownJob>> m_shownBefore;
};

extern TfrmPlanner *frmPlanner;
