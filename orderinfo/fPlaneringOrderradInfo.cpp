/*
 * Shows the rows of one order in a fixed-size modal window, with a check box that widens the list.
 * OpenOrderInfo creates the window, sets the parameters of its data set and opens it; the table
 * model turns that opening into rowsReplaced, which selects the first row. From then on the grid's
 * current row steers the set's position, and the order number above the grid is read from there.
 * Ticking the box closes and opens the same set, so the rows take the same path again. An event
 * filter on the window and its children handles Escape and Ctrl+Tab before the focused control
 * does.
 */
#include "orderinfo/fPlaneringOrderradInfo.h"

#include "core/funclib.h"
#include "core/Guard.h"
#include "data/Datamodule.h"
#include "orderinfo/CentredImageDelegate.h"
#include "orderinfo/DataSetTableModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QSize kClientSize(663, 416);
const int kPanel2Height = 38;
// Ends at x = 463 + 174 = 637, which leaves 26 pixels to the right edge of the 663 wide window.
const QRect kCheckBox1Rect(463, 10, 174, 17);

QPixmap transparentImage()
{
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    return image;
}

QPixmap tickImage()
{
    QPixmap image = transparentImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in black on a transparent ground; CentredImageDelegate recolours it for dark cells by
    // its transparency, so the pixmap must have no background of its own.
    QPen pen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath tick;
    tick.moveTo(3.0, 8.5);
    tick.lineTo(6.5, 12.0);
    tick.lineTo(13.0, 4.0);
    p.drawPath(tick);
    return image;
}

} // namespace

TfrmPlaneringOrderradInfo::TfrmPlaneringOrderradInfo()
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    Q_ASSERT(dm);
    setObjectName(QStringLiteral("frmPlaneringOrderradInfo"));
    setWindowTitle(tr("Orderinformation"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The form's own colour is the desktop's button face: Qt's window colour.
    setBackgroundRole(QPalette::Window);
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    setFixedSize(kClientSize);

    ImageList1 << transparentImage() << tickImage();

    spOrderKvarAttTillverka = dm->createOrderKvarAttTillverka(this);
    // As a member the source is destroyed before the window's child objects. The model outlives it
    // by that much, which works because the model keeps the data set and not the source.
    m_dso = std::make_unique<DataSource>(spOrderKvarAttTillverka);
    m_dso->AutoEdit = false;
    dsoOrderKvarAttTillverka = m_dso.get();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kPanel2Height);
    QFont bold = font;
    bold.setBold(true);
    Label1 = new QLabel(tr("Tavik-nr:", "the order's number in the order system Tavik"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->move(14, 11);
    Label1->adjustSize();
    DBText1 = new QLabel(Panel2);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    // A translated caption may be wider than the Swedish one: the number then
    // keeps its distance to it.
    DBText1->setGeometry(std::max(73, Label1->geometry().right() + 5), 11, 66, 17);
    DBText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CheckBox1 = new QCheckBox(tr("visa även avrapporterade", "also the order rows reported as done"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setFont(bold);
    CheckBox1->setLayoutDirection(Qt::RightToLeft); // caption left of the box
    // Where Tahoma is missing the fallback font is wider: the box then grows
    // to the left so its caption is never cut.
    QRect checkBoxRect = kCheckBox1Rect;
    // setLeft moves the left edge and keeps the right one. With a size hint of 200 the left
    // becomes 637 - 200 = 437; with a hint of 174 or less it stays at 463.
    checkBoxRect.setLeft(checkBoxRect.right() + 1 - qMax(checkBoxRect.width(), CheckBox1->sizeHint().width()));
    CheckBox1->setGeometry(checkBoxRect);
    CheckBox1->setChecked(false);
    // QRect::right() is left + width - 1, here 636, so the gap is 663 - 636 - 1 = 26.
    m_checkBoxRightGap = kClientSize.width() - kCheckBox1Rect.right() - 1;
    Panel2->installEventFilter(this); // keeps the check box at its distance from the right edge

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *gridLayout = new QVBoxLayout(Panel1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    wwDBGrid1 = new QTableView(Panel1);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    gridLayout->addWidget(wwDBGrid1);

    layout->addWidget(Panel2);
    layout->addWidget(Panel1, 1);

    using D = DataSetTableModel::Display;
    m_model = new DataSetTableModel(dsoOrderKvarAttTillverka,
                                    {
                                        {QStringLiteral("Positionnummer"), tr("Pos", "position number of the order row"), 12, D::Centred},
                                        {QStringLiteral("Artikelnummer"), tr("Artikelnummer"), 18, D::Text},
                                        {QStringLiteral("Beteckning"), tr("Beteckning"), 35, D::Text},
                                        {QStringLiteral("antal"), tr("Antal"), 12, D::Number},
                                        {QStringLiteral("BockritningFinns"), tr("BR finns", "a bending drawing (bockritning) exists; a narrow column"), 8, D::Image},
                                        {QString::fromUtf8("Förnamn"), tr("Avrapporterad", "first name of who reported the row as done"), 18, D::Text},
                                    },
                                    this);
    m_model->setImage(ImageList1.value(1));
    wwDBGrid1->setModel(m_model);
    // The view does not take ownership of a delegate set for a column, so the grid is given as its
    // parent to free it.
    for (int c = 0; c < m_model->columns().size(); ++c) {
        if (m_model->columns()[c].display == DataSetTableModel::Display::Image)
            wwDBGrid1->setItemDelegateForColumn(c, new CentredImageDelegate(wwDBGrid1));
    }

    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setSortingEnabled(false);
    wwDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    wwDBGrid1->setTabKeyNavigation(true);
    wwDBGrid1->setShowGrid(true);
    wwDBGrid1->setWordWrap(true);
    wwDBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wwDBGrid1->verticalHeader()->hide();
    // Rows as high as their wrapped text needs.
    wwDBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView *titles = wwDBGrid1->horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setSortIndicatorShown(false);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    // Widths follow the font: at 6 pixels a character the 35 of "Beteckning" give 210. All columns
    // together ask for 103 characters, 618 pixels of the 663, and as the horizontal scroll bar is
    // off, a wider set of columns would be cut.
    const int charWidth = QFontMetrics(wwDBGrid1->font()).averageCharWidth();
    for (int c = 0; c < m_model->columns().size(); ++c)
        titles->resizeSection(c, m_model->columns()[c].widthChars * charWidth);

    connect(m_model, &DataSetTableModel::rowsReplaced, this, Guard::slot([this] { rowsReplaced(); }));
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            Guard::slot([this](const QModelIndex &current) {
                // The set moves to the row first, since dsoDataChange reads the order number from
                // the set's position and not from the grid.
                if (current.isValid())
                    spOrderKvarAttTillverka->setRecNo(current.row());
                dsoDataChange();
            }));
    connect(CheckBox1, &QCheckBox::toggled, this, Guard::slot([this] { CheckBox1Click(); }));

    setTabOrder(wwDBGrid1, CheckBox1);

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    // Takes in the grid's inner widgets too, such as its viewport and headers, but only those that
    // exist by now: a child created later is not watched. Panel2 is met a second time here; Qt
    // moves a filter that is installed again and does not call it twice.
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);

    // Uses size(), so it must follow setFixedSize. The data set is not open yet, and the call
    // after this one just leaves the order number empty.
    centreOver(planWindow());
    dsoDataChange();
}

TfrmPlaneringOrderradInfo::~TfrmPlaneringOrderradInfo() = default;

QWidget *TfrmPlaneringOrderradInfo::planWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    // Found by object name or by class name, so the plan window's header is not needed here; the
    // first match is taken.
    for (QWidget *w : windows) {
        if (w->objectName() == QLatin1String("frmPlanner") || w->inherits("TfrmPlanner"))
            return w;
    }
    return nullptr;
}

void TfrmPlaneringOrderradInfo::centreOver(const QWidget *window)
{
    if (!window)
        return; // Qt centres a window without owner on the screen
    // The frame with its title bar is only dependable once the window has been shown; before that
    // the client area has to do.
    const QRect over = window->isVisible() ? window->frameGeometry() : window->geometry();
    QRect own(QPoint(0, 0), size());
    own.moveCenter(over.center());
    move(own.topLeft());
}

void TfrmPlaneringOrderradInfo::FormShow()
{
    activateWindow();
    wwDBGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmPlaneringOrderradInfo::FormKeyPress(QObject *, QKeyEvent *Key)
{
    // The same key reaches the filter once for every widget it travels up
    // through; only the first one closes.
    if (Key->key() == Qt::Key_Escape && isVisible())
        close();
}

void TfrmPlaneringOrderradInfo::FormClose()
{
    // QDialog::exec() takes this attribute off while its loop runs, so it is set again as the
    // window closes.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmPlaneringOrderradInfo::CheckBox1Click()
{
    // The set is closed for the new parameter value. Closing empties the grid and clears the order
    // number through rowsReplaced; opening calls it again with the new rows.
    spOrderKvarAttTillverka->close();
    spOrderKvarAttTillverka->setParam(QStringLiteral("@Visaavrapporterade"), CheckBox1->isChecked());
    spOrderKvarAttTillverka->open();
}

void TfrmPlaneringOrderradInfo::dsoDataChange()
{
    DataSet *set = spOrderKvarAttTillverka;
    // An order without rows in the list shows no number, since the number comes from a row.
    if (set->active() && !set->eof())
        DBText1->setText(set->asString(QStringLiteral("Orderid")));
    else
        DBText1->clear();
}

void TfrmPlaneringOrderradInfo::rowsReplaced()
{
    // A new result starts at its first row, shown from the top.
    if (m_model->rowCount() > 0) {
        // The current index was lost in the model reset, so this counts as a row change and runs
        // the currentRowChanged handler.
        wwDBGrid1->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect);
        // Puts the set on its first row by itself, without relying on the selection signal.
        spOrderKvarAttTillverka->first();
    }
    wwDBGrid1->scrollToTop();
    dsoDataChange();
}

bool TfrmPlaneringOrderradInfo::eventFilter(QObject *watched, QEvent *event)
{
    return Guard::value<bool>(false, [&]() -> bool {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Sees the key but does not stop it: apart from Ctrl+Tab in the grid, the event goes
            // on to the watched widget afterwards.
            FormKeyPress(watched, key);
            // The grid keeps Tab for its cells; Ctrl+Tab leaves it for the check
            // box, as on the plan window's boards.
            if (watched == wwDBGrid1 && (key->modifiers() & Qt::ControlModifier)
                && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && isVisible()) {
                // Forward for Tab without Shift, back for Shift+Tab or Backtab. Returning true
                // keeps the grid from also moving its current cell.
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        } else if (watched == Panel2 && event->type() == QEvent::Resize) {
            // With the usual width this gives 663 - 26 - 174 = 463, the designed place; a box made
            // wider for its caption keeps the same right edge.
            CheckBox1->move(Panel2->width() - m_checkBoxRightGap - CheckBox1->width(), CheckBox1->y());
        }
        return QDialog::eventFilter(watched, event);
    });
}

void TfrmPlaneringOrderradInfo::keyPressEvent(QKeyEvent *event)
{
    Guard::run([&] {
        // Escape has closed the window in the key preview already.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}

void TfrmPlaneringOrderradInfo::showEvent(QShowEvent *event)
{
    Guard::run([&] {
        // The base class goes first, so that the focus set in FormShow is not changed by the
        // dialog's own handling of the show event.
        QDialog::showEvent(event);
        FormShow();
    });
}

void TfrmPlaneringOrderradInfo::closeEvent(QCloseEvent *event)
{
    Guard::run([&] {
        FormClose();
        QDialog::closeEvent(event);
    });
}

void OpenOrderInfo(const QString &Anchor)
{
    // Owned by the application: no parent widget.
    std::unique_ptr<TfrmPlaneringOrderradInfo> frm(new TfrmPlaneringOrderradInfo());
    // The unique_ptr holds the window through the steps that can throw; it lets go only when
    // exec() takes over.
    DataSet *sp = frm->spOrderKvarAttTillverka;
    sp->close();
    sp->setParam(QStringLiteral("@Orderid"), DecimalStrToInt(Anchor));
    // Matches the unchecked box the window starts with, so the list and the box agree from the
    // first reading.
    sp->setParam(QStringLiteral("@Visaavrapporterade"), false);
    sp->open();
    // From here the window frees itself when it closes.
    frm.release()->exec();
}
