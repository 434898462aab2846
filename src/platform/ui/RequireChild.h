#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

namespace ui {

// A control a window cannot work without, found by its objectName under
// parent. A missing one is a programming error: it fails at once, so every
// test that builds the window sees it, instead of an action silently left out.
template <typename T>
T *requireChild(const QObject *parent, const QString &name)
{
    T *child = parent->findChild<T *>(name);
    if (!child)
        throw std::logic_error("missing control: " + name.toStdString());
    return child;
}

} // namespace ui
