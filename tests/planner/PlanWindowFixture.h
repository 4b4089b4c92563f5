#pragma once

#include "core/Clock.h"
#include "core/funclib.h"
#include "core/Termination.h"
#include "data/BackgroundFetch.h"
#include "data/Connection.h"
#include "data/Datamodule.h"
#include "planner/FindBar.h"
#include "planner/fPlanner.h"
#include "tests/common/ProgramSettings.h"
#include "tests/common/RecordingMessageSink.h"
#include "tests/data/DataFixture.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The plan window on a small SQLite database (the contract, the sample week
// around Monday 2026-12-14 and the test's own rows), the clock fixed.
struct PlanWindowFixture
{
    QTemporaryDir dir;
    QString path;
    int n = 0;
    std::unique_ptr<RecordingMessageSink> sink;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TfrmPlanner> w;
    // The installation's settings of the next show: the change check (0:
    // none, so that what a test counts or traces is its own) and more lines,
    // which follow it in [Database] until they name another group.
    int changeCheck = 0;
    QString settings;

    static QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
    {
        return wallClock(QDate(y, mo, d), QTime(h, mi));
    }

    bool start(const QDateTime &now, const QStringList &rows, const QSize &size = QSize(1147, 811))
    {
        // The first read runs on the fetching thread: the boards fill when it is in.
        return show(now, rows, size) && refreshed();
    }

    // The window shown, its first read possibly still under way.
    bool show(const QDateTime &now, const QStringList &rows, const QSize &size = QSize(1147, 811))
    {
        stop();
        Termination::reset();
        QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
        sink = std::make_unique<RecordingMessageSink>();
        Clock::setFixed(now);
        // The user's own settings (the zoom) from the test's folder, never the real user's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
        path = dir.filePath(QStringLiteral("plan%1.db").arg(++n));
        const QString error
            = DataFixture::createDatabase(path, DataFixture::sampleRows() + rows);
        if (!error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const bool written = writeProgramSettings(dir.path(), changeCheck, settings);
        changeCheck = 0;
        settings.clear();
        if (!written)
            return false;
        dm = std::make_unique<Tdm>(QStringList(), dir.path());
        dm->FDConnection1->Params = DataFixture::params(QStringLiteral("sqlite"), path);
        dm->FDConnection1->open();
        w = std::make_unique<TfrmPlanner>();
        w->resize(size);
        w->show();
        return QTest::qWaitForWindowExposed(w.get());
    }

    // A refresh's rows come from the background: true once they are taken.
    bool refreshed()
    {
        const BackgroundFetch *f = w ? w->backgroundFetch() : nullptr;
        return QTest::qWaitFor([f] { return !f || f->idle(); }, 20000);
    }

    // A find asks the database on the fetching thread: true once it is done.
    bool found()
    {
        return w && QTest::qWaitFor([this] { return !w->edtFind->waiting(); }, 20000) && refreshed()
            && !w->edtFind->waiting();
    }

    void stop()
    {
        w.reset();
        dm.reset();
        sink.reset();
        Clock::clearFixed();
        QLocale::setDefault(QLocale::c());
    }

    ~PlanWindowFixture() { stop(); }
};
