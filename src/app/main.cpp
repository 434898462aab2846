#include "ULogin.h"
#include "UPesquisa.h"
#include "UPrincipal.h"
#include "admin/ULiberaDispositivo.h"
#include "admin/UUsuarios.h"
#include "confirmation/UConfirmaCarga.h"
#include "platform/ui/SingleInstance.h"

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // A second start hands the focus to the running copy and ends at once.
    ui::SingleInstance instance(QStringLiteral("Ordalya"));
    if (instance.otherInstanceRaised())
        return 0;
    instance.listen();

    QApplication::setApplicationName(QStringLiteral("Ordalya"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ordalya"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    TFrmPrincipal principal;
    AppContext &ctx = principal.context();
    TFrmPesquisa pesquisa(ctx, &principal);
    TFrmLibera libera(ctx, &principal);
    TFrmConfirmaCarga confirma(ctx, &principal);
    TFrmLogin login(ctx, &principal);
    TFrmUsuarios usuarios(ctx, &principal);
    principal.attachDialogs(&pesquisa, &libera, &confirma, &login, &usuarios);

    QObject::connect(&instance, &ui::SingleInstance::raiseRequested, &principal, [&principal] {
        principal.showMaximized();
        principal.raise();
        principal.activateWindow();
    });

    principal.showMaximized();
    return app.exec();
}
