/*
 * Writes a PDF through the caller's callback into the "Ordalya" folder under the temp folder, then
 * hands it to a mail program. That program is a handler set by setMailHandler or, when none is
 * set, xdg-email. setMailProgramWait sets how long to wait for xdg-email. Success returns the
 * PDF's path; a failure shows a message naming where the file was saved.
 */
#include "MailPdf.h"

#include "MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace ui {

namespace {

// The wait for xdg-email, in milliseconds; a negative value waits with no limit.
int g_waitMs = 8000;
MailHandler g_mailHandler;

// xdg-email's documented exit codes.
QString motivoXdgEmail(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("erro nos argumentos");
    case 2:
        return QStringLiteral("o arquivo anexo não foi encontrado");
    case 3:
        return QStringLiteral("nenhum programa de e-mail foi encontrado");
    case 4:
        return QStringLiteral("o programa de e-mail falhou");
    case 5:
        return QStringLiteral("sem permissão para ler o arquivo anexo");
    default:
        return QStringLiteral("erro desconhecido");
    }
}

// Runs xdg-email and waits for its answer while the window keeps painting
// (the operator's input held off). Empty when the mail program took the
// file, else why not. xdg-email may stay as long as the mail program it
// started (Thunderbird's first start): still running after the wait counts
// as opened, and it is left to run.
QString abreXdgEmail(const QString &path, const QString &subject)
{
    // The process has no parent and lives on the heap, so it can outlive this function when it is
    // still running after the wait.
    auto *p = new QProcess;
    p->setProgram(QStringLiteral("xdg-email"));
    p->setArguments({QStringLiteral("--subject"), subject, QStringLiteral("--attach"), path});
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    bool acabou = false, naoIniciou = false;
    // The connections use the local loop as context, so they go away when the function returns,
    // and a later finish then only reaches deleteLater.
    QObject::connect(p, &QProcess::finished, &loop, [&] {
        acabou = true;
        loop.quit();
    });
    QObject::connect(p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // Only FailedToStart ends the wait early; a process that crashes also sends finished.
        if (e == QProcess::FailedToStart) {
            naoIniciou = true;
            loop.quit();
        }
    });
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    p->start();
    // A start that fails at once leaves the state NotRunning or sets naoIniciou, and either case
    // counts as not started.
    if (p->state() != QProcess::NotRunning && !naoIniciou) {
        if (g_waitMs >= 0)
            limite.start(g_waitMs);
        // Paint events still run, but clicks and keys are held back until the loop quits.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        naoIniciou = true;
    }
    QApplication::restoreOverrideCursor();

    // Still running when the time is up counts as opened. The process is left to finish and
    // deletes itself then.
    if (!acabou && !naoIniciou) {
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        return QString();
    }
    // The checks run in order: not started, abnormal exit, nonzero code, otherwise empty meaning
    // success. Exit code 3 gives "...código 3: nenhum programa de e-mail foi encontrado."
    const QString motivo = naoIniciou
        ? QStringLiteral("O programa xdg-email não foi encontrado (pacote xdg-utils).")
        : p->exitStatus() != QProcess::NormalExit
            ? QStringLiteral("O xdg-email terminou de forma anormal.")
            : p->exitCode() != 0
                ? QStringLiteral("O xdg-email terminou com o código %1: %2.").arg(p->exitCode()).arg(motivoXdgEmail(p->exitCode()))
                : QString();
    p->deleteLater();
    return motivo;
}

} // namespace

// The title "Vendas 01/02" gives "Vendas 01_02.pdf", and a later report with the same title
// overwrites it. *savedPath is set once the PDF is written, even if no mail program opens. A
// writePdf that fails returns empty with no message from here.
QString sendPdfByEmail(QWidget *parent, const QString &title, const std::function<bool(const QString &path)> &writePdf,
                       QString *savedPath)
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Ordalya"));
    QString name = title.isEmpty() ? QStringLiteral("Relatorio") : title;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    if (!QDir().mkpath(folder)) {
        MessageBox::error(parent, QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(folder)));
        return QString();
    }
    if (!writePdf(path))
        return QString();
    if (savedPath)
        *savedPath = path;
    const QString subject = title.isEmpty() ? name : title;
    QString motivo;
    // With a handler set, xdg-email is not run and motivo stays empty, so the error carries no
    // reason line.
    const bool opened = g_mailHandler ? g_mailHandler(path, subject) : (motivo = abreXdgEmail(path, subject)).isEmpty();
    if (!opened) {
        // The reason and its line break appear only when there is a reason.
        MessageBox::error(parent, QStringLiteral("Não foi possível abrir o programa de e-mail.\r%1O relatório foi salvo em %2.")
                                      .arg(motivo.isEmpty() ? QString() : motivo + QLatin1Char('\r'), QDir::toNativeSeparators(path)));
        return QString();
    }
    return path;
}

void setMailProgramWait(int ms) { g_waitMs = ms; }
void setMailHandler(MailHandler handler) { g_mailHandler = std::move(handler); }

} // namespace ui
