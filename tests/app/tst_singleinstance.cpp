#include "platform/ui/SingleInstance.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartRaisesTheFirstAndExits();
    void twoStartsAtOnceLeaveOneRunning();
};

void TstSingleInstance::secondStartRaisesTheFirstAndExits()
{
    // This process stands for the running copy.
    ui::SingleInstance running(QStringLiteral("Ordalya"));
    QVERIFY(running.listen());
    QSignalSpy raised(&running, &ui::SingleInstance::raiseRequested);

    const QString config = QFileInfo(QStringLiteral(ORDALYA_BIN)).dir().filePath(QStringLiteral("Config_Ordalya.ini"));
    const bool configExisted = QFileInfo::exists(config);
    const QDateTime configTime = QFileInfo(config).lastModified();

    QProcess second;
    second.start(QStringLiteral(ORDALYA_BIN), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(raised.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second start read and wrote no configuration.
    QCOMPARE(QFileInfo::exists(config), configExisted);
    if (configExisted)
        QCOMPARE(QFileInfo(config).lastModified(), configTime);
}

void TstSingleInstance::twoStartsAtOnceLeaveOneRunning()
{
    const QString key = QStringLiteral("OrdalyaCorrida%1").arg(QCoreApplication::applicationPid());
    ui::SingleInstance first(key);
    ui::SingleInstance second(key);
    // Both look before either listens.
    QVERIFY(!first.otherInstanceRaised());
    QVERIFY(second.otherInstanceRaised()); // a live copy holds the lock
    QVERIFY(first.listen());
    QVERIFY(!second.listen());             // the running copy's socket is never taken

    // A later start reaches the running copy.
    QSignalSpy raised(&first, &ui::SingleInstance::raiseRequested);
    ui::SingleInstance third(key);
    QVERIFY(third.otherInstanceRaised());
    QTRY_COMPARE(raised.size(), 1);
}

QTEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
