/*
 * Tests the order information window from opening to closing, against an SQLite database built
 * afresh for each test run. The set-up creates the database, a recorder for reported messages and
 * a data module connected to the file; a test may then alter rows or the text of the stored
 * procedure before or while the window is open. Opening blocks in a modal loop, so the checks are
 * handed over as a function that a timer calls inside that loop. Results needed afterwards are
 * carried out in local variables, and afterwards no window may be left in memory.
 */
#include "app/Application.h"
#include "core/AppError.h"
#include "core/Termination.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "orderinfo/DataSetTableModel.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kProcedure = QStringLiteral("OrderKvarAttTillverka");

// Builds an UPDATE that edits the procedure's text in its table row. SQL replace changes every
// occurrence of the text, and a text that does not occur leaves the body as it was without an
// error. Both texts land inside quoted SQL literals, so they must not contain a single quote.
// Passing all three values to one arg call keeps a percent sign in one of them from being taken
// for a place marker.
QString bodyChange(const QString &from, const QString &to)
{
    return QStringLiteral("UPDATE StoredProcedures SET Body = replace(Body, '%1', '%2') WHERE Name = '%3'")
        .arg(from, to, kProcedure);
}

// The schema's procedure, whose result begins with this column.
const QString kFirstColumn = QStringLiteral("r.Positionnummer AS Positionnummer,");

// The procedure's result without its first column.
QString withoutPositionnummer()
{
    // The constant includes its trailing comma, so the remaining column list is still valid SQL.
    return bodyChange(kFirstColumn, QString());
}

// Counts hidden windows too, since Qt lists top-level widgets whether shown or not. A window that
// was closed but never deleted is therefore found.
int orderWindowCount()
{
    int n = 0;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        n += qobject_cast<TfrmPlaneringOrderradInfo *>(w) != nullptr;
    return n;
}

// Reads the display text of one column from top to bottom. A cell without a display value gives an
// empty string, so the list has one entry for each row.
QStringList columnTexts(const QAbstractItemModel *model, int column)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

// A click on the box itself (it sits right of its caption).
void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton opt;
    // Copies the box's layout direction into the option; the style needs it to return the mirrored
    // position of the indicator.
    opt.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Pixels in the middle 10 x 10 of a cell as painted that are dark (or light).
int pixelsInCentre(const QImage &image, const QRect &cell, bool dark = true)
{
    // The cell rectangle serves directly as image coordinates, so the image must be a grab of the
    // same viewport at one image pixel per widget pixel, with the cell in view.
    QRect centre(0, 0, 10, 10);
    centre.moveCenter(cell.center());
    int n = 0;
    for (int y = centre.top(); y <= centre.bottom(); ++y) {
        for (int x = centre.left(); x <= centre.right(); ++x) {
            // The two limits leave a gap, so mid-grey edge pixels count as neither. Black gives 0
            // and is dark; the text colour 230, 230, 230 gives 230 and is light; the dark
            // background 30, 30, 34 gives 30 and is not light.
            const int gray = qGray(image.pixel(x, y));
            n += dark ? gray < 90 : gray > 165;
        }
    }
    return n;
}

} // namespace

// Qt Test runs the private slots as tests, taking the rows for a test from the slot of the same
// name ending in _data. It calls init and cleanup around every single row, so no row sees the
// database changes of another.
class TestOrderInfo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensOrderOfLink();
    void gridIsReadOnlyAndUnsorted();
    void openingFailureShowsNoWindow_data();
    void openingFailureShowsNoWindow();
    void ordersWithoutRows_data();
    void ordersWithoutRows();
    void checkBoxRerunsSameOrder();
    void orderNumberFollowsSelectedRow();
    void tickColumn();
    void tickColumnSpeaksYesOrNo();
    void ctrlTabLeavesGridForCheckBox_data();
    void ctrlTabLeavesGridForCheckBox();
    void quantityUsesRegionalSeparator_data();
    void quantityUsesRegionalSeparator();
    void localDecimalText_data();
    void localDecimalText();
    void escapeClosesFromAnyControl_data();
    void escapeClosesFromAnyControl();
    void otherKeysAndLeavingPointerDoNotClose();
    void twoClicksOpenTwoSeparateWindows();
    void fieldErrorAfterCheckBoxChangeKeepsWindowOpen();

private:
    using Inspect = std::function<void(TfrmPlaneringOrderradInfo *)>;
    // Opens the window as the plan window's link click does; inspect runs
    // while it is shown modally, then the window is closed if still open.
    void runModal(const QString &anchor, const Inspect &inspect);
    void changeDatabase(const QStringList &statements);

    // One directory for the whole run; it is removed with its databases when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Incremented by each init, which gives the file names db1.sqlite, db2.sqlite and so on, so no
    // test meets an earlier one's file.
    int m_n = 0;
    QString m_path;
    std::unique_ptr<RecordingMessageSink> m_sink;
    // Declared after the sink and therefore destroyed before it, the same order that cleanup
    // keeps.
    std::unique_ptr<Tdm> m_dm;
};

void TestOrderInfo::init()
{
    // The request to end is program-wide state. The server error row sets it, and without the
    // reset later checks that nothing was requested would fail.
    Termination::reset();
    // The default locale is also program-wide; a fixed one keeps number texts independent of the
    // machine.
    QLocale::setDefault(QLocale::c());
    m_path = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_n));
    const QString error = DataFixture::createDatabase(m_path, DataFixture::sampleRows());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The sink comes before the data module so that it is in place for anything the module
    // reports.
    m_sink = std::make_unique<RecordingMessageSink>();
    m_dm = std::make_unique<Tdm>(QStringList(), m_dir.path());
    m_dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), m_path);
}

void TestOrderInfo::cleanup()
{
    // A test that leaves a window behind fails here, even if its own checks passed.
    QCOMPARE(orderWindowCount(), 0);
    // The data module goes first, while the sink still exists to take messages.
    m_dm.reset();
    m_sink.reset();
    QLocale::setDefault(QLocale::c());
}

// Runs the statements on the current test's database file, outside the window's own connection. An
// empty list is allowed and changes nothing. A failure marks the test as failed but returns only
// from this helper, so the caller carries on.
void TestOrderInfo::changeDatabase(const QStringList &statements)
{
    const QString error = DataFixture::exec(m_path, statements);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Works by arming a timer first and then making the blocking call: the timer fires inside the
// window's modal loop, runs the checks and closes the window, which lets OpenOrderInfo return. A
// failed check inside inspect returns only from inspect, so the window is still closed and the
// test does not hang. An exception from OpenOrderInfo itself passes on to the caller.
void TestOrderInfo::runModal(const QString &anchor, const Inspect &inspect)
{
    bool ran = false;
    QString escaped;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] {
        // Stays false if the call returned without its event loop ever reaching the timer, which
        // fails the test below.
        ran = true;
        auto *w = qobject_cast<TfrmPlaneringOrderradInfo *>(QApplication::activeModalWidget());
        // Inspect may close the window itself, for instance by Escape. The guarded pointer turns
        // null should the object be deleted meanwhile, so the check afterwards never touches freed
        // memory.
        QPointer<TfrmPlaneringOrderradInfo> guard(w);
        if (w) {
            if (!QTest::qWaitForWindowExposed(w))
                escaped = QStringLiteral("window not exposed");
            // An exception must not travel through Qt's event loop. Its message is kept as text
            // and turned into a test failure once OpenOrderInfo has returned.
            try {
                inspect(w);
            } catch (const AppError &e) {
                escaped = e.message();
            }
        }
        // Closes what is still open. If some other modal window came up instead of the expected
        // one, that is closed, since otherwise the call below would never return.
        if (guard && guard->isVisible())
            guard->close();
        else if (!w && QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    // A zero interval fires on the next pass of an event loop, and the first such loop is the one
    // OpenOrderInfo enters.
    timer.start(0);
    OpenOrderInfo(anchor);
    QVERIFY(ran);
    QVERIFY2(escaped.isEmpty(), qPrintable(escaped));
    // Closed means freed: exec() has deleted the window.
    QCOMPARE(orderWindowCount(), 0);
}

void TestOrderInfo::opensOrderOfLink()
{
    // Stands in for the plan window. The order window must be centred over it without being its
    // child: with this geometry the centre is (669, 459).
    QWidget plan;
    plan.setObjectName(QStringLiteral("frmPlanner"));
    plan.setGeometry(120, 80, 1100, 760);
    plan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plan));

    // Becomes null when the window is destroyed, which the check after runModal relies on.
    QPointer<TfrmPlaneringOrderradInfo> seen;
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        seen = w;
        QVERIFY(w->isModal());
        QVERIFY(!w->parentWidget()); // the application's, not the plan window's
        QVERIFY(w->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(w->windowTitle(), QStringLiteral("Orderinformation"));
        QCOMPARE(w->size(), QSize(663, 416));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        // The horizontal and vertical differences together may be at most 4 pixels, which leaves
        // room for rounding.
        QVERIFY((w->geometry().center() - plan.geometry().center()).manhattanLength() <= 4);

        QCOMPARE(w->Label1->text(), QStringLiteral("Tavik-nr:"));
        QVERIFY(w->Label1->font().bold());
        QCOMPARE(w->DBText1->text(), QStringLiteral("100"));
        QCOMPARE(w->CheckBox1->text(), QString::fromUtf8("visa även avrapporterade"));
        QVERIFY(w->CheckBox1->font().bold());
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(w->CheckBox1->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w->Panel2->height(), 38);
        // Anchored right: 26 pixels from the right edge as laid out.
        QCOMPARE(w->Panel2->width() - w->CheckBox1->geometry().right() - 1, 26);

        DataSet *sp = w->spOrderKvarAttTillverka;
        QCOMPARE(sp->param(QStringLiteral("@Orderid")).toInt(), 100);
        QCOMPARE(sp->param(QStringLiteral("@VisaAvrapporterade")).toBool(), false);

        QAbstractItemModel *m = w->wwDBGrid1->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Pos", "Artikelnummer", "Beteckning", "Antal", "BR finns", "Avrapporterad"}));
        // Rows A-1 to A-3 are already reported as finished, so they are absent while the box is
        // unchecked.
        QCOMPARE(columnTexts(m, 1), (QStringList{"A-4", "A-5", "A-6", "A-7", "A-8"}));
        QCOMPARE(columnTexts(m, 0), (QStringList{"40", "50", "60", "70", "80"}));
        // The mask drops the vertical part of the alignment, which is not under test.
        QCOMPARE(m->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        QCOMPARE(columnTexts(m, 2), (QStringList{"Fot", "Ben", "Skruv", "Bricka", "Mutter"}));
        QCOMPARE(columnTexts(m, 5), (QStringList{"", "", "", "", ""}));

        // Widths in proportion to their character counts (12, 18, 35, 12, 8, 18).
        const QHeaderView *h = w->wwDBGrid1->horizontalHeader();
        // Cross-multiplying compares the ratio without division. At 7 pixels per character the
        // widths are 245 and 84, and 245 * 12 = 84 * 35 = 2940.
        QCOMPARE(h->sectionSize(2) * 12, h->sectionSize(0) * 35);
        QCOMPARE(h->sectionSize(4) * 18, h->sectionSize(5) * 8);
        QVERIFY(!w->wwDBGrid1->verticalHeader()->isVisible());
        QCOMPARE(w->wwDBGrid1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        // The window takes the focus; its grid comes first.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->wwDBGrid1));
    });
    // Only now has the modal call returned, so only now can the window be expected to be gone.
    QVERIFY(seen.isNull());
    QVERIFY(m_sink->messages.isEmpty());
}

// Tries the usual ways to sort or edit in a table view and checks that rows, texts and focus stay
// as they were.
void TestOrderInfo::gridIsReadOnlyAndUnsorted()
{
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QTableView *grid = w->wwDBGrid1;
        QHeaderView *h = grid->horizontalHeader();
        // A click on a title sorts nothing.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
        QCOMPARE(columnTexts(grid->model(), 1), (QStringList{"A-4", "A-5", "A-6", "A-7", "A-8"}));

        // Neither a double click nor F2 nor typing starts an editor.
        const QModelIndex cell = grid->model()->index(1, 2);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
        // The double click has made the cell current, so F2 and the typed letters aim at the same
        // cell.
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("xyz"));
        // An opened text editor would show up as a line edit below the grid and would take the
        // focus from it.
        QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        QCOMPARE(cell.data().toString(), QStringLiteral("Ben"));
        QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));

        // Tab moves between cells.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
    });
}

// Each row names the kind of exception expected and its exact message; an empty message means that
// the text is not compared. The hexadecimal row would mean 6 * 16 + 4 = 100 if the dollar prefix
// were accepted, so a lenient conversion would open an existing order and be noticed.
void TestOrderInfo::openingFailureShowsNoWindow_data()
{
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty link") << "" << QStringList() << "convert" << "'' is not a valid integer value";
    QTest::newRow("letter") << "12a" << QStringList() << "convert" << "'12a' is not a valid integer value";
    // Order 100 exists: a hexadecimal text for it is still no order number.
    QTest::newRow("hexadecimal") << "$64" << QStringList() << "convert" << "'$64' is not a valid integer value";
    // The procedure still runs but lacks a column the window needs, so the failure is a field
    // error and not a database error.
    QTest::newRow("missing column") << "100" << QStringList{withoutPositionnummer()} << "field"
                                    << "spOrderKvarAttTillverka: Field 'Positionnummer' not found";
    QTest::newRow("server error") << "100" << QStringList{"DELETE FROM StoredProcedures WHERE Name = 'OrderKvarAttTillverka'"}
                                  << "database" << "";
}

// Calls OpenOrderInfo directly instead of through runModal, because here the exception has to
// reach the test and no window may appear.
void TestOrderInfo::openingFailureShowsNoWindow()
{
    QFETCH(QString, anchor);
    QFETCH(QStringList, change);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    changeDatabase(change);

    bool shown = false;
    QTimer timer; // closes the window should it ever be shown
    timer.setSingleShot(true);
    // If the call fails as expected, no event loop has run yet and the timer is still pending when
    // the catch blocks are done.
    connect(&timer, &QTimer::timeout, this, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    timer.start(0);

    QString thrownKind;
    QString thrown;
    // The first matching handler wins, so the general AppError comes last. Whatever reaches it is
    // counted as a field error, and the message comparison then tells which one.
    try {
        OpenOrderInfo(anchor);
        thrownKind = QStringLiteral("none");
    } catch (const ConvertError &e) {
        thrownKind = QStringLiteral("convert");
        thrown = e.message();
    } catch (const DatabaseError &e) {
        thrownKind = QStringLiteral("database");
        thrown = e.message();
    } catch (const AppError &e) {
        thrownKind = QStringLiteral("field");
        thrown = e.message();
    }
    QCOMPARE(thrownKind, kind);
    if (!message.isEmpty())
        QCOMPARE(thrown, message);
    // Freed at once, not left hidden until the program ends.
    QCOMPARE(orderWindowCount(), 0);
    // Lets the pending timer fire, so that shown gets its final value before it is checked.
    QTest::qWait(0);
    QVERIFY(!shown);

    // Only the database failure is reported through the sink and asks the program to end; the
    // others reach the caller as exceptions and leave no other trace.
    if (kind == QLatin1String("database")) {
        // The connection's error handler has reported it and asked to end.
        QCOMPARE(m_sink->messages.size(), 1);
        QVERIFY(m_sink->messages.first().startsWith(QStringLiteral("TavikConnection-Exception:")));
        QVERIFY(Termination::requested());
    } else {
        QVERIFY(m_sink->messages.isEmpty());
        QVERIFY(!Termination::requested());
    }
}

// In each row the window opens empty. The second row inserts a single finished order row, which
// stays hidden until the box is checked. A negative number is a valid integer, so it opens an
// empty window instead of raising a conversion error.
void TestOrderInfo::ordersWithoutRows_data()
{
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<int>("orderId");
    QTest::addColumn<QStringList>("checkedRows");

    QTest::newRow("order without rows") << "300" << QStringList() << 300 << QStringList();
    QTest::newRow("all rows reported") << "300"
                                       << QStringList{"INSERT INTO OrderRad (orderid, radnr, Positionnummer, Artikelnummer, antal,"
                                                      " avrapporteradDatum, AvrapporteradAv) VALUES (300, 1, 10, 'C-1', 1, '2026-12-11 08:00:00', 1)"}
                                       << 300 << QStringList{"C-1"};
    QTest::newRow("negative number") << "-5" << QStringList() << -5 << QStringList();
}

// With no rows there is no record to read the order number from: the label is blank while the
// parameter still holds the number. Running the procedure again must therefore use the parameter,
// which the row C-1 appearing for order 300 confirms.
void TestOrderInfo::ordersWithoutRows()
{
    QFETCH(QString, anchor);
    QFETCH(QStringList, change);
    QFETCH(int, orderId);
    QFETCH(QStringList, checkedRows);
    changeDatabase(change);

    runModal(anchor, [&](TfrmPlaneringOrderradInfo *w) {
        DataSet *sp = w->spOrderKvarAttTillverka;
        QCOMPARE(sp->param(QStringLiteral("@Orderid")).toInt(), orderId);
        QCOMPARE(w->wwDBGrid1->model()->rowCount(), 0);
        QCOMPARE(w->DBText1->text(), QString());
        // Checking the box runs the procedure again with the same order.
        clickCheckBox(w->CheckBox1);
        QVERIFY(w->CheckBox1->isChecked());
        QVERIFY(sp->active());
        QCOMPARE(sp->param(QStringLiteral("@Orderid")).toInt(), orderId);
        QCOMPARE(sp->param(QStringLiteral("@VisaAvrapporterade")).toBool(), true);
        QCOMPARE(columnTexts(w->wwDBGrid1->model(), 1), checkedRows);
        // The label fills in as soon as there is a current row.
        QCOMPARE(w->DBText1->text(), checkedRows.isEmpty() ? QString() : QString::number(orderId));
    });
    QVERIFY(m_sink->messages.isEmpty());
}

void TestOrderInfo::checkBoxRerunsSameOrder()
{
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QTableView *grid = w->wwDBGrid1;
        DataSet *sp = w->spOrderKvarAttTillverka;
        // Moves away from the top first, so that the later check for record 0 proves a real reset.
        // Selecting a grid row moves the data set's record, and both count from 0.
        grid->setCurrentIndex(grid->model()->index(3, 1));
        QCOMPARE(sp->recNo(), 3);

        clickCheckBox(w->CheckBox1);
        QVERIFY(w->CheckBox1->isChecked());
        QCOMPARE(sp->param(QStringLiteral("@VisaAvrapporterade")).toBool(), true);
        QCOMPARE(sp->param(QStringLiteral("@Orderid")).toInt(), 100);
        // The 3 finished rows join the 5 open ones, in position order and with the name of the
        // person who reported them.
        QCOMPARE(grid->model()->rowCount(), 8);
        QCOMPARE(columnTexts(grid->model(), 1), (QStringList{"A-1", "A-2", "A-3", "A-4", "A-5", "A-6", "A-7", "A-8"}));
        QCOMPARE(columnTexts(grid->model(), 5), (QStringList{"Anna", "Anna", "Anna", "", "", "", "", ""}));
        // The new rows from the top, the first one current.
        QCOMPARE(sp->recNo(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(w->DBText1->text(), QStringLiteral("100"));

        clickCheckBox(w->CheckBox1);
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(sp->param(QStringLiteral("@VisaAvrapporterade")).toBool(), false);
        QCOMPARE(sp->param(QStringLiteral("@Orderid")).toInt(), 100);
        QCOMPARE(columnTexts(grid->model(), 1), (QStringList{"A-4", "A-5", "A-6", "A-7", "A-8"}));
        QCOMPARE(w->DBText1->text(), QStringLiteral("100"));

        // The keyboard works the box as well.
        w->CheckBox1->setFocus();
        // The box was just unchecked, so Space checks it and all 8 rows return.
        QTest::keyClick(w->CheckBox1, Qt::Key_Space);
        QCOMPARE(grid->model()->rowCount(), 8);
    });
    QVERIFY(m_sink->messages.isEmpty());
}

// The changed procedure returns order number times 10 plus row number, so the label reveals which
// record is current. Order 100 starts at its row 4, giving 100 * 10 + 4 = 1004.
void TestOrderInfo::orderNumberFollowsSelectedRow()
{
    // A procedure that gives every row its own order number.
    changeDatabase({bodyChange(QStringLiteral("r.orderid AS Orderid"), QStringLiteral("r.orderid * 10 + r.radnr AS Orderid"))});
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QTableView *grid = w->wwDBGrid1;
        QCOMPARE(w->DBText1->text(), QStringLiteral("1004"));

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(2, 2)).center());
        // The third visible row is order row 6, hence 1006. Down then gives 1007, and two steps up
        // give 1005.
        QCOMPARE(w->DBText1->text(), QStringLiteral("1006"));
        QCOMPARE(w->spOrderKvarAttTillverka->recNo(), 2);

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(w->DBText1->text(), QStringLiteral("1007"));
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(w->DBText1->text(), QStringLiteral("1005"));
    });
}

// Checks the tick column twice, through the model's roles and in the painted pixels, first on a
// light and then on a dark background.
void TestOrderInfo::tickColumn()
{
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        clickCheckBox(w->CheckBox1);
        QTableView *grid = w->wwDBGrid1;
        QAbstractItemModel *m = grid->model();
        QCOMPARE(m->rowCount(), 8);
        // BockritningFinns of A-1 .. A-8: true, false, null, true, false, null, true, false.
        const QList<bool> ticked{true, false, false, true, false, false, true, false};
        // Grabs the viewport once and examines the centre of every cell. The parameter selects
        // whether the tick is expected to be dark or light against its background.
        const auto checkPainted = [&](bool dark) {
            const QImage painted = grid->viewport()->grab().toImage();
            for (int r = 0; r < m->rowCount(); ++r) {
                const QModelIndex cell = m->index(r, 4);
                const int n = pixelsInCentre(painted, grid->visualRect(cell), dark);
                const QByteArray what = QStringLiteral("row %1: %2 tick pixels").arg(r).arg(n).toUtf8();
                // At least 6 matching pixels make a tick, while an empty cell may not have a
                // single one.
                QVERIFY2(ticked[r] ? n >= 6 : n == 0, what.constData());
            }
            // The tick stands in the middle of its cell: nothing left of it.
            const QRect cell = grid->visualRect(m->index(0, 4));
            // Cuts the rectangle to the part left of a centred 16-pixel picture, 8 being half of
            // it. A cell 80 wide leaves a strip 32 wide, whose middle columns 11 to 20 lie clear
            // of a tick at 32 to 47.
            QCOMPARE(pixelsInCentre(painted, cell.adjusted(0, 0, -cell.width() / 2 - 8, 0), dark), 0);
        };
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex cell = m->index(r, 4);
            // The cell has no text at all; the tick is its decoration and exists only for true.
            QVERIFY(!cell.data(Qt::DisplayRole).isValid());
            QCOMPARE(cell.data(Qt::DecorationRole).isValid(), ticked[r]);
        }
        // A black tick on the light grid.
        checkPainted(true);
        // A failed check inside checkPainted returns only from that lambda, so the failure has to
        // be asked for here to stop the test.
        if (QTest::currentTestFailed())
            return;
        // In the dark look it takes the text colour so that it stays visible.
        QPalette dark = grid->palette();
        dark.setColor(QPalette::Base, QColor(30, 30, 34));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        grid->setPalette(dark);
        // Looks for light pixels this time: a tick that stayed black would give none and fail.
        checkPainted(false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->ImageList1.size(), 2);
        QCOMPARE(w->ImageList1[0].size(), QSize(16, 16));
        // The middle of the first picture is fully transparent, so the cell's background shows
        // through.
        QVERIFY(w->ImageList1[0].toImage().pixelColor(8, 8).alpha() == 0);
    });
}

// A screen reader names each cell of "BR finns" "ja" or "nej"; the other
// cells keep their text.
void TestOrderInfo::tickColumnSpeaksYesOrNo()
{
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        clickCheckBox(w->CheckBox1);
        // As when a screen reader listens.
        QAccessible::setActive(true);
        // Switches accessibility off however the lambda ends, including the early return of a
        // failed check.
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(w->wwDBGrid1);
        QVERIFY(grid);
        QAccessibleTableInterface *table = grid->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 8);
        QCOMPARE(table->columnDescription(4), QStringLiteral("BR finns"));
        // BockritningFinns of A-1 .. A-8: true, false, null, true, false, null, true, false.
        QStringList spoken, articles;
        for (int r = 0; r < table->rowCount(); ++r) {
            QAccessibleInterface *tick = table->cellAt(r, 4);
            QAccessibleInterface *article = table->cellAt(r, 1);
            // Both pointers are checked before use, because a cell lookup may return null.
            QVERIFY(tick && article);
            spoken << tick->text(QAccessible::Name);
            articles << article->text(QAccessible::Name);
        }
        // Null is spoken as "nej", matching the missing tick.
        QCOMPARE(spoken, (QStringList{"ja", "nej", "nej", "ja", "nej", "nej", "ja", "nej"}));
        QCOMPARE(articles, (QStringList{"A-1", "A-2", "A-3", "A-4", "A-5", "A-6", "A-7", "A-8"}));
    });
}

// Both directions expect the same target, as the focus passes between the grid and the check box.
void TestOrderInfo::ctrlTabLeavesGridForCheckBox_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Ctrl+Tab") << false;
    QTest::newRow("Ctrl+Shift+Tab") << true;
}

// Tab walks the grid's cells; Ctrl+Tab (either way) leaves the grid, and the
// check box it reaches works from the keyboard.
void TestOrderInfo::ctrlTabLeavesGridForCheckBox()
{
    QFETCH(bool, backwards);
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTableView *grid = w->wwDBGrid1;
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        // Plain Tab moves the current cell from column 0 to 1 and keeps the focus in the grid.
        // That also gives a position other than the start to compare after leaving.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));

        // Qt delivers Tab with Shift as a key of its own, Backtab, so the backward case has to
        // send that key and not Tab with a modifier.
        if (backwards)
            QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->CheckBox1));
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1)); // the cell stayed
        QTest::keyClick(w->CheckBox1, Qt::Key_Space);
        QVERIFY(w->CheckBox1->isChecked());
        QCOMPARE(grid->model()->rowCount(), 8);
        // Tab goes back into the grid.
        QTest::keyClick(w->CheckBox1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
    });
}

// The same stored quantities are expected with a comma or a point. Whole numbers show no decimals
// in either locale.
void TestOrderInfo::quantityUsesRegionalSeparator_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("antal");
    QTest::newRow("sv_SE") << "sv_SE" << QStringList{"2,5", "1", "4", "1", "1", "12,75", "1", "1"};
    QTest::newRow("en_US") << "en_US" << QStringList{"2.5", "1", "4", "1", "1", "12.75", "1", "1"};
}

void TestOrderInfo::quantityUsesRegionalSeparator()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, antal);
    // Set before the window opens, so that the texts are formed under it; cleanup restores the
    // neutral locale.
    QLocale::setDefault(QLocale(locale));
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        // The 2.5 belongs to a finished row, so the box must be checked for all 8 quantities to
        // appear.
        clickCheckBox(w->CheckBox1);
        QCOMPARE(columnTexts(w->wwDBGrid1->model(), 3), antal);
    });
}

void TestOrderInfo::localDecimalText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("scale 2") << "2.50" << "2,5";
    QTest::newRow("whole") << "3.00" << "3";
    QTest::newRow("integer") << "7" << "7";
    QTest::newRow("negative") << "-3.10" << "-3,1";
    QTest::newRow("19 digits, no grouping") << "12345678901234567.25" << "12345678901234567,25";
    QTest::newRow("exponent") << "1e-05" << "0,00001";
    QTest::newRow("null") << "" << "";
}

void TestOrderInfo::localDecimalText()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    QCOMPARE(DataSetTableModel::localDecimalText(stored), shown);
}

// The names are the object names by which the test looks the controls up; an empty name stands for
// the window itself.
void TestOrderInfo::escapeClosesFromAnyControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("grid") << "wwDBGrid1";
    QTest::newRow("check box") << "CheckBox1";
    QTest::newRow("window itself") << "";
}

void TestOrderInfo::escapeClosesFromAnyControl()
{
    QFETCH(QString, control);
    QPointer<TfrmPlaneringOrderradInfo> window;
    bool closedByEscape = false;
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        window = w;
        QVERIFY(QTest::qWaitForWindowActive(w));
        // A control that is missing or has another object name gives null and fails the next
        // check.
        QWidget *target = control.isEmpty() ? w : w->findChild<QWidget *>(control);
        QVERIFY(target);
        if (target != w) {
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
        }
        QTest::keyClick(target, Qt::Key_Escape);
        // Has to be recorded here, because runModal closes any window still open and would hide
        // the difference. The object can still be read, as it is deleted only when the modal call
        // ends.
        closedByEscape = !w->isVisible();
    });
    QVERIFY(closedByEscape);
    QVERIFY(window.isNull());
}

// Sends Return, a letter and a pointer movement that ends outside the window, none of which may
// close it.
void TestOrderInfo::otherKeysAndLeavingPointerDoNotClose()
{
    bool stillOpen = false;
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w->wwDBGrid1, Qt::Key_Return);
        QTest::keyClick(w->wwDBGrid1, Qt::Key_A);
        QTest::mouseMove(w->wwDBGrid1->viewport(), QPoint(20, 20));
        QTest::mouseMove(w, QPoint(-40, -40));
        // Leaves time for a delayed reaction to the pointer leaving before the state is read.
        QTest::qWait(20);
        // Kept for the check after runModal, which closes the window itself.
        stillOpen = w->isVisible();
    });
    QVERIFY(stillOpen);
}

// The first window is left with its box checked and 8 rows. The second must start from the
// defaults, which shows that nothing is carried over between openings.
void TestOrderInfo::twoClicksOpenTwoSeparateWindows()
{
    QPointer<TfrmPlaneringOrderradInfo> first;
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        first = w;
        clickCheckBox(w->CheckBox1);
        QCOMPARE(w->wwDBGrid1->model()->rowCount(), 8);
    });
    QVERIFY(first.isNull());

    // The starting values are the opposite of what is expected, so the checks below fail if the
    // second inspection never runs.
    bool secondChecked = true;
    int secondRows = -1;
    bool visaAvrapporterade = true;
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        secondChecked = w->CheckBox1->isChecked();
        secondRows = w->wwDBGrid1->model()->rowCount();
        visaAvrapporterade = w->spOrderKvarAttTillverka->param(QStringLiteral("@VisaAvrapporterade")).toBool();
    });
    QVERIFY(!secondChecked);
    QCOMPARE(secondRows, 5);
    QVERIFY(!visaAvrapporterade);
}

// The window opens on a working procedure that is then damaged, so the error arises on the second
// run, with the window already shown.
void TestOrderInfo::fieldErrorAfterCheckBoxChangeKeepsWindowOpen()
{
    runModal(QStringLiteral("100"), [&](TfrmPlaneringOrderradInfo *w) {
        QCOMPARE(w->wwDBGrid1->model()->rowCount(), 5);
        changeDatabase({withoutPositionnummer()});

        // A click: the error ends in the general error report.
        clickCheckBox(w->CheckBox1);
        // The click goes through Qt's event handling, so the exception cannot reach the test; it
        // shows up as exactly one recorded message.
        QCOMPARE(m_sink->messages, QStringList{"spOrderKvarAttTillverka: Field 'Positionnummer' not found"});
        QVERIFY(!Termination::requested());
        QVERIFY(w->isVisible());
        // After the failed run the data set is closed, so neither the old rows nor the old order
        // number remain on view.
        QVERIFY(!w->spOrderKvarAttTillverka->active());
        QCOMPARE(w->wwDBGrid1->model()->rowCount(), 0);
        QCOMPARE(w->DBText1->text(), QString());

        // The handler's own error is the field error, not a database error.
        QString kind;
        // Calls the handler directly, past the event handling, so that the exception type can be
        // seen. The text stays empty if nothing is thrown. DatabaseError is caught first, because
        // the AppError handler would otherwise take it.
        try {
            w->CheckBox1Click();
        } catch (const DatabaseError &) {
            kind = QStringLiteral("database");
        } catch (const AppError &e) {
            kind = e.message();
        }
        QCOMPARE(kind, QStringLiteral("spOrderKvarAttTillverka: Field 'Positionnummer' not found"));
        QVERIFY(w->isVisible());

        // Once the procedure is whole again the box works again.
        changeDatabase({bodyChange(QStringLiteral("SELECT "), QStringLiteral("SELECT ") + kFirstColumn)});
        // The failed click left the box checked, and the direct call did not toggle it. This click
        // therefore unchecks it and brings back the 5 open rows.
        clickCheckBox(w->CheckBox1);
        QVERIFY(!w->CheckBox1->isChecked());
        QCOMPARE(w->wwDBGrid1->model()->rowCount(), 5);
        QCOMPARE(w->DBText1->text(), QStringLiteral("100"));
    });
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    // Windows come and go throughout the run; quitting when the last one closes, which is Qt's
    // default, could break off the event loop of a later test.
    app.setQuitOnLastWindowClosed(false);
    TestOrderInfo t;
    // The result is the number of failed tests, so the program ends with 0 only if all passed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_orderinfo.moc"
