/*
 * Builds throwaway databases for tests and gives small helpers to open them and run statements or
 * one-value queries. It creates a database by piping SQL text into the isql tool over standard
 * input, then uses gfix to turn off synchronous writes. createDatabase is the shared path: it
 * checks the folder and the scripts, creates the empty file, changes the write mode, then loads
 * the schema script and the optional demo script with INPUT. Every external tool runs through
 * runTool, which ends the whole test program with the tool's merged output on any failure, so
 * callers never get an error back. exec and insertRow commit retaining after each statement, so
 * other connections see the rows at once.
 */
#include "TestDb.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtGlobal>

namespace testdb {

namespace {

// The same constants db::Database exposes as its fixed user and password are used to create the
// file, so openDatabase can later attach without further setup.
const char *const User = db::Database::FixedUser;
const char *const Password = db::Database::FixedPassword;

QString isqlProgram()
{
    // ORDALYA_ISQL overrides the tool's name or path; an empty value counts as unset and falls
    // back to isql-fb.
    const QString fromEnv = qEnvironmentVariable("ORDALYA_ISQL");
    return fromEnv.isEmpty() ? QStringLiteral("isql-fb") : fromEnv;
}

QString sqlLiteral(const QString &text)
{
    // Doubles each single quote and then wraps the text in quotes. For example, /tmp/o'k.fdb
    // becomes '/tmp/o''k.fdb', which stays one SQL string literal inside CREATE DATABASE and
    // INPUT.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Runs a tool to its end; stops the test program when it fails.
void runTool(const QString &program, const QStringList &args, const QByteArray &input, const QString &what)
{
    QProcess p;
    // Merged channels send stderr into the same buffer, so the fatal message shows the tool's
    // errors next to its normal output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(-1))
        qFatal("%s: cannot start %s: %s", qPrintable(what), qPrintable(program), qPrintable(p.errorString()));
    if (!input.isEmpty())
        p.write(input);
    // The write channel is closed even when nothing was written, so the tool reaches end of input
    // instead of waiting for more statements.
    p.closeWriteChannel();
    // -1 waits with no time limit, so a tool that hangs also hangs the test instead of failing it.
    p.waitForFinished(-1);
    const QByteArray out = p.readAll();
    // A crash counts as a failure even when the reported exit code is 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed (%s %s, exit code %d):\n%s", qPrintable(what), qPrintable(program),
               qPrintable(args.join(QLatin1Char(' '))), p.exitCode(), out.constData());
}

QString createDatabase(const QString &dir, const QString &fileName, const QString &kind, bool withDemoData)
{
    // The path is made absolute once here, and that same absolute string goes to isql, gfix, INPUT
    // and the caller.
    const QString path = QDir(QFileInfo(dir).absoluteFilePath()).absoluteFilePath(fileName);
    if (!QFileInfo(dir).isDir())
        qFatal("test database: folder %s does not exist", qPrintable(dir));
    // An existing file ends the program, so each call always makes a fresh database.
    if (QFileInfo::exists(path))
        qFatal("test database: %s exists already", qPrintable(path));

    const QString scripts = scriptsDir();
    // kind chooses the scripts: <scripts>/<kind>.sql, then <kind>_demo.sql when demo data is asked
    // for. INPUT runs them in list order, so the demo rows come after the schema they need.
    QStringList files{scripts + QLatin1Char('/') + kind + QLatin1String(".sql")};
    if (withDemoData)
        files << scripts + QLatin1Char('/') + kind + QLatin1String("_demo.sql");
    for (const QString &f : files)
        if (!QFileInfo::exists(f))
            qFatal("test database: script %s not found", qPrintable(f));

    // 1. the empty database (embedded engine: a plain local path)
    const QString create = QStringLiteral("SET BAIL ON;\nCREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                                          "DEFAULT CHARACTER SET UTF8;\n")
                               .arg(sqlLiteral(path), sqlLiteral(QString::fromLatin1(User)),
                                    sqlLiteral(QString::fromLatin1(Password)));
    // This step passes no -user or -password, because the credentials are given inside the CREATE
    // DATABASE statement.
    runTool(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-b")}, create.toUtf8(),
            QStringLiteral("creating %1").arg(path));

    // 2. no synchronous writes: a scratch database, loaded much faster
    runTool(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), QStringLiteral("-user"),
                                     QString::fromLatin1(User), path},
            {}, QStringLiteral("gfix on %1").arg(path));

    // 3. objects and data
    QString load = QStringLiteral("SET BAIL ON;\n");
    for (const QString &f : files)
        load += QStringLiteral("INPUT %1;\n").arg(sqlLiteral(f));
    // runIsql adds the credentials and the UTF8 charset. The text already starts with SET BAIL ON,
    // so runIsql does not add it a second time.
    runIsql(path, load);
    return path;
}

} // namespace

QString scriptsDir()
{
    const QString fromEnv = qEnvironmentVariable("ORDALYA_DB_SCRIPTS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(ORDALYA_SOURCE_DIR) + QStringLiteral("/db");
}

void runIsql(const QString &database, const QString &sqlText)
{
    QString text = sqlText;
    // SET BAIL ON makes isql stop at the first failing statement with a non-zero exit, which
    // runTool turns into a fatal error. It is added only when the text does not already begin with
    // it.
    if (!text.startsWith(QLatin1String("SET BAIL ON")))
        text.prepend(QStringLiteral("SET BAIL ON;\n"));
    runTool(isqlProgram(),
            {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
             QStringLiteral("-user"), QString::fromLatin1(User), QStringLiteral("-password"),
             QString::fromLatin1(Password), database},
            text.toUtf8(), QStringLiteral("isql on %1").arg(database));
}

QString createCollections(const QString &dir, bool withDemoData)
{
    return createDatabase(dir, QStringLiteral("coletas.fdb"), QStringLiteral("coletas"), withDemoData);
}

QString createErp(const QString &dir, bool withDemoData)
{
    return createDatabase(dir, QStringLiteral("quorvel.fdb"), QStringLiteral("quorvel"), withDemoData);
}

QString serverConnectionString(const QString &path)
{
    // Only the host comes from the environment, and the path is made absolute. With host localhost
    // and path x/c.fdb, run from /tmp, the result is localhost:/tmp/x/c.fdb.
    const QString host = qEnvironmentVariable("ORDALYA_TEST_SERVER").trimmed();
    if (host.isEmpty())
        return {};
    return host + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
}

bool serverAvailable()
{
    return !qEnvironmentVariable("ORDALYA_TEST_SERVER").trimmed().isEmpty();
}

std::unique_ptr<db::Database> openDatabase(const QString &connectionString)
{
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(connectionString);
    database->open();
    return database;
}

void insertRow(db::Database &database, const QString &table, const QVariantMap &values)
{
    QStringList columns;
    QStringList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        // Column names are also used as parameter names. {A:1, B:2} gives INSERT INTO T (A, B)
        // VALUES (:A, :B), with the same map bound by exec. Both lists follow the map's key order,
        // so they always line up.
        params << QLatin1Char(':') + it.key();
    }
    exec(database,
         QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QLatin1String(", ")),
                                                              params.join(QLatin1String(", "))),
         values);
}

void exec(db::Database &database, const QString &sql, const QVariantMap &params)
{
    db::Query q(&database);
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execSql();
    // commitRetaining makes the change visible to other connections while it keeps the default
    // transaction open for the next call.
    database.defaultTransaction()->commitRetaining();
}

QVariant scalar(db::Database &database, const QString &sql, const QVariantMap &params)
{
    db::Query q(&database);
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QVariant result;
    // When no row comes back, result stays an invalid QVariant.
    if (!q.isEmpty())
        result = q.field(0).value();
    q.close();
    return result;
}

} // namespace testdb
