#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QVector>

class DataSet;
class DaySource;
class QTableWidget;

// One planning row of a board's week that no column of the board shows,
// as the list of such rows gives it.
struct NotShownRow
{
    QString key;
    QString order;
    QString designation;
    QString start;
    QString end;
    QString resource; // its name in the week, or its number
    QString why;
    QDateTime sortTime; // invalid for an unreadable time: those come first
};

// The rows the board's last read or write found not shown, from the
// planning set as it stands, earliest first.
QVector<NotShownRow> notShownRows(const DaySource *board, const DataSet *planning);

// The small list behind a board's "N jobb visas inte": order, designation,
// start, end, resource and why. A double click, Enter or Return on a row
// asks for its order's window.
class NotShownDialog : public QDialog
{
    Q_OBJECT
public:
    NotShownDialog(const QString &week, const QVector<NotShownRow> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

signals:
    void orderRequested(const QString &order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openCurrent();

    QTableWidget *m_table = nullptr;
    QVector<NotShownRow> m_rows;
};
