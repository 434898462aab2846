/*
 * Turns a paginated text document into the byte stream of a text-mode printer and delivers it.
 * Small functions build each control sequence from integer byte values, and transliterate maps
 * every character to exactly one printable byte. render strings the setup sequences, page lines
 * and form feeds together into one job. sendRaw hands the finished bytes unchanged to a CUPS
 * queue, and writeFile stores them in a file instead.
 */
#include "EpsonDriver.h"

#include "TextDocument.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <cups/cups.h>

namespace textprint::epson {

namespace {
// Each value becomes one byte of the result, in the order given, so each sequence below reads as
// its list of codes.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
} // namespace

QByteArray initialise() { return bytes({27, 64}); }
QByteArray lineSpacing8() { return bytes({27, 48}); }
QByteArray lineSpacing6() { return bytes({27, 50}); }
QByteArray formFeed() { return bytes({12}); }
QByteArray pageLength66() { return bytes({27, 67, 66}); }
QByteArray bold() { return bytes({27, 69}); }
QByteArray italic() { return bytes({27, 52}); }
QByteArray underline() { return bytes({27, 45, 49}); }
QByteArray expanded() { return bytes({27, 14}); }
QByteArray pitch10() { return bytes({18, 27, 80}); }
QByteArray pitch12() { return bytes({18, 27, 77}); }
QByteArray pitch17() { return bytes({27, 80, 27, 15}); }
QByteArray pitch20() { return bytes({27, 77, 27, 15}); }
QByteArray reset() { return bytes({27, 80, 18, 20, 27, 53, 27, 70, 27, 45, 48}); }

QByteArray transliterate(const QString &text)
{
    // One byte per character, so columns stay where the page put them.
    // Letters and signs that do not decompose into a plain letter + accent:
    static const QHash<char16_t, char> special = {
        {u'º', 'o'}, {u'ª', 'a'}, {u'°', 'o'}, {u'ß', 's'}, {u'æ', 'a'}, {u'Æ', 'A'},
        {u'ø', 'o'}, {u'Ø', 'O'}, {u'œ', 'o'}, {u'Œ', 'O'}, {u'ð', 'd'}, {u'Ð', 'D'},
        {u'þ', 't'}, {u'Þ', 'T'}, {u'ł', 'l'}, {u'Ł', 'L'}, {u'đ', 'd'}, {u'Đ', 'D'},
        {u'«', '"'}, {u'»', '"'}, {u'“', '"'}, {u'”', '"'}, {u'„', '"'},
        {u'‘', '\''}, {u'’', '\''}, {u'´', '\''}, {u'–', '-'}, {u'—', '-'},
        {u'…', '.'}, {u'\u00a0', ' '}, {u'×', 'x'}, {u'§', 'S'}, {u'€', 'E'},
        {u'£', 'L'}, {u'¢', 'c'}, {u'µ', 'u'}, {u'·', '.'}, {u'¨', '"'}, {u'¸', ','},
    };
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c < 0x7f) {
            out.append(char(c));
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            out.append(' '); // never let a control byte reach the printer as a command
        } else if (const auto it = special.constFind(c); it != special.constEnd()) {
            out.append(it.value());
        } else {
            // Decompose ("ã" -> "a" + combining tilde) and keep the plain letter.
            const QString d = QString(ch).normalized(QString::NormalizationForm_KD);
            // If the first decomposed unit is not printable ASCII (for example a CJK ideograph,
            // which decomposes to itself), the character becomes "?"; combining marks after it are
            // dropped because only at(0) is read.
            char plain = '?';
            if (!d.isEmpty() && d.at(0).unicode() >= 0x20 && d.at(0).unicode() < 0x7f)
                plain = char(d.at(0).unicode());
            out.append(plain);
        }
    }
    return out;
}

QByteArray render(const TextDocument &document, const QList<int> &order)
{
    QByteArray out;
    out += initialise();
    out += lineSpacing6();
    out += pageLength66();
    out += pitch20();
    // Pages are emitted exactly in the order given, so an index that appears twice prints twice;
    // this is how copies and reverse order reach the printer.
    for (int page : order) {
        // Lines after the last used one are not sent; the form feed moves the paper past them. If
        // lastUsedLine returns 0, the page contributes only its form feed.
        const int last = document.lastUsedLine(page);
        for (int l = 1; l <= last; ++l) {
            QString line = document.line(page, l);
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += transliterate(line);
            out += "\r\n";
        }
        out += formFeed();
    }
    out += reset();
    return out;
}

bool sendRaw(const QString &printerName, const QString &title, const QByteArray &data, QString *error)
{
    auto fail = [&](const QString &what) {
        if (error)
            *error = what;
        return false;
    };
    if (printerName.isEmpty())
        return fail(QStringLiteral("Nenhuma impressora selecionada."));
    const QByteArray name = printerName.toUtf8();
    const QByteArray jobTitle = (title.isEmpty() ? QStringLiteral("Ordalya") : title).toUtf8();

    cups_option_t *options = nullptr;
    // The options array is only needed by cupsCreateJob, so it is freed right after, whether or
    // not the job was created.
    int numOptions = cupsAddOption("raw", "true", 0, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), numOptions, options);
    cupsFreeOptions(numOptions, options);
    if (job <= 0)
        return fail(QStringLiteral("Não foi possível enviar para a impressora \"%1\": %2")
                        .arg(printerName, QString::fromUtf8(cupsLastErrorString())));

    // Start, write and finish must run in this order on the same default connection; each open
    // step answers HTTP_STATUS_CONTINUE.
    bool ok = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(),
                                CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
    if (ok)
        ok = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size())) == HTTP_STATUS_CONTINUE;
    // Finish runs even after a failed start or write, so the open request is closed before the job
    // is cancelled.
    const ipp_status_t finish = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    // Any IPP status above IPP_STATUS_OK_CONFLICTING is an error. The error text is read before
    // cupsCancelJob2, because that call can replace the last error.
    if (!ok || finish > IPP_STATUS_OK_CONFLICTING) {
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return fail(QStringLiteral("Não foi possível enviar para a impressora \"%1\": %2").arg(printerName, why));
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed or
    // short write leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace textprint::epson
