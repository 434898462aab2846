#include "CommandLine.h"
#include "Encerramento.h"
#include "UPrincipal.h"
#include "Windows.h"
#include "confirmation/UConfirmaCarga.h"
#include "platform/db/Job.h"
#include "platform/ui/SingleInstance.h"

#include <QApplication>
#include <QSessionManager>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = answerInfoOption(argc, argv, ORDALYA_VERSION))
        return *exitCode;

    QApplication app(argc, argv);
    // Before any database call: the Firebird client then passes these
    // signals on to ours instead of taking them alone.
    SinaisDeEncerramento sinais;

    // A second start hands the focus to the running copy and ends at once,
    // before any configuration is read.
    ui::SingleInstance instance(QStringLiteral("Ordalya"));
    if (instance.otherInstanceRaised())
        return 0;
    instance.listen();

    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Ordalya"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's own dialogs (print, file, colour) in Portuguese, when the
    // translations are installed; English otherwise.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    Windows windows;
    TFrmPrincipal *principal = windows.FrmPrincipal.get();
    QObject::connect(&instance, &ui::SingleInstance::raiseRequested, principal, [principal] {
        if (principal->isMinimized())
            principal->showMaximized();
        principal->raise();
        principal->activateWindow();
    });

    // SIGTERM, SIGHUP or the end of the session: a confirmation being written
    // finishes first, the open one closes (releasing its edit lock), and the
    // program ends.
    TFrmConfirmaCarga *confirma = windows.FrmConfirmaCarga;
    // exit(), not quit(): every event loop ends, modal ones included, without
    // asking the windows (the login dialog would refuse to close).
    auto encerrar = [confirma] { confirma->encerrar([] { QCoreApplication::exit(0); }); };
    QObject::connect(&sinais, &SinaisDeEncerramento::encerramentoPedido, principal, encerrar);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, principal, [encerrar](QSessionManager &) { encerrar(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, principal, [confirma] { confirma->liberarSePendente(); });

    principal->showMaximized();
    const int code = app.exec();
    // Background work the operator left (cancelled reads) gets a moment to
    // let its attachments go before the process ends.
    db::Job::waitForAll(2000);
    return code;
}
