#pragma once

// A collections database at a large dairy's volume after a year, for the
// benchmarks: 100,000 loads over 365 days and 50 routes, 20 collections each
// (2,000,000), some cancelled, some with a positive alizarol test, some not
// collected, and 20,000 positions of one truck over one day.
//
//   benchfixture::Volume v;                       // the defaults above
//   const QString path = benchfixture::create(dir.path(), v);
//   const QString server = benchfixture::onServer(path);  // localhost:/...
//
// The fill runs through isql with the embedded engine (fast, and before
// anything else attaches); measure over the loopback server afterwards.

#include <QDate>
#include <QString>

namespace benchfixture {

struct Volume {
    int loads = 100000;
    int collectionsPerLoad = 20;
    int routes = 50;
    int producers = 2000;
    int devices = 20;
    QDate firstDay{2025, 1, 1};
    int days = 365;
    int positions = 20000; // of trackedDevice(), every 4 seconds from trackedDay() 00:00
};

// The device with the day of positions (also the device of load 1, 21, 41…).
QString trackedDevice();
QDate trackedDay(const Volume &v);
QDate lastDay(const Volume &v);

// Fills an empty collections database (the DDL of db/coletas.sql already run).
void fill(const QString &path, const Volume &v);
// A new collections database, <dir>/coletas.fdb, filled; returns its path.
QString create(const QString &dir, const Volume &v);
// <dir>/coletas.fdb as it is when present, else built there (saying so on
// stderr, for the benchmark named who): the fixture kept between runs with
// --base DIR.
QString kept(const QString &dir, const Volume &v, const char *who);
// The connection string of a local file through the loopback server
// (ORDALYA_TEST_SERVER, "localhost" when unset).
QString onServer(const QString &path);

// What the fill put in, computed the same way: litres of every collection,
// and of those the ERP export takes (not cancelled, alizarol negative,
// collected) over the whole year.
double allLitres(const Volume &v);
double keptLitres(const Volume &v);

} // namespace benchfixture
