/*
 * Reads and rewrites a plain INI file line by line, and keeps nothing but the path between calls.
 * Every call rereads the whole file through readLines, which drops a UTF-8 byte order mark and
 * turns CRLF into LF. sectionHeader and keyLine then classify each line. Lookups match names
 * case-insensitively and return the first hit. writeString edits the line list (replace, insert
 * into the section, or append a new section) and writes the whole file back with CRLF endings
 * through QSaveFile.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ini {

IniError::IniError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString()), m_message(message) {}

namespace {

// The line is trimmed before the brackets are checked, and so is the name inside: "[ Geral ]"
// gives "Geral". A lone "[" fails the size check, while "[]" passes with an empty name.
bool sectionHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Lines starting with ; or # are comments. The key is the trimmed text before the first '='. The
// value is everything after that '=' untouched, so "k = a=b " gives key "k" and value " a=b ". A
// null value pointer only asks whether this is a key line.
bool keyLine(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

QStringList IniFile::readLines() const
{
    QFile f(m_path);
    // A missing or unreadable file reads as no lines, so every lookup returns its default.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a newline splits into an extra empty string; dropping it stops each rewrite
    // from adding a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines before the first header belong to no section. Each header resets inSection, so a section
// name repeated later in the file is searched again.
QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QString current;
    bool inSection = false;
    for (const QString &line : readLines()) {
        QString name, k, v;
        if (sectionHeader(line, &name)) {
            inSection = same(name, section);
        } else if (inSection && keyLine(line, &k, &v) && same(k, key)) {
            return v;
        }
    }
    return defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines();
    // Only the first section with a matching name is edited; sectionEnd and keyIndex are looked
    // for inside it alone.
    int sectionStart = -1;
    int sectionEnd = -1; // index after the last line of the section's body
    int keyIndex = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name, k;
        if (sectionHeader(lines[i], &name)) {
            if (sectionStart >= 0 && sectionEnd < 0)
                sectionEnd = i;
            if (sectionStart < 0 && same(name, section))
                sectionStart = i;
        } else if (sectionStart >= 0 && sectionEnd < 0 && keyIndex < 0 && keyLine(lines[i], &k, nullptr) && same(k, key)) {
            keyIndex = i;
        }
    }
    if (sectionStart >= 0 && sectionEnd < 0)
        sectionEnd = lines.size();

    const QString entry = key + QLatin1Char('=') + value;
    if (keyIndex >= 0) {
        lines[keyIndex] = entry;
    } else if (sectionStart >= 0) {
        int at = sectionEnd;
        // The entry goes before the section's trailing blank lines, so the blank separator stays
        // after it. Example: header at 0, key at 1, blank at 2, next header at 3 gives sectionEnd
        // 3, then at steps back to 2, where the entry is inserted.
        while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, entry);
    } else {
        // A new section is set off by one blank line unless the file already ends with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }

    QSaveFile f(m_path);
    // When the save cannot go through a temporary file and rename, QSaveFile writes to the target
    // directly instead.
    f.setDirectWriteFallback(true);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8();
        ok = f.write(bytes) == bytes.size();
        ok = ok && f.commit();
    }
    // Any failure to open, write fully or commit throws, naming the absolute path and QSaveFile's
    // error text.
    if (!ok) {
        throw IniError(QStringLiteral("Não foi possível gravar o arquivo de configuração \"%1\": %2")
                           .arg(QFileInfo(m_path).absoluteFilePath(), f.errorString()));
    }
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &line : readLines()) {
        QString name;
        if (sectionHeader(line, &name))
            out << name;
    }
    return out;
}

// Keys from every section with the matching name are listed in file order, duplicates included.
QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    bool inSection = false;
    for (const QString &line : readLines()) {
        QString name, k;
        if (sectionHeader(line, &name))
            inSection = same(name, section);
        else if (inSection && keyLine(line, &k, nullptr))
            out << k;
    }
    return out;
}

} // namespace ini
