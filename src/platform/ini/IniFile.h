#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace ini {

// Raised when the file cannot be written; the text names the file.
class IniError : public std::runtime_error {
public:
    explicit IniError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A plain INI file in UTF-8. Section and key names match without regard to
// case; a missing section or key reads as the default. Every write goes to
// disk at once (the file is created by the first write); the rest of the file
// (other keys, comments, order) is kept as it was.
class IniFile {
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    void writeString(const QString &section, const QString &key, const QString &value); // throws IniError

    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    QStringList readLines() const;
    QString m_path;
};

} // namespace ini
