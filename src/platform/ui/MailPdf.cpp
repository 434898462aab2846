#include "MailPdf.h"

#include "MessageBox.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace ui {

QString sendPdfByEmail(QWidget *parent, const QString &title, const std::function<bool(const QString &path)> &writePdf,
                       const MailHandler &handler)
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
    const QString subject = title.isEmpty() ? name : title;
    const bool started = handler ? handler(path, subject)
                                 : QProcess::startDetached(QStringLiteral("xdg-email"),
                                                           {QStringLiteral("--subject"), subject,
                                                            QStringLiteral("--attach"), path});
    if (!started) {
        MessageBox::error(parent, QStringLiteral("Não foi possível abrir o programa de e-mail.\r"
                                                 "O relatório foi salvo em %1.")
                                      .arg(QDir::toNativeSeparators(path)));
        return QString();
    }
    return path;
}

} // namespace ui
