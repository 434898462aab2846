#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// Hands a PDF to the e-mail program; tests put a handler in its place.
using MailHandler = std::function<bool(const QString &pdfPath, const QString &subject)>;

// Sends a document by e-mail as a PDF: written by writePdf (which reports its
// own failure) into Ordalya's temporary folder under the title's name, since
// the e-mail program reads the attachment after the window is gone; then
// handed to the handler, or to xdg-email when there is none. Failures are
// shown in a message box. Returns the attachment's path, or empty.
QString sendPdfByEmail(QWidget *parent, const QString &title, const std::function<bool(const QString &path)> &writePdf,
                       const MailHandler &handler);

} // namespace ui
