// A workstation in a process of its own, for the tests that need one to die
// or pause in the middle of a confirmation: it presses "Confirmar Carga" on a
// load, types the dialog's entries and presses "Gravar Carga", as the program
// does, with the program's own handling of SIGTERM, SIGHUP and SIGINT.
//
// ajudante_confirmacao <coletas> <erp> <carga> <etapa> <acao>
//   etapa: antes | erp-preparado | ambos-preparados | erp-confirmado | confirmado
//   acao:  morrer   _exit at that step (no cleanup, as a power cut)
//          pausar   print "PAUSA <etapa>", wait for a line on stdin, go on
//          aberto   leave the dialog open without writing (etapa unused)
// Prints "ABERTO" when the dialog is open, "MSG <text>" for each message the
// operator would have read ("\r" as " | "), "ENCERRADO" when a signal ended
// it in order, and "FIM" last.

#include "ConfFixture.h"
#include "app/Encerramento.h"

#include <QApplication>
#include <QEventLoop>
#include <QMap>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace confirmacao;

namespace {
void dizer(const QString &linha)
{
    std::printf("%s\n", linha.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SinaisDeEncerramento sinais; // before any database call, as the program does
    if (argc < 6) {
        std::fprintf(stderr, "uso: ajudante_confirmacao coletas erp carga etapa acao\n");
        return 2;
    }
    const QString coletas = QString::fromLocal8Bit(argv[1]);
    const QString erp = QString::fromLocal8Bit(argv[2]);
    const int carga = QString::fromLocal8Bit(argv[3]).toInt();
    const QString etapa = QString::fromLocal8Bit(argv[4]);
    const QString acao = QString::fromLocal8Bit(argv[5]);
    const QMap<QString, Etapa> etapas{{"antes", Etapa::AntesDoCommit},
                                      {"erp-preparado", Etapa::ErpPreparado},
                                      {"ambos-preparados", Etapa::AmbosPreparados},
                                      {"erp-confirmado", Etapa::ErpConfirmado},
                                      {"confirmado", Etapa::Confirmado}};

    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    Estacao e(coletas, erp, QStringLiteral("AJUDANTE"), QStringLiteral("PC-AJUDANTE"));
    e.posicionar(carga);

    bool encerrado = false;
    QObject::connect(&sinais, &SinaisDeEncerramento::encerramentoPedido, &app, [&] {
        e.dialogo->encerrar([&] {
            encerrado = true;
            QCoreApplication::exit(0);
        });
    });
    e.dialogo->setEtapaGravacao([&](Etapa passo) {
        if (acao == QLatin1String("aberto") || etapas.value(etapa, Etapa(-1)) != passo)
            return;
        if (acao == QLatin1String("morrer"))
            _exit(9);
        dizer(QStringLiteral("PAUSA ") + etapa);
        std::string linha;
        std::getline(std::cin, linha);
        dizer(QStringLiteral("SEGUE"));
    });
    ui::Modal::setHandler([&](QDialog *dlg) {
        if (acao == QLatin1String("aberto")) {
            dizer(QStringLiteral("ABERTO"));
            QEventLoop espera;
            QObject::connect(dlg, &QDialog::finished, &espera, &QEventLoop::quit);
            espera.exec();
            return dlg->result();
        }
        fx::digitar(dlg);
        fx::clicar(dlg, "sBitBtn1");
        return dlg->result();
    });
    e.confirmar();
    // A signal that came during the write is handled now that it is over.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (const QString &t : ui::MessageBox::shownTexts())
        dizer(QStringLiteral("MSG ") + QString(t).replace(QLatin1Char('\r'), QStringLiteral(" | ")));
    if (encerrado)
        dizer(QStringLiteral("ENCERRADO"));
    dizer(QStringLiteral("FIM"));
    return 0;
}
