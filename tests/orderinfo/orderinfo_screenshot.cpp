// Shows the order information window over the test data, in the program's
// dark look, and writes a picture of it to the file given as argument.
#include "app/Application.h"
#include "app/DarkStyle.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "orderinfo/fPlaneringOrderradInfo.h"
#include "tests/data/DataFixture.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    applyDarkStyle(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orderinfo_screenshot <file.png> [order]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Without a second argument order 100 is shown, the order whose row 1 gets the long
    // description below.
    const QString order = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("100");
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));

    // Declared before the data module and so destroyed after it: the database file is removed only
    // once its user is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.sqlite"));
    // The UPDATE is appended to the sample rows because row 1 must exist before its text can be
    // lengthened.
    const QString error = DataFixture::createDatabase(
        path, DataFixture::sampleRows()
                  + QStringList{"UPDATE OrderRad SET Beteckning = 'Plåt 2 mm, bockad enligt ritning, ytbehandlas efter "
                                "svetsning och slipning' WHERE orderid = 100 AND radnr = 1"});
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Tdm module(QStringList(), dir.path());
    module.FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);

    auto *w = new TfrmPlaneringOrderradInfo();
    // Text that is not a number becomes 0 here, since toInt reports no error.
    w->spOrderKvarAttTillverka->setParam(QStringLiteral("@Orderid"), order.toInt());
    w->spOrderKvarAttTillverka->setParam(QStringLiteral("@Visaavrapporterade"), false);
    w->spOrderKvarAttTillverka->open();
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return 1;
    w->CheckBox1->setChecked(true); // finished rows too: names and ticks
    // Gives the grid time to repaint with the new rows before the picture is taken.
    QTest::qWait(50);
    // The picture format follows from the file name's suffix. A failed save ends the program with
    // 1.
    const bool ok = w->grab().save(out);
    w->close();
    // One more pass of the event loop handles what closing has posted while the data module still
    // exists.
    QTest::qWait(0);
    return ok ? 0 : 1;
}
