#pragma once

#include "data/DataSet.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <memory>

class DataSetTableModel;
class QCheckBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QTableView;

// What is left to manufacture of one order: the order's rows not yet reported
// finished, optionally with the finished ones. A modal tool window created for
// each use; it frees itself when it closes. It only reads.
class TfrmPlaneringOrderradInfo : public QDialog
{
    Q_OBJECT
public:
    // The window has no parent widget: it belongs to the application, not to
    // the plan window, and is centred over the plan window when there is one.
    // Its data set runs on the data module's connection.
    TfrmPlaneringOrderradInfo();
    ~TfrmPlaneringOrderradInfo() override;

    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *DBText1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QFrame *Panel1 = nullptr;
    QTableView *wwDBGrid1 = nullptr;

    DataSet *spOrderKvarAttTillverka = nullptr;
    DataSource *dsoOrderKvarAttTillverka = nullptr;
    // 16 x 16: 0 transparent, 1 the tick shown for a true "BR finns".
    QList<QPixmap> ImageList1;

    DataSetTableModel *gridModel() const { return m_model; }

    void FormShow();
    void FormKeyPress(QObject *Sender, QKeyEvent *Key);
    void FormClose();
    // Reads the list again with the check box's state; "@Orderid" keeps its value.
    void CheckBox1Click();

    // The plan window when it exists: the top-level frmPlanner.
    static QWidget *planWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dsoDataChange();
    void rowsReplaced();
    void centreOver(const QWidget *window);

    DataSetTableModel *m_model = nullptr;
    std::unique_ptr<DataSource> m_dso;
    int m_checkBoxRightGap = 0;
};

// The plan window's link click: opens the order information window on the
// order number in Anchor and returns when it has closed (and freed itself).
// A conversion, field or database error before the window is shown frees the
// window at once and travels on to the caller.
void OpenOrderInfo(const QString &Anchor);
