#include "fPlanner.h"

#include "Connection.h"
#include "Datamodule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QVBoxLayout>

TfrmPlanner *frmPlanner = nullptr;

TfrmPlanner::TfrmPlanner(QWidget *parent)
    : QWidget(parent)
{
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
    mainLayout->addWidget(Panel3);
    mainLayout->addStretch(1);

    FormCreate();
}

TfrmPlanner::~TfrmPlanner() = default;

void TfrmPlanner::FormCreate()
{
}

void TfrmPlanner::FormShow()
{
}

void TfrmPlanner::FormClose()
{
    if (dm && dm->FDConnection1)
        dm->FDConnection1->close();
}

void TfrmPlanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmPlanner::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
