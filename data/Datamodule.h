#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/AppSettings.h"
#include "data/DataSet.h"

class Connection;

// The data module: the connection, its profile choice and error handler, and
// the data sets the windows read.
class Tdm : public QObject
{
    Q_OBJECT
public:
    // args: the command-line arguments without the program name;
    // programFolder: the folder of the program's own file.
    Tdm(const QStringList &args, const QString &programFolder, QObject *parent = nullptr);
    ~Tdm() override;

    // The creation handler: chooses the profile and opens the connection, or
    // requests termination. May throw (file-open error, connection error).
    void DataModuleCreate();
    // The connection's error handler.
    void FDConnection1Error(const QString &message);

    Connection *FDConnection1 = nullptr;
    DataSet *qryPlanering = nullptr;
    DataSet *qryVecka = nullptr;
    DataSet *spResourceDatasource = nullptr;
    DataSource *dsoPlanering = nullptr;
    DataSource *dsoResourceDatasource = nullptr;

    // A new ResourceDatasource on this connection, for reading a week's
    // resources without touching the set the boards follow.
    DataSet *createResourceDatasource(const QString &name, QObject *owner) const;
    // A new spOrderKvarAttTillverka on this connection, for the order window.
    DataSet *createOrderKvarAttTillverka(QObject *owner) const;
    // A new qryPlaneringPeriod on this connection, the statement qryPlanering
    // runs: the planning rows for the days shown, from "Fran" (the first
    // day, 00:00) to "Till" (the day after the last, 00:00), plus the rows
    // whose times the database cannot judge
    // (SqlTexts::qryPlaneringPeriodSqlServer); a date not set leaves that
    // side open. "VisaAlla" false at first.
    DataSet *createPlaneringPeriod(QObject *owner) const;
    // A new qryPlaneringHela on this connection: the whole plan by the
    // contract's own statement (SqlTexts::qryPlaneringSqlServer), the rows
    // the plan of some weeks is measured against. "VisaAlla" false at first.
    DataSet *createPlaneringHela(QObject *owner) const;
    // A new qryPlaneringSok on this connection: planning rows found by the
    // database by order number or designation (setSokText), at most kSokRows.
    DataSet *createPlaneringSok(QObject *owner) const;
    static constexpr int kSokRows = 200;
    // A new qryAndring on this connection: one row that changes when another
    // connection may have changed the plan of the range from "Fran" to
    // "Till" (SqlTexts::qryAndringSqlServer).
    DataSet *createAndring(QObject *owner) const;
    // What the user looks for, as the find among read rows takes it: an
    // exact order number, or a part of the designation in any case. An
    // empty text finds nothing.
    static void setSokText(DataSet *set, const QString &text);

    const QStringList &arguments() const { return m_args; }
    const QString &programFolder() const { return m_programFolder; }
    const AppSettings &settings() const { return m_settings; }

private:
    QStringList m_args;
    QString m_programFolder;
    AppSettings m_settings;
    std::unique_ptr<DataSource> m_dsoPlanering;
    std::unique_ptr<DataSource> m_dsoResourceDatasource;
};

// The one data module; set from the moment its creation begins.
extern Tdm *dm;
