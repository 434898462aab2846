// The start-up against a server that does not answer: the window keeps
// painting, "Conectando…" names the server, and "Cancelar" ends the wait at
// once with the working controls blocked and the way back offered.

#include "app/UPrincipal.h"
#include "app/Windows.h"
#include "common/WaitDialog.h"
#include "platform/db/Job.h"
#include "platform/ini/IniFile.h"
#include "platform/map/MapView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QLabel>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

class TstStartupEspera : public QObject {
    Q_OBJECT
private slots:
    void silentServerCanBeCancelled();
};

void TstStartupEspera::silentServerCanBeCancelled()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    maps::MapView::setHeadless(true);
    MessageBox::setTestMode(true);
    QTemporaryDir dir;

    // Takes connections and never says a word: the client waits for the
    // server's answer to its first packet.
    auto silent = std::make_unique<QTcpServer>();
    QVERIFY(silent->listen(QHostAddress::LocalHost));
    silent->pauseAccepting();
    const QString coletas = QStringLiteral("127.0.0.1/%1:/dados/coletas.fdb").arg(silent->serverPort());

    const QString config = dir.filePath(QStringLiteral("Config_Ordalya.ini"));
    ini::IniFile(config).writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), coletas);
    Windows windows;
    TFrmPrincipal *main = windows.FrmPrincipal.get();
    main->setAutoStart(false);
    main->context().setConfigPath(config);
    main->show();

    QString shown;
    testui::whenWaitDialogShows([&](QDialog *d) {
        shown = d->findChild<QLabel *>(QStringLiteral("LblAguarde"))->text();
        d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click();
    });
    main->FormShow();

    QCOMPARE(shown, QStringLiteral("Conectando à base de dados das Coletas em 127.0.0.1…"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText())); // the operator's own choice
    QVERIFY(!main->context().DBColetas()->isOpen());
    for (const QString &name : main->workingControlNames())
        QVERIFY2(!main->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    QCOMPARE(main->findChild<QTabWidget *>(QStringLiteral("sPageControl2"))->currentIndex(), 1);
    QVERIFY(main->findChild<QPushButton *>(QStringLiteral("BtnReconectar"))->isVisible());

    // The abandoned attach ends once the connection goes away.
    silent.reset();
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 30000);
    MessageBox::setTestMode(false);
}

QTEST_MAIN(TstStartupEspera)
#include "tst_startup_espera.moc"
