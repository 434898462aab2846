#include "platform/ui/SingleInstance.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartRaisesTheFirstAndExits();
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

QTEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
