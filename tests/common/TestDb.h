#pragma once

#include <QString>
#include <QVariantMap>

namespace db { class Database; }

namespace testdb {

// Fresh databases for one test, built from the scripts in db/ inside a
// folder the caller owns (usually a QTemporaryDir).
// createCollections / createErp return the file path of the new database.
QString createCollections(const QString &dir, bool withDemoData = false);
QString createErp(const QString &dir, bool withDemoData = false);

// "localhost:/path" when the loopback server is available for tests
// (ORDALYA_TEST_SERVER set by the test script), else an empty text.
QString serverConnectionString(const QString &path);
bool serverAvailable();

// Inserts one row; values are bound as parameters. Commits retaining.
void insertRow(db::Database &database, const QString &table, const QVariantMap &values);

// Runs a statement and commits retaining.
void exec(db::Database &database, const QString &sql, const QVariantMap &params = {});

// First column of the first row as a QVariant (QVariant() when no row / null).
QVariant scalar(db::Database &database, const QString &sql, const QVariantMap &params = {});

} // namespace testdb
