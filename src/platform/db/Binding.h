#pragma once

// The parameter values of a Query, by name, and the input message built from
// them at each execution. For the Query* sources of this folder only.

#include "DbInternal.h"
#include "FbRef.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

#include <firebird/Interface.h>

namespace db::internal {

class Binding {
public:
    // Names are upper-case keys (paramKey()).
    void set(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    QVariant value(const QString &key) const { return m_values.value(key); }
    void clear() { m_values.clear(); }
    // Forgets the values of names a new text no longer has.
    void keepOnly(const QStringList &keys);
    // The names of keys that were never given a value (nor a null), once each.
    QStringList unbound(const QStringList &keys) const;

    // The input message for a statement whose "?" stand for positions.
    struct Input {
        FbRef<Firebird::IMessageMetadata> meta;
        std::vector<unsigned char> buf;
        unsigned char *data() { return buf.empty() ? nullptr : buf.data(); }
    };
    using BlobWriter = std::function<ISC_QUAD(const QByteArray &)>;
    void build(Status &st, Firebird::IMessageMetadata *inMeta, const QStringList &positions,
               const BlobWriter &writeBlob, Input &in) const;

private:
    QHash<QString, QVariant> m_values;
};

// "name", ":name", " Name " -> "NAME".
QString paramKey(const QString &name);

} // namespace db::internal
