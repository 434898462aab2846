#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace textprint {

class TextDocument;

// The Epson (ESC/P) text driver of the custom model: 66-line pages at 6 lines
// per inch, 20 characters per inch, accented letters sent as plain letters.
namespace epson {

// Control sequences of the model, as bytes.
QByteArray initialise();      // 27 64
QByteArray lineSpacing8();    // 27 48   (1/8 inch)
QByteArray lineSpacing6();    // 27 50   (1/6 inch)
QByteArray formFeed();        // 12
QByteArray pageLength66();    // 27 67 66
QByteArray bold();            // 27 69
QByteArray italic();          // 27 52
QByteArray underline();       // 27 45 49
QByteArray expanded();        // 27 14
QByteArray pitch10();         // 18 27 80
QByteArray pitch12();         // 18 27 77
QByteArray pitch17();         // 27 80 27 15
QByteArray pitch20();         // 27 77 27 15
QByteArray reset();           // 27 80 18 20 27 53 27 70 27 45 48

// A text as printable ASCII: accented letters to their plain letters
// ("Ã" -> "A", "ç" -> "c", "º" -> "o"), other characters outside ASCII as "?".
QByteArray transliterate(const QString &text);

// The whole job: initialise, 1/6-inch spacing, page length 66, 20 cpi; then
// for each page of `order` (0-based indices, copies included) its lines up to
// the last used one, each ended by CR LF, and a form feed after the page (so
// the next job starts at the top of a form); at the end the reset sequence.
QByteArray render(const TextDocument &document, const QList<int> &order);

// Sends bytes unchanged to a system queue (CUPS, raw format).
bool sendRaw(const QString &printerName, const QString &title, const QByteArray &data, QString *error);

// Writes bytes to a file.
bool writeFile(const QString &path, const QByteArray &data, QString *error);

} // namespace epson
} // namespace textprint
