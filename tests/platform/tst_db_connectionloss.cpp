// A lost connection on the loopback server: the attachment is abandoned after
// the first error, every later statement fails at once with the database's
// own message, and a new attachment works again.

#include "common/TestDb.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <ibase.h>

namespace {
const QString kLost = QStringLiteral("Conexão perdida com a base de teste.");

// Ends every other attachment of the program's user to the database, as a
// server restart or a cut cable would.
void killOtherAttachments(const QString &connection)
{
    auto killer = testdb::openDatabase(connection);
    testdb::exec(*killer, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}
}

class TstDbConnectionLoss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void predicate_data();
    void predicate();
    void abandonedAfterFirstLoss_data();
    void abandonedAfterFirstLoss();

private:
    QTemporaryDir m_dir;
    QString m_conn;
};

void TstDbConnectionLoss::initTestCase()
{
    if (!testdb::serverAvailable())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    const QString path = m_dir.filePath(QStringLiteral("perda.fdb"));
    db::Database::createDatabase(testdb::serverConnectionString(path));
    m_conn = testdb::serverConnectionString(path);
    auto setup = testdb::openDatabase(m_conn);
    testdb::exec(*setup, QStringLiteral("CREATE TABLE T (ID INTEGER, S VARCHAR(500))"));
    setup->defaultTransaction()->commit();
    db::Query fill(setup.get());
    fill.setParamCheck(false); // ":I" is the block's own variable
    fill.setSql(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
                               "INSERT INTO T VALUES (:I, RPAD('', 500, 'x')); I = I + 1; END END"));
    fill.execSql();
    setup->defaultTransaction()->commit();
}

void TstDbConnectionLoss::predicate_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("lost");
    QTest::newRow("attachment ended") << QList<int>{isc_att_shutdown} << QStringLiteral("08003") << true;
    QTest::newRow("write to a dead socket") << QList<int>{isc_net_write_err} << QStringLiteral("08006") << true;
    QTest::newRow("read from a dead socket") << QList<int>{int(isc_network_error), int(isc_net_read_err)} << QString() << true;
    QTest::newRow("database shut down") << QList<int>{isc_shutdown} << QStringLiteral("HY000") << true;
    QTest::newRow("shutdown in progress") << QList<int>{isc_shutinprog} << QString() << true;
    QTest::newRow("lock conflict") << QList<int>{isc_lock_conflict} << QStringLiteral("40001") << false;
    QTest::newRow("unique key") << QList<int>{isc_unique_key_violation} << QStringLiteral("23000") << false;
}

void TstDbConnectionLoss::predicate()
{
    QFETCH(QList<int>, codes);
    QFETCH(QString, state);
    QFETCH(bool, lost);
    QCOMPARE(db::DbError(QStringLiteral("x"), -902, codes, state).isConnectionLost(), lost);
}

void TstDbConnectionLoss::abandonedAfterFirstLoss_data()
{
    // What the program was doing when the attachment ended.
    QTest::addColumn<QString>("moment");
    QTest::newRow("cursor open part-way") << QStringLiteral("cursor");
    QTest::newRow("between statements") << QStringLiteral("idle");
    QTest::newRow("before a write") << QStringLiteral("write");
}

void TstDbConnectionLoss::abandonedAfterFirstLoss()
{
    QFETCH(QString, moment);
    db::Database database;
    database.setDatabaseName(m_conn);
    database.setConnectionLostMessage(kLost);
    database.open();
    QSignalSpy lostSpy(&database, &db::Database::connectionLost);

    db::Query list(&database);
    // rows wide enough that the client cannot have them all before the end
    list.setSql(QStringLiteral("SELECT ID, S FROM T ORDER BY ID"));
    list.open();
    list.fetchMore(10);

    killOtherAttachments(m_conn);

    auto firstAction = [&] {
        if (moment == QLatin1String("cursor"))
            list.fetchMore(1000);
        else if (moment == QLatin1String("idle"))
            testdb::scalar(database, QStringLiteral("SELECT COUNT(*) FROM T"));
        else
            testdb::exec(database, QStringLiteral("UPDATE T SET ID = ID WHERE ID = 1"));
    };
    try {
        firstAction();
        QFAIL("the ended attachment answered");
    } catch (const db::DbError &e) {
        QVERIFY(e.isConnectionLost());
        QCOMPARE(e.message(), kLost); // never the client library's English
    }
    QVERIFY(database.isConnectionLost());
    QCOMPARE(lostSpy.size(), 1);

    // Every later statement fails at once with the same message, the open
    // cursor included, without a word to the dead attachment.
    const QList<std::function<void()>> later{
        [&] { list.open(); },
        [&] { list.fetchMore(10); },
        [&] { testdb::scalar(database, QStringLiteral("SELECT 1 FROM RDB$DATABASE")); },
        [&] { database.defaultTransaction()->commitRetaining(); },
    };
    for (const auto &action : later) {
        QElapsedTimer t;
        t.start();
        bool failed = false;
        try {
            action();
            failed = list.fetchedCount() == 0; // a closed query has nothing left to fetch
        } catch (const db::DbError &e) {
            failed = true;
            QVERIFY(e.isConnectionLost());
            QCOMPARE(e.message(), kLost);
        }
        QVERIFY(failed);
        QVERIFY2(t.elapsed() < 2000, "a statement waited for the dead attachment");
    }
    QCOMPARE(lostSpy.size(), 1);

    // A new attachment: the same query works again.
    database.close();
    QVERIFY(!database.isOpen());
    database.open();
    QVERIFY(!database.isConnectionLost());
    list.open();
    list.fetchAll();
    QCOMPARE(list.fetchedCount(), 2000);
}

QTEST_MAIN(TstDbConnectionLoss)
#include "tst_db_connectionloss.moc"
