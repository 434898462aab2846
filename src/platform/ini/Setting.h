#pragma once

#include "platform/ini/IniFile.h"

#include <QSettings>
#include <QString>
#include <optional>
#include <type_traits>

namespace ini {

// One setting, declared once with its type and its default: the section and
// key it has in a configuration file (IniFile), or "section/key" in the
// user's own settings (QSettings). Both stores keep text, so a value written
// by an earlier version reads the same. A missing value, or one that is not of
// the type, reads as the default.
template <typename T>
struct Setting {
    const char *section;
    const char *key;
    T defaultValue = T();

    QString sectionName() const { return QString::fromUtf8(section); }
    QString keyName() const { return QString::fromUtf8(key); }
    QString path() const { return sectionName() + QLatin1Char('/') + keyName(); }

    T read(const IniFile &file) const
    {
        if constexpr (std::is_same_v<T, QString>)
            return file.readString(sectionName(), keyName(), defaultValue);
        else
            return fromText(file.readString(sectionName(), keyName()), defaultValue);
    }
    void write(IniFile &file, const T &value) const { file.writeString(sectionName(), keyName(), toText(value)); }

    T read(const QSettings &settings) const
    {
        return settings.contains(path()) ? fromText(settings.value(path()).toString(), defaultValue) : defaultValue;
    }
    // An empty optional removes the key.
    void write(QSettings &settings, const T &value) const
    {
        if constexpr (IsOptional)
            if (!value) {
                settings.remove(path());
                return;
            }
        settings.setValue(path(), toText(value));
    }
    void remove(QSettings &settings) const { settings.remove(path()); }

private:
    static constexpr bool IsOptional = std::is_same_v<T, std::optional<int>>;

    static T fromText(const QString &text, const T &fallback)
    {
        if constexpr (std::is_same_v<T, QString>) {
            Q_UNUSED(fallback);
            return text;
        } else {
            static_assert(std::is_same_v<T, int> || IsOptional, "a setting is text or a whole number");
            bool ok = false;
            const int n = text.trimmed().toInt(&ok);
            return ok ? T(n) : fallback;
        }
    }
    static QString toText(const T &value)
    {
        if constexpr (std::is_same_v<T, QString>)
            return value;
        else if constexpr (IsOptional)
            return QString::number(*value);
        else
            return QString::number(value);
    }
};

} // namespace ini
