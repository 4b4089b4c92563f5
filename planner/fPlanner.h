#pragma once

#include <QWidget>

class QFrame;

// The plan window: the program's main window.
class TfrmPlanner : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmPlanner(QWidget *parent = nullptr);
    ~TfrmPlanner() override;

    void FormCreate();
    void FormShow();
    void FormClose();

    QFrame *pnlMain = nullptr;
    QFrame *Panel3 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
};

extern TfrmPlanner *frmPlanner;
