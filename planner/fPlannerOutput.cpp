// The plan window's additions beyond the week board itself: the week on
// paper (print preview, PDF) and the jump that the find field makes.
#include "planner/fPlanner.h"

#include "board/DaySource.h"
#include "board/Planner.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Guard.h"
#include "core/MessageSink.h"
#include "data/Datamodule.h"
#include "planner/PlanPrinter.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStandardPaths>

namespace {

// The preview's own Print action, in its tool bar: known by the text Qt
// gives it, in whatever language Qt speaks.
QAction *previewPrintAction(const QPrintPreviewDialog &dialog)
{
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    const auto actions = dialog.findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

void TfrmPlanner::createOutputShortcuts()
{
    auto *print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, Guard::slot([this] { PrintPreview(); }));
    auto *pdf = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(pdf, &QShortcut::activated, this, Guard::slot([this] { ExportPdf(); }));
}

void TfrmPlanner::GotoWeek(const QDate &monday)
{
    showWeeks(monday);
}

int TfrmPlanner::shownBoardCount() const
{
    if (RadioButton3->isChecked())
        return 3;
    return RadioButton2->isChecked() ? 2 : 1;
}

PlanPrinter TfrmPlanner::planPrinter() const
{
    PlanPrinter pp;
    pp.caption = windowTitle();
    pp.printedAt = Clock::now();
    pp.minColumnWidth = dm ? dm->settings().minColumnWidth : AppSettings().minColumnWidth;
    const std::pair<Planner *, DaySource *> boards[3] = {{PL1, dbday1}, {PL2, dbday2}, {PL3, dbDay3}};
    for (int i = 0; i < shownBoardCount(); ++i)
        pp.weeks.append(PlanPrinter::Week{boards[i].first, boards[i].second->Day()});
    return pp;
}

void TfrmPlanner::PrintPreview()
{
    const PlanPrinter pp = planPrinter();
    QPrinter printer(QPrinter::HighResolution);
    PlanPrinter::setupPage(printer);
    printer.setDocName(PlanPrinter::suggestedFileName({pp.weeks.first().monday, pp.weeks.last().monday}).chopped(4));
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(tr("Förhandsgranskning"));
    dialog.resize(std::max(800, width() * 9 / 10), std::max(600, height() * 9 / 10));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, Guard::slot([&pp](QPrinter *p) { pp.render(*p); }));
    // The tool bar's buttons take no focus, so its Print cannot be reached
    // from the keyboard: it gets the window's own key and a button that Tab
    // reaches, both running the preview's own way to the printer.
    if (QAction *print = previewPrintAction(dialog)) {
        print->setShortcuts(QKeySequence::Print);
        if (auto *column = qobject_cast<QBoxLayout *>(dialog.layout())) {
            auto *button = new QPushButton(tr("Skriv ut…"), &dialog);
            button->setObjectName(QStringLiteral("btnPrint"));
            // Enter in the page number field must not print.
            button->setAutoDefault(false);
            button->setToolTip(QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText));
            connect(button, &QPushButton::clicked, print, &QAction::trigger);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(8, 4, 8, 8);
            row->addStretch(1);
            row->addWidget(button);
            column->addLayout(row);
        }
    }
    dialog.exec();
}

bool TfrmPlanner::ExportPdf()
{
    const PlanPrinter pp = planPrinter();
    QVector<QDate> mondays;
    for (const PlanPrinter::Week &w : pp.weeks)
        mondays << w.monday;
    if (m_pdfFolder.isEmpty()) {
        m_pdfFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (m_pdfFolder.isEmpty())
            m_pdfFolder = QDir::homePath();
    }
    const QString suggested = QDir(m_pdfFolder).filePath(PlanPrinter::suggestedFileName(mondays));
    QString path;
    if (PdfFileChooser) {
        path = PdfFileChooser(suggested);
    } else {
        QFileDialog dialog(this, tr("Spara som PDF"), suggested, QStringLiteral("PDF (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog adds the ending itself, so its question before replacing
        // a file is about the file that is then written.
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    if (!pp.exportPdf(path, &error)) {
        showMessage(tr("PDF-filen kunde inte sparas:\n%1\n\n%2\n\nIngenting har sparats.")
                        .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_pdfFolder = QFileInfo(path).absolutePath();
    return true;
}
