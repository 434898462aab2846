// Blobs: written in segments when bound, read when a row's blob column is
// first read (not when the row is fetched) and remembered for that row.
#include "QueryInternal.h"

using namespace Firebird;

namespace db {

using namespace internal;

namespace {
constexpr unsigned Segment = 32768;
}

QByteArray Query::Private::readBlob(Status &st, ITransaction *tra, const ISC_QUAD &id) const
{
    FbRef<IBlob> blob(db->attachment()->openBlob(&st, tra, const_cast<ISC_QUAD *>(&id), 0, nullptr));
    QByteArray data;
    char buf[Segment];
    for (;;) {
        unsigned len = 0;
        const int r = blob->getSegment(&st, sizeof buf, buf, &len);
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
            break;
        data.append(buf, len);
    }
    blob->close(&st); // gives the blob back on success
    blob.disown();
    return data;
}

ISC_QUAD Query::Private::writeBlob(Status &st, ITransaction *tra, const QByteArray &data)
{
    ISC_QUAD id{};
    FbRef<IBlob> blob(db->attachment()->createBlob(&st, tra, &id, 0, nullptr));
    for (qsizetype pos = 0; pos < data.size(); pos += Segment) {
        const unsigned len = unsigned(qMin<qsizetype>(Segment, data.size() - pos));
        blob->putSegment(&st, len, data.constData() + pos);
    }
    blob->close(&st); // gives the blob back on success
    blob.disown();
    return id;
}

// The blob is read through the query's transaction, which is still the one
// that fetched the row: the query closes before its transaction ends.
QByteArray Query::Private::blobAt(const RowRef &row, int column) const
{
    const quint64 key = (quint64(row.key + 1) << 16) | quint64(column);
    auto it = result.blobs.constFind(key);
    if (it != result.blobs.constEnd())
        return *it;
    if (!db || !db->isOpen() || db->attachment() != statement.preparedOn())
        throw DbError(QStringLiteral("Banco de dados não conectado"));
    Transaction *t = requireTransaction();
    const QByteArray data = guarded([&] {
        Status st;
        return readBlob(st, t->handle(), get<ISC_QUAD>(row.msg + cols[column].offset));
    });
    result.blobs.insert(key, data);
    return data;
}

} // namespace db
