#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// Sends a document by e-mail as a PDF: written by writePdf (which reports its
// own failure) into Ordalya's temporary folder under the title's name, since
// the e-mail program reads the attachment after the window is gone; then
// handed to xdg-email, or to the handler a test set. xdg-email counts
// as done when it ends with exit code 0, or is still running after a few
// seconds (a mail program that stays in front of it); any other exit code is
// a failure. Failures are shown in a message box that says where the PDF was
// saved. Returns the attachment's path, or empty; savedPath gets the PDF's
// path whenever it was written, also when no mail program took it.
QString sendPdfByEmail(QWidget *parent, const QString &title, const std::function<bool(const QString &path)> &writePdf,
                       QString *savedPath = nullptr);

// How long xdg-email may run before it counts as having opened the mail
// program, in milliseconds; -1 waits for its end (tests, which must not
// depend on the machine's speed).
void setMailProgramWait(int ms);

// Hands a PDF to the e-mail program in place of xdg-email (tests; empty =
// xdg-email). False when no mail program took it.
using MailHandler = std::function<bool(const QString &pdfPath, const QString &subject)>;
void setMailHandler(MailHandler handler);

} // namespace ui
