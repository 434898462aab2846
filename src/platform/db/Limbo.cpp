#include "Limbo.h"
#include "DbInternal.h"
#include "Query.h"

#include <ibase.h>

using namespace Firebird;

namespace db {

using namespace internal;

namespace {

constexpr int EstadoLimbo = 1;
constexpr int EstadoCommit = 2;
constexpr int EstadoRollback = 3;

// RDB$TRANSACTION_DESCRIPTION: a version byte, then items of a tag, a
// length byte and the value: 1 host site, 2 database path, 3 transaction id
// of that database (little-endian), 4 remote site.
QList<LimboTransaction::Parte> lerDescricao(const QByteArray &b)
{
    QList<LimboTransaction::Parte> partes;
    int i = 1;
    while (i + 1 < b.size()) {
        const int tag = static_cast<unsigned char>(b[i]);
        const int len = static_cast<unsigned char>(b[i + 1]);
        const QByteArray v = b.mid(i + 2, len);
        i += 2 + len;
        if (tag == 2) {
            partes.append({QString::fromUtf8(v), 0});
        } else if (tag == 3 && !partes.isEmpty()) {
            qint64 id = 0;
            for (int k = int(v.size()) - 1; k >= 0; --k)
                id = (id << 8) | static_cast<unsigned char>(v[k]);
            partes.last().id = id;
        }
    }
    return partes;
}

QString nome(const Database &db, qint64 id)
{
    return QStringLiteral("%1: transação %2").arg(db.databaseName()).arg(id);
}

QByteArray idBytes(qint64 id)
{
    QByteArray b;
    const int n = id > 0x7FFFFFFF ? 8 : 4;
    for (int k = 0; k < n; ++k)
        b.append(char((id >> (8 * k)) & 0xFF));
    return b;
}

enum class Estado { Limbo, Commit, Rollback, Desconhecido };

// Where the engine keeps no row (a partner committed or rolled back in the
// normal way), reconnecting tells the state: the engine's error carries it as
// its own fixed word.
Estado estadoPorReconexao(Database &db, qint64 id)
{
    Status st;
    const QByteArray b = idBytes(id);
    try {
        ITransaction *t = db.attachment()->reconnectTransaction(&st, unsigned(b.size()),
                                                                reinterpret_cast<const unsigned char *>(b.constData()));
        t->release();
        return Estado::Limbo;
    } catch (const FbException &e) {
        const ISC_STATUS *v = e.getStatus()->getErrors();
        bool estado = false;
        for (const ISC_STATUS *p = v; *p != isc_arg_end;) {
            const ISC_STATUS type = *p++;
            if (type == isc_arg_gds) {
                estado = *p == isc_tra_state;
                ++p;
            } else if (type == isc_arg_cstring) {
                p += 2;
            } else {
                if (estado && type == isc_arg_string) {
                    const QByteArray w(reinterpret_cast<const char *>(*p));
                    if (w == "committed")
                        return Estado::Commit;
                    if (w == "rolled back" || w == "dead")
                        return Estado::Rollback;
                }
                ++p;
            }
        }
        return Estado::Desconhecido;
    }
}

Estado estadoDe(Database &db, qint64 id)
{
    Transaction leitura(&db, TransactionOptions{true, true, true, true});
    Query q(&db, &leitura);
    q.setSql(QStringLiteral("SELECT RDB$TRANSACTION_STATE FROM RDB$TRANSACTIONS WHERE RDB$TRANSACTION_ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    if (!q.eof()) {
        switch (q.field(0).asInteger()) {
        case EstadoLimbo: return Estado::Limbo;
        case EstadoCommit: return Estado::Commit;
        case EstadoRollback: return Estado::Rollback;
        default: return Estado::Desconhecido;
        }
    }
    q.close();
    return estadoPorReconexao(db, id);
}

void resolver(Database &db, qint64 id, bool commit)
{
    guarded([&] {
        Status st;
        const QByteArray b = idBytes(id);
        ITransaction *t = db.attachment()->reconnectTransaction(&st, unsigned(b.size()),
                                                                reinterpret_cast<const unsigned char *>(b.constData()));
        try {
            if (commit)
                t->commit(&st);
            else
                t->rollback(&st);
        } catch (...) {
            t->release();
            throw;
        }
    });
}

} // namespace

QList<LimboTransaction> listLimbo(Database &database)
{
    QList<LimboTransaction> out;
    Transaction leitura(&database, TransactionOptions{true, true, true, true});
    Query q(&database, &leitura);
    q.setSql(QStringLiteral("SELECT RDB$TRANSACTION_ID, RDB$TRANSACTION_DESCRIPTION FROM RDB$TRANSACTIONS "
                            "WHERE RDB$TRANSACTION_STATE = %1 ORDER BY RDB$TRANSACTION_ID")
                 .arg(EstadoLimbo));
    q.open();
    while (!q.eof()) {
        LimboTransaction t;
        t.database = database.databaseName();
        t.id = q.field(0).value().toLongLong();
        const QVariant desc = q.field(1).value();
        t.partes = lerDescricao(desc.typeId() == QMetaType::QByteArray ? desc.toByteArray() : desc.toString().toLatin1());
        out.append(t);
        q.next();
    }
    return out;
}

LimboResolution resolveLimbo(const QList<Database *> &databases)
{
    LimboResolution r;
    for (Database *db : databases) {
        QList<LimboTransaction> lista;
        try {
            lista = listLimbo(*db);
        } catch (const DbError &e) {
            r.errors.append(QStringLiteral("%1: %2").arg(db->databaseName(), e.message()));
            continue;
        }
        for (const LimboTransaction &t : std::as_const(lista)) {
            // The partners: the other databases of the transaction that this
            // program has open.
            bool algumCommit = false, desconhecido = false;
            for (const LimboTransaction::Parte &p : t.partes) {
                if (p.database == db->databaseName() && p.id == t.id)
                    continue;
                Database *parceiro = nullptr;
                for (Database *o : databases)
                    if (o != db && o->databaseName() == p.database)
                        parceiro = o;
                if (!parceiro) {
                    desconhecido = true;
                    continue;
                }
                Estado e = Estado::Desconhecido;
                try {
                    e = estadoDe(*parceiro, p.id);
                } catch (const DbError &) {
                }
                if (e == Estado::Commit)
                    algumCommit = true;
                else if (e == Estado::Desconhecido)
                    desconhecido = true;
            }
            if (!algumCommit && desconhecido) {
                r.unresolved.append(t);
                r.errors.append(QStringLiteral("%1: o estado da transação na outra base de dados não é conhecido")
                                    .arg(nome(*db, t.id)));
                continue;
            }
            try {
                resolver(*db, t.id, algumCommit);
                (algumCommit ? r.committed : r.rolledBack).append(nome(*db, t.id));
            } catch (const DbError &e) {
                r.unresolved.append(t);
                r.errors.append(QStringLiteral("%1: %2").arg(nome(*db, t.id), e.message()));
            }
        }
    }
    return r;
}

} // namespace db
