// Fetch cost of the data-access layer: time to the first screen of rows and
// time to read every row, against a plain loop over the client library.
// Usage: bench_db_fetch [rows]   (default 100000; embedded database in a temp folder)

#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include <firebird/Interface.h>

using namespace Firebird;

// One query text is shared by the Query rounds, the warm-up and the raw loop, so all three read
// the same rows in key order.
static const char *kSelect =
    "SELECT CAR_CODIGO, CAR_ROTA, CAR_MOTORISTA, CAR_DATA, CAR_DATAHORA, CAR_QTD, CAR_STATUS FROM CARGAS ORDER BY CAR_CODIGO";

// v is taken by value so sorting leaves the caller's list intact. Index size / 2 picks the third
// of five rounds.
static double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The timer covers prepare, cursor open, every fetch and cleanup, so it measures the same work as
// Query open plus fetchAll. It runs on the database's own attachment and default transaction.
static double rawFetchAll(db::Database &database)
{
    QElapsedTimer t;
    t.start();
    // ThrowStatusWrapper turns any client-library error into an exception, so nothing here checks
    // return codes.
    ThrowStatusWrapper st(db::master()->getStatus());
    ITransaction *tra = database.defaultTransaction()->handle();
    IStatement *stmt = database.attachment()->prepare(&st, tra, 0, kSelect, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *out = stmt->getOutputMetadata(&st);
    // One buffer sized to the output message is reused for every row. Rows are fetched and
    // counted, never decoded.
    std::vector<unsigned char> buf(out->getMessageLength(&st));
    IResultSet *rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
    long n = 0;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK)
        ++n;
    rs->close(&st);
    out->release();
    stmt->free(&st);
    st.dispose();
    return t.nsecsElapsed() / 1e6;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi yields 0 for a non-numeric argument.
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    db::Database::createDatabase(path);
    {
        db::Database database;
        database.setDatabaseName(path);
        database.open();
        db::Query q(&database);
        q.setSql("CREATE TABLE CARGAS (CAR_CODIGO INTEGER NOT NULL PRIMARY KEY, CAR_ROTA INTEGER, CAR_MOTORISTA VARCHAR(40),"
                 " CAR_DATA DATE, CAR_DATAHORA TIMESTAMP, CAR_QTD DOUBLE PRECISION, CAR_STATUS CHAR(1))");
        q.execSql();
        // The CREATE TABLE is committed before the EXECUTE BLOCK inserts into the new table.
        database.defaultTransaction()->commit();
        q.setSql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + QString::number(rows)
                 + ") DO BEGIN INSERT INTO CARGAS VALUES (:I, MOD(:I, 50), 'Motorista ' || :I, DATE '2024-01-01' + MOD(:I, 365),"
                   " TIMESTAMP '2024-01-01 06:00:00' + :I / 100.0, :I * 1.25, 'S'); I = I + 1; END END");
        q.setParamCheck(false); // the block's ":I" is its own variable
        q.execSql();
        database.defaultTransaction()->commit();
    }

    db::Database database;
    database.setDatabaseName(path);
    database.open();
    // One full read before timing loads the pages into cache, so the first round is not the only
    // cold one.
    db::Query warm(&database);
    warm.setSql(kSelect);
    warm.open();
    warm.fetchAll();
    warm.close();

    constexpr int Rounds = 5;
    QList<double> screens, alls, raws;
    for (int round = 0; round < Rounds; ++round) {
        db::Query q(&database);
        // The model is attached to q before open, so fetchMore reads the first batch the grid
        // would show. The printed label counts it as 65 rows.
        db::DataSetModel model(&q);
        q.setSql(kSelect);
        QElapsedTimer t;
        t.start();
        q.open();
        model.fetchMore();
        const double firstScreen = t.nsecsElapsed() / 1e6;
        t.restart();
        q.fetchAll();
        const double rest = t.nsecsElapsed() / 1e6;
        // Fails the run if the Query read a different number of rows than were inserted, so no
        // round is timed on a partial read.
        if (q.fetchedCount() != rows)
            qFatal("read %d rows of %d", q.fetchedCount(), rows);
        q.close();
        // The raw loop runs after q is closed and before the next round, on the same attachment.
        const double raw = rawFetchAll(database);
        screens << firstScreen;
        alls << firstScreen + rest;
        raws << raw;
        std::printf("rows %d: first screen (open + 65 rows) %.2f ms; all rows through Query %.1f ms; raw client loop %.1f ms\n",
                    rows, firstScreen, firstScreen + rest, raw);
    }
    // The ratio divides the median of Query's full read by the median of the raw loop.
    std::printf("medians of %d: first screen %.2f ms; all rows %.1f ms; raw %.1f ms; ratio %.2fx\n", Rounds,
                median(screens), median(alls), median(raws), median(alls) / median(raws));
    return 0;
}
