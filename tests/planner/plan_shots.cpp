// Opens the plan window on a database file and writes what it puts on paper
// and on screen: plan_shots <file.db> <folder> [boards] [find text] [width height]
// gives week.pdf (the export), preview.png (the print preview), window.png
// and, with a find text, find.png after Enter in the find field. With
// PLAN_SHOTS_BAR set it prints the widths of the top bar's controls.
#include "app/Application.h"
#include "app/DarkStyle.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/FindBar.h"
#include "planner/fPlanner.h"
#include "planner/PlanPrinter.h"
#include "tests/data/DataFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    applyDarkStyle(app);
    if (argc < 3) {
        std::fprintf(stderr, "usage: plan_shots <file.db> <folder> [boards] [find text] [width height]\n");
        return 2;
    }
    const QString db = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const int boards = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1;
    const QString query = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    const int width = argc > 6 ? QString::fromLocal8Bit(argv[5]).toInt() : 1600;
    const int height = argc > 6 ? QString::fromLocal8Bit(argv[6]).toInt() : 1000;
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));

    Tdm module(QStringList(), QFileInfo(db).absolutePath());
    module.FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), db);
    module.FDConnection1->open();
    TfrmPlanner w;
    w.resize(width, height);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    // Every read runs on the fetching thread: the boards fill when it is in.
    const auto settled = [&w] {
        return QTest::qWaitFor([&w] { return (!w.backgroundFetch() || w.backgroundFetch()->idle()) && !w.edtFind->waiting(); },
                               30000);
    };
    if (!settled())
        return 1;
    if (boards == 2)
        w.RadioButton2->click();
    if (boards == 3)
        w.RadioButton3->click();
    QTest::qWait(50);
    if (qEnvironmentVariableIsSet("PLAN_SHOTS_BAR")) {
        for (QWidget *c : w.Panel3->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            std::fprintf(stderr, "%s %d min %d hint %d\n", qPrintable(c->objectName()), c->width(),
                         c->minimumSizeHint().width(), c->sizeHint().width());
        std::fprintf(stderr, "bar min %d window %d\n", w.Panel3->minimumSizeHint().width(), w.width());
    }
    // PLAN_SHOTS_SIGN: the reading sign shown, as while a read takes long.
    if (qEnvironmentVariableIsSet("PLAN_SHOTS_SIGN")) {
        w.readingSign()->show();
        w.readingSign()->raise();
    }
    w.grab().save(out.filePath(QStringLiteral("window.png")));
    w.readingSign()->hide();

    QString error;
    if (!w.planPrinter().exportPdf(out.filePath(QStringLiteral("week.pdf")), &error)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(error));
        return 1;
    }
    QTimer::singleShot(300, [&] {
        if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            dialog->grab().save(out.filePath(QStringLiteral("preview.png")));
            dialog->reject();
        }
    });
    w.PrintPreview();

    if (!query.isEmpty()) {
        w.edtFind->field()->setFocus();
        QTest::keyClicks(w.edtFind->field(), query);
        QTest::keyClick(w.edtFind->field(), Qt::Key_Return);
        if (!settled())
            return 1;
        QTest::qWait(50);
        w.grab().save(out.filePath(QStringLiteral("find.png")));
    }
    w.close();
    return 0;
}
