// Background work: results and errors come back to the window's thread, the
// wait dialog's "Cancelar" gives control back while the server is still busy
// and leaves nothing of ours running there, a lost connection in a job marks
// the window's database lost, and a job past its point of no return cannot
// be cancelled.

#include "common/TestDb.h"
#include "common/WaitDialog.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/ui/BackgroundTask.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <firebird/Interface.h>
#include <ibase.h>

class TstBackground : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resultAndErrorsComeBack();
    void dialogShowsTheJobsTextAndProgress();
    void cancelGivesControlBackAndEndsTheServersWork_data();
    void cancelGivesControlBackAndEndsTheServersWork();
    void lostConnectionMarksTheWindowsDatabase();
    void noCancelPastThePointOfNoReturn();

private:
    QTemporaryDir m_dir;
    QString m_local;
    // m_server stays empty when no server is available, and the server tests skip on that.
    QString m_server;
};

void TstBackground::initTestCase()
{
    m_local = m_dir.filePath(QStringLiteral("local.fdb"));
    db::Database::createDatabase(m_local);
    // The server database is created only when a server answers. The local file is always created.
    if (testdb::serverAvailable()) {
        const QString path = m_dir.filePath(QStringLiteral("servidor.fdb"));
        m_server = testdb::serverConnectionString(path);
        db::Database::createDatabase(m_server);
    }
}

void TstBackground::resultAndErrorsComeBack()
{
    db::Database origin;
    origin.setDatabaseName(m_local);
    // origin is never opened here. Each job makes its own attachment from c through job.attach.
    const db::Connection c = db::connectionOf(origin);

    // The lambda runs in a job, and its return value comes back as runInBackground's result. The
    // test expects a fresh database to list more than ten relations.
    const int n = ui::runInBackground(nullptr, QStringLiteral("Lendo…"), [c](db::JobControl &job) {
        db::Database &base = job.attach(c);
        db::Query q(&base);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
        q.open();
        return q.field(0).asInteger();
    });
    QVERIFY(n > 10);

    try {
        ui::runInBackground(nullptr, QStringLiteral("Lendo…"), [c](db::JobControl &job) {
            db::Database &base = job.attach(c);
            db::Query q(&base);
            q.setSql(QStringLiteral("SELECT NADA FROM TABELA_QUE_NAO_EXISTE"));
            q.open();
            return 0;
        });
        QFAIL("the statement's error did not come back");
    } catch (const db::DbError &e) {
        QVERIFY(e.message().contains(QLatin1String("TABELA_QUE_NAO_EXISTE")));
        QVERIFY(!e.isConnectionLost());
    }
    QVERIFY(!origin.isConnectionLost());
    // Waits until no job is counted as running, since the job's thread may end after its result
    // has come back.
    QTRY_COMPARE(db::Job::running(), 0);
}

void TstBackground::dialogShowsTheJobsTextAndProgress()
{
    QString shownText;
    bool cancelVisible = false;
    std::atomic<bool> seen{false};
    testui::whenWaitDialogShows([&](QDialog *d) {
        shownText = d->findChild<QLabel *>(QStringLiteral("LblAguarde"))->text();
        cancelVisible = d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->isVisible();
        seen = true;
    });
    ui::runInBackground(nullptr, QStringLiteral("Lendo as cargas…"), [&](db::JobControl &job) {
        job.setProgress(3, 10);
        job.setText(QStringLiteral("Lendo as cargas… 3 de 10"));
        // The job keeps running until the dialog hook has read the dialog, so the label already
        // holds the job's text. seen is atomic because the hook writes it on another thread.
        while (!seen && !job.isCancelled())
            QThread::msleep(5);
        return 0;
    });
    // The label shows the job's setText text, not the text first passed to runInBackground.
    QCOMPARE(shownText, QStringLiteral("Lendo as cargas… 3 de 10"));
    QVERIFY(cancelVisible);
}

void TstBackground::cancelGivesControlBackAndEndsTheServersWork_data()
{
    QTest::addColumn<bool>("serverObeys");
    QTest::newRow("the server stops the statement") << true;
    // As with a grouping over the remote protocol: the job's attachment
    // refuses cancels, so the job is abandoned and the server ends it.
    QTest::newRow("the server ignores the cancel") << false;
}

void TstBackground::cancelGivesControlBackAndEndsTheServersWork()
{
    QFETCH(bool, serverObeys);
    if (m_server.isEmpty())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    db::Database origin;
    origin.setDatabaseName(m_server);
    const db::Connection c = db::connectionOf(origin);
    // A separate attachment, used afterwards to count the statements still running on the other
    // attachments.
    auto observer = testdb::openDatabase(m_server);
    if (!serverObeys)
        db::JobControl::setAttachHook([](db::Database &base) {
            Firebird::ThrowStatusWrapper st(db::master()->getStatus());
            base.attachment()->cancelOperation(&st, fb_cancel_disable);
            st.dispose();
        });

    // The job is still inside the server's statement when control comes
    // back: what the operator waits for is the click, not the server.
    auto inStatement = std::make_shared<std::atomic<bool>>(false);
    // The flags are shared pointers captured by value because the job can still be running after
    // runInBackground has thrown Cancelled, as the wait on returned shows.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    testui::cancelWhenWaitDialogShows();
    try {
        ui::runInBackground(nullptr, QStringLiteral("Calculando…"), [c, inStatement, returned](db::JobControl &job) {
            db::Database &base = job.attach(c);
            db::Query q(&base);
            q.setSql(testui::LongStatement);
            inStatement->store(true);
            // The guard sets returned when the job leaves q.open, whether it returns normally or
            // by exception.
            auto back = qScopeGuard([&] { returned->store(true); });
            q.open();
            return q.field(0).asInt64();
        });
        QFAIL("the cancelled work returned a result");
    } catch (const db::Cancelled &) {
    }
    // Cleared so that later attachments accept cancels again.
    db::JobControl::setAttachHook({});
    QVERIFY(inStatement->load());
    QVERIFY(!origin.isConnectionLost());

    // Nothing of ours keeps the server busy afterwards, and the job's thread ends.
    QTRY_COMPARE_WITH_TIMEOUT(testui::runningStatementsOfOthers(*observer), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(returned->load(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 20000);

    // The next action works at once.
    const int n = ui::runInBackground(nullptr, QStringLiteral("Lendo…"), [c](db::JobControl &job) {
        db::Database &base = job.attach(c);
        db::Query q(&base);
        q.setSql(QStringLiteral("SELECT 7 FROM RDB$DATABASE"));
        q.open();
        return q.field(0).asInteger();
    });
    QCOMPARE(n, 7);
}

void TstBackground::lostConnectionMarksTheWindowsDatabase()
{
    if (m_server.isEmpty())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    db::Database origin;
    origin.setDatabaseName(m_server);
    origin.setConnectionLostMessage(QStringLiteral("Conexão perdida com a base de teste."));
    origin.open();
    const db::Connection c = db::connectionOf(origin);
    try {
        ui::runInBackground(nullptr, QStringLiteral("Lendo…"), [c](db::JobControl &job) {
            db::Database &base = job.attach(c);
            // A second attachment from the same connection ends the first one by deleting its row
            // in MON$ATTACHMENTS.
            db::Database &killer = job.attach(c);
            db::Query kill(&killer);
            kill.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
            kill.setParam(QStringLiteral("ID"), base.attachmentId());
            kill.execSql();
            // The deletion takes effect only once this transaction commits, so the next statement
            // on base then fails.
            killer.defaultTransaction()->commit();
            db::Query q(&base);
            q.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            q.open();
            return 0;
        });
        QFAIL("a statement on an ended attachment succeeded");
    } catch (const db::DbError &e) {
        // The error is flagged as a lost connection and carries the message set on origin instead
        // of the server's own text.
        QVERIFY(e.isConnectionLost());
        QCOMPARE(e.message(), QStringLiteral("Conexão perdida com a base de teste."));
    }
    // The job's lost connection also marks the window's database, origin, as lost.
    QVERIFY(origin.isConnectionLost());
}

void TstBackground::noCancelPastThePointOfNoReturn()
{
    db::JobControl before;
    QVERIFY(before.cancel());
    // Before the point of no return, cancel succeeds, and reaching that point afterwards throws
    // Cancelled.
    QVERIFY_THROWS_EXCEPTION(db::Cancelled, before.pointOfNoReturn());

    db::JobControl after;
    after.pointOfNoReturn();
    QVERIFY(!after.cancel());
    // Once the point is passed, cancel returns false and the job is not marked cancelled.
    QVERIFY(!after.isCancelled());
}

QTEST_MAIN(TstBackground)
#include "tst_background.moc"
