#pragma once

#include <QStringList>

// The statements of the data sets, per dialect. The SQL Server texts are the
// ones the database contract fixes, line for line.
namespace SqlTexts {
QStringList qryPlaneringSqlServerLines();
QStringList qryVeckaSqlServerLines();
QString qryPlaneringSqlServer();
QString qryVeckaSqlServer();
QString qryPlaneringSqlite();
QString qryVeckaSqlite();
}
