// Writes a picture of a board with typical content (working hours, order
// items with colours and completion, overlaps, a multi-day row, a selection)
// so its look can be checked by eye: board-snapshot [file.png [resources]]
#include "board/DaySource.h"
#include "board/Planner.h"
#include "board/PlannerItem.h"
#include "core/Clock.h"
#include "core/funclib.h"
#include "tests/board/BoardFixture.h"

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <utility>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("board.png");
    // A Wednesday in the middle of the week shown, so that whatever asks Clock for the time gets
    // the same answer on every run.
    Clock::setFixed(wallClock(QDate(2026, 12, 16), QTime(10, 5)));

    BoardFixture fx;
    QStringList names{"Svets 1", "Svets 2", "Kant", "Lack", "Mont"};
    // Text that is no number converts to 0 and is raised to 1; 9 is lowered to the five names
    // there are.
    if (argc > 2)
        names = names.mid(0, std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 1, int(names.size())));
    // Ids are 10, 20, 30 and so on; the planning rows below refer to resources by these numbers.
    for (int r = 0; r < names.size(); ++r)
        fx.addResource(10 * (r + 1), names.at(r), r);
    const QStringList jobs{"Ram", "Balk", "Konsol", "Skena", "Plåt", "Lock", "Fäste", "Stag"};
    const QStringList colors{"$00E0A060", "$0080C0E0", "$0060D090", "$00D08080", "$00B0B0F0", ""};
    // The fixed seed repeats the same week on every run. An extra draw anywhere in the loops
    // shifts all values after it and so changes the picture.
    QRandomGenerator rng(7);
    std::map<int, std::pair<int, int>> orderCounts; // order: done, total
    int id = 1;
    const QDate monday(2026, 12, 14);
    for (int d = 0; d < 5; ++d) {
        for (int r = 0; r < names.size(); ++r) {
            // The upper bound is exclusive: the first job starts at 07:00, 07:15, 07:30 or 07:45.
            int minute = 7 * 60 + int(rng.bounded(0, 4)) * 15;
            while (minute < 17 * 60) {
                // 45 to 150 minutes. Only the start is held below 17:00, so a job from 16:45 can
                // last until 19:15.
                const int len = 45 + int(rng.bounded(0, 8)) * 15;
                const QDateTime s = wallClock(monday.addDays(d)).addSecs(minute * 60);
                const QDateTime e = s.addSecs(len * 60);
                const int order = 24100 + int(rng.bounded(0, 90));
                const int total = 2 + int(rng.bounded(0, 9));
                // The bound is total + 1 so that an order can also be complete, with done equal to
                // total.
                const int done = int(rng.bounded(0, total + 1));
                // An order's counts are its own: a later row of it shows those of its first.
                const auto counts = orderCounts.emplace(order, std::pair(done, total)).first->second;
                fx.addRow(id++, DateTimeToStorageText(s), DateTimeToStorageText(e), 10 * (r + 1),
                          jobs.at(int(rng.bounded(0, jobs.size()))), order, colors.at(int(rng.bounded(0, colors.size()))),
                          counts.first, counts.second);
                // The next job starts 0 to 60 minutes after this one ends, so the loop itself
                // makes no overlaps within a column.
                minute += len + int(rng.bounded(0, 5)) * 15;
            }
        }
    }
    // Overlaps in one column, a row without order, a multi-day row.
    fx.addRow(id++, "2026-12-15 09:00:00", "2026-12-15 11:30:00", 20, "Extra", 24555, "$0040A0FF", 1, 4);
    fx.addRow(id++, "2026-12-15 10:00:00", "2026-12-15 12:00:00", 20, "Brådis", 24556, "", 0, 3);
    fx.addRow(id++, "2026-12-17 13:00:00", "2026-12-17 14:00:00", 10, "Städning", QVariant(), QString(), 0, 0);
    fx.addRow(id++, "2026-12-14 08:00:00", "2026-12-16 15:00:00", 10, "Torkning", 24600, "$00FF9040", 2, 5);
    // Reads what is in the database now, so the rows have to be added before it.
    fx.open();

    // Declared after the fixture and therefore destroyed before it, while the data sets still
    // exist.
    Planner planner;
    planner.resize(1147, 770);
    auto *source = new DaySource(&planner);
    fx.wire(source);
    source->setDay(monday);
    source->setActive(true);
    planner.setCaptionTitle(QStringLiteral("<b>Vecka %1</b>").arg(IsoWeek(monday)));
    const QStringList hours{"07:00-16:00", "07:00-16:00", "07:00-16:00", "07:00-16:00", "07:00-13:00"};
    // Read only after activation, because the fixture's before-read step sets the count.
    const int R = source->NumberOfResources();
    for (int d = 0; d < 5; ++d) {
        for (int r = 0; r < R; ++r) {
            // Positions run through the resources of one day before the next day: with 5
            // resources, the third one on Tuesday is 1 * 5 + 2 = 7.
            PositionProp &pp = planner.positionProps(d * R + r);
            pp.ActiveStart = planner.AbsTimeToCell(StrToDateTime(hours.at(d).left(5)));
            pp.ActiveEnd = planner.AbsTimeToCell(StrToDateTime(hours.at(d).mid(6)));
            pp.ColorActive = 15987699;
        }
    }
    for (PlannerItem *item : planner.items()) {
        // Keys are texts, and row ids count from 1 in the order of adding. If no item has this
        // key, nothing is selected here.
        if (item->DBKey == QLatin1String("7")) {
            planner.selectItem(item);
            break;
        }
    }
    planner.show();
    // The file name's suffix decides the image format.
    planner.grab().toImage().save(out);
    return 0;
}
