/*
 * Lists the jobs a board reports as not shown and lets the user ask for the order of one.
 * notShownRows() joins the board's entries with the planning rows by key and returns finished
 * texts in display order; NotShownDialog puts them in a table and keeps the rows beside it. Table
 * row i is m_rows[i], as nothing sorts the table after the fill, and openCurrent() depends on this
 * when a double click or Enter makes it emit the order.
 */
#include "planner/NotShownList.h"

#include "board/DaySource.h"
#include "core/AppError.h"
#include "core/Guard.h"
#include "data/DataSet.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A time as the boards write it; a text that does not read as one, as it stands.
QString timeText(const DataRow &row, int column, QDateTime *parsed)
{
    // A null column leaves parsed untouched, so the caller must pass in an invalid time, as both
    // calls below do.
    if (row.isNull(column))
        return QString();
    try {
        *parsed = row.asDateTime(column);
        return parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    } catch (const ConvertError &) {
        *parsed = QDateTime();
        // The text is still shown, but with parsed invalid the row sorts among those that have no
        // start.
        return row.asString(column);
    }
}
} // namespace

QVector<NotShownRow> notShownRows(const DaySource *board, const DataSet *planning)
{
    QVector<NotShownRow> out;
    if (!board || !planning || !planning->active())
        return out;
    const int key = planning->fieldIndex(board->KeyField);
    const int start = planning->fieldIndex(board->StartTimeField);
    const int end = planning->fieldIndex(board->EndTimeField);
    const int order = planning->fieldIndex(QStringLiteral("OrderhuvudId"));
    const int designation = planning->fieldIndex(QStringLiteral("Beteckning"));
    // Without key, start and end there is no list at all; a missing order or designation column
    // only leaves its cells blank.
    if (key < 0 || start < 0 || end < 0)
        return out;
    for (const DaySource::NotShown &n : board->notShown()) {
        const int r = planning->findRow(board->KeyField, n.key);
        if (r < 0)
            continue; // gone since: nothing to show for it
        const DataRow row = planning->row(r);
        NotShownRow line;
        line.key = n.key;
        line.order = order >= 0 ? row.asString(order) : QString();
        line.designation = designation >= 0 ? row.asString(designation) : QString();
        QDateTime endTime;
        line.start = timeText(row, start, &line.sortTime);
        line.end = timeText(row, end, &endTime);
        line.resource = board->resourceName(n.resourceId);
        line.why = board->whyNotShown(n);
        out.append(line);
    }
    // Rows without a readable start come first, then the rest by time: 08:00, none, 07:00 becomes
    // none, 07:00, 08:00. The sort is stable, so rows with equal starts keep the order the board
    // gave them.
    std::stable_sort(out.begin(), out.end(), [](const NotShownRow &a, const NotShownRow &b) {
        if (a.sortTime.isValid() != b.sortTime.isValid())
            return !a.sortTime.isValid();
        return a.sortTime < b.sortTime;
    });
    return out;
}

NotShownDialog::NotShownDialog(const QString &week, const QVector<NotShownRow> &rows, QWidget *parent)
    : QDialog(parent)
    , m_rows(rows)
{
    setWindowTitle(tr("Jobb som inte visas, %1").arg(week));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("Jobben i veckan som tavlan inte kan visa. Dubbelklicka eller tryck Enter på ett "
                                "jobb för att se orderns rader."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    const QStringList headers{tr("Order"), tr("Beteckning"), tr("Start"), tr("Slut"), tr("Resurs"), tr("Varför")};
    m_table = new QTableWidget(int(rows.size()), int(headers.size()), this);
    m_table->setObjectName(QStringLiteral("notShownTable"));
    m_table->setAccessibleName(windowTitle());
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    for (int i = 0; i < rows.size(); ++i) {
        const NotShownRow &r = rows.at(i);
        const QStringList cells{r.order, r.designation, r.start, r.end, r.resource, r.why};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Gives Enter a current row from the start.
    if (!rows.isEmpty())
        m_table->selectRow(0);
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, Guard::slot([this](int, int) { openCurrent(); }));
    layout->addWidget(m_table);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    int width = 0;
    for (int c = 0; c < m_table->columnCount(); ++c)
        width += m_table->columnWidth(c);
    // Each row adds 24 pixels to a base of 120: 2 rows give 168, raised to 220, and 10 rows give
    // 360; from 20 rows on the height stays at 600 and the table scrolls.
    resize(std::clamp(width + 40, 480, 1000), std::clamp(120 + int(rows.size()) * 24, 220, 600));
    m_table->setFocus();
}

bool NotShownDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Guard::run([this] { openCurrent(); });
            // Consumed here, as Enter passed on could reach the dialog and press its Close button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NotShownDialog::openCurrent()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 when nothing is current, and a job without an order has nothing to ask
    // for, so both end quietly.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).order.isEmpty())
        return;
    emit orderRequested(m_rows.at(row).order);
}
