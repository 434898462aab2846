#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace db { class Database; }

namespace testdb {

// Fresh databases for one test, built from the scripts in db/ inside a
// folder the caller owns (usually a QTemporaryDir).
// createCollections / createErp return the file path of the new database
// (<dir>/coletas.fdb, <dir>/quorvel.fdb). They run isql-fb with the embedded
// engine and stop the test program with isql's output when a script fails.
QString createCollections(const QString &dir, bool withDemoData = false);
QString createErp(const QString &dir, bool withDemoData = false);

// The folder with the SQL scripts: $ORDALYA_DB_SCRIPTS, else <source>/db.
QString scriptsDir();

// Runs SQL text (statements ending with ";") through isql-fb against a
// database (local path or server connection string) as the program's user.
// Stops the test program with isql's output when a statement fails.
void runIsql(const QString &database, const QString &sqlText);

// "localhost:/path" when the loopback server is available for tests
// (ORDALYA_TEST_SERVER set by the test script; its value is the host),
// else an empty text.
QString serverConnectionString(const QString &path);
bool serverAvailable();

// Opens a database (path or connection string) with the program's fixed
// user and password; throws db::DbError.
std::unique_ptr<db::Database> openDatabase(const QString &connectionString);

// Inserts one row; values are bound as parameters. Commits retaining.
void insertRow(db::Database &database, const QString &table, const QVariantMap &values);

// Runs a statement and commits retaining.
void exec(db::Database &database, const QString &sql, const QVariantMap &params = {});

// First column of the first row as a QVariant (QVariant() when no row / null).
QVariant scalar(db::Database &database, const QString &sql, const QVariantMap &params = {});

} // namespace testdb
