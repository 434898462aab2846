#include "Limbo.h"
#include "DbInternal.h"
#include "FbRef.h"
#include "Query.h"

#include <QHash>
#include <QSet>

#include <ibase.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Firebird;

namespace db {

using namespace internal;

namespace {

// Items of a description (RDB$TRANSACTION_DESCRIPTION).
constexpr char DescriptionVersion = 1;
constexpr int ItemHostSite = 1;
constexpr int ItemDatabasePath = 2;
constexpr int ItemTransactionId = 3;
constexpr int ItemRemoteSite = 4;

// RDB$TRANSACTIONS.RDB$TRANSACTION_STATE
constexpr int StateLimbo = 1;
constexpr int StateCommitted = 2;
constexpr int StateRolledBack = 3;

constexpr quint16 DefaultPort = 3050;

void appendItem(QByteArray &out, int tag, const QByteArray &value)
{
    const QByteArray v = value.left(255);
    out.append(char(tag));
    out.append(char(v.size()));
    out.append(v);
}

QByteArray idBytes(qint64 id)
{
    QByteArray b;
    const int n = (id > 0x7FFFFFFF || id < 0) ? 8 : 4;
    for (int k = 0; k < n; ++k)
        b.append(char((id >> (8 * k)) & 0xFF));
    return b;
}

qint64 idFromBytes(const QByteArray &b)
{
    if (b.isEmpty() || b.size() > 8)
        return 0;
    quint64 v = 0;
    for (int k = int(b.size()) - 1; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[k]);
    // little-endian, signed
    const int bits = int(b.size()) * 8;
    if (bits < 64 && (v >> (bits - 1)) & 1)
        v |= ~quint64(0) << bits;
    return qint64(v);
}

// Transactions that only read system tables, one per question (the
// monitoring tables are a snapshot taken once per transaction).
constexpr TransactionOptions ReadOnly{true, true, false, true};

// ---- host names -------------------------------------------------------------

class HostAddresses {
public:
    QSet<QByteArray> of(const QString &host)
    {
        const QString key = host.toLower();
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd())
            return *it;
        QSet<QByteArray> out;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &res) == 0) {
            for (addrinfo *a = res; a; a = a->ai_next) {
                char text[NI_MAXHOST];
                if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
                    out.insert(QByteArray(text));
            }
            freeaddrinfo(res);
        }
        m_cache.insert(key, out);
        return out;
    }

private:
    QHash<QString, QSet<QByteArray>> m_cache;
};

bool looksLikeWindowsPath(const QString &file)
{
    return file.contains(QLatin1Char('\\')) || (file.size() > 1 && file.at(1) == QLatin1Char(':'));
}

bool sameLocation(const DatabaseLocation &a, const DatabaseLocation &b, HostAddresses &hosts)
{
    if (!a.isValid() || !b.isValid() || a.host.isEmpty() != b.host.isEmpty())
        return false;
    const Qt::CaseSensitivity cs =
        looksLikeWindowsPath(a.file) || looksLikeWindowsPath(b.file) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (a.file.compare(b.file, cs) != 0 || a.port != b.port)
        return false;
    if (a.host.isEmpty() || a.host.compare(b.host, Qt::CaseInsensitive) == 0)
        return true;
    return hosts.of(a.host).intersects(hosts.of(b.host));
}

// ---- questions to one database ----------------------------------------------

// The part's own row: its state, and whether it is the same transaction (a
// row with another description is another database's transaction).
PartState rowState(Database &db, qint64 id, const QByteArray &record)
{
    Transaction tr(&db, ReadOnly);
    Query q(&db, &tr);
    q.setSql(QStringLiteral("SELECT RDB$TRANSACTION_STATE, RDB$TRANSACTION_DESCRIPTION FROM RDB$TRANSACTIONS "
                            "WHERE RDB$TRANSACTION_ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    if (q.eof())
        return PartState::Missing;
    if (!q.field(1).isNull() && q.field(1).asBytes() != record)
        return PartState::Unknown;
    switch (q.field(0).asInteger()) {
    case StateLimbo: return PartState::Limbo;
    case StateCommitted: return PartState::Committed;
    case StateRolledBack: return PartState::RolledBack;
    default: return PartState::Unknown;
    }
}

// Whether a live attachment holds the transaction (the program's fixed user
// sees every attachment of its own user, on any workstation).
bool ownedByLiveAttachment(Database &db, qint64 id)
{
    Transaction tr(&db, ReadOnly);
    Query q(&db, &tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.open();
    return q.field(0).asInteger() > 0;
}

enum class EngineWord { NoOpinion, Committed, RolledBack, Active, Limbo, IllDefined };

// Reconnecting to a transaction that is not in limbo fails with the engine's
// word for its state. "committed" proves nothing: the engine backs out a dead
// transaction that was never prepared and then marks it committed.
EngineWord engineWord(Database &db, qint64 id)
{
    IAttachment *att = db.attachment();
    if (!att)
        return EngineWord::NoOpinion;
    Status st;
    const QByteArray b = idBytes(id);
    try {
        FbRef<ITransaction> t(att->reconnectTransaction(&st, unsigned(b.size()),
                                                      reinterpret_cast<const unsigned char *>(b.constData())));
        // It is in limbo after all (prepared just now by a live owner): the
        // handle is given up, never released, which would roll it back.
        t.disown(); // releasing a prepared transaction would roll it back
        return EngineWord::Limbo;
    } catch (const FbException &e) {
        // "transaction N is W": the word is the last text of that error.
        QByteArray word;
        bool state = false;
        for (const ISC_STATUS *p = e.getStatus()->getErrors(); *p != isc_arg_end;) {
            const ISC_STATUS type = *p++;
            if (type == isc_arg_gds)
                state = *p == isc_tra_state;
            else if (state && type == isc_arg_string)
                word = QByteArray(reinterpret_cast<const char *>(*p));
            p += type == isc_arg_cstring ? 2 : 1;
        }
        if (word.isEmpty())
            return EngineWord::NoOpinion;
        if (word == "committed")
            return EngineWord::Committed;
        if (word == "rolled back" || word == "dead")
            return EngineWord::RolledBack;
        if (word == "active")
            return EngineWord::Active;
        if (word.contains("limbo"))
            return EngineWord::Limbo;
        return EngineWord::IllDefined;
    }
}

void resolvePart(Database &db, qint64 id, bool commit)
{
    guarded([&] {
        useDatabase(&db);
        Status st;
        const QByteArray b = idBytes(id);
        FbRef<ITransaction> t(db.attachment()->reconnectTransaction(&st, unsigned(b.size()),
                                                                  reinterpret_cast<const unsigned char *>(b.constData())));
        try {
            if (commit)
                t->commit(&st);
            else
                t->rollback(&st);
            t.disown(); // ended: given back
        } catch (...) {
            // Left as it is, for the next resolution.
            t.disown(); // releasing a prepared transaction would roll it back
            throw;
        }
    });
}

} // namespace

// ---- descriptions -----------------------------------------------------------

QByteArray describeTransaction(const QString &hostSite, const QList<LimboPart> &parts)
{
    QByteArray out;
    out.append(DescriptionVersion);
    appendItem(out, ItemHostSite, hostSite.toUtf8());
    for (const LimboPart &p : parts) {
        appendItem(out, ItemDatabasePath, p.path.toUtf8());
        appendItem(out, ItemTransactionId, idBytes(p.id));
    }
    return out;
}

TransactionDescription parseDescription(const QByteArray &record)
{
    TransactionDescription d;
    QString path;
    int i = 1; // after the version byte
    while (i + 1 < record.size()) {
        const int tag = static_cast<unsigned char>(record[i]);
        if (tag == 0)
            break;
        const int len = static_cast<unsigned char>(record[i + 1]);
        const QByteArray v = record.mid(i + 2, len);
        i += 2 + len;
        switch (tag) {
        case ItemHostSite: d.hostSite = QString::fromUtf8(v); break;
        case ItemDatabasePath: path = QString::fromUtf8(v); break;
        case ItemTransactionId:
            d.parts.append({path, idFromBytes(v)});
            path.clear();
            break;
        case ItemRemoteSite: break;
        default: return {}; // an item gfix would not know either: nothing can be trusted
        }
    }
    return d;
}

QString localHostSite()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromUtf8(name);
}

// ---- locations --------------------------------------------------------------

DatabaseLocation parseLocation(const QString &path)
{
    DatabaseLocation loc;
    QString host;
    quint16 port = 0;
    if (Database::serverAddress(path, &host, &port)) {
        loc.host = host;
        loc.port = port;
        loc.file = path.trimmed().mid(path.trimmed().indexOf(QLatin1Char(':')) + 1);
    } else {
        loc.file = path.trimmed();
    }
    return loc;
}

QString pathOf(const DatabaseLocation &location)
{
    if (location.host.isEmpty())
        return location.file;
    QString server = location.host;
    if (location.port && location.port != DefaultPort)
        server += QLatin1Char('/') + QString::number(location.port);
    return server + QLatin1Char(':') + location.file;
}

DatabaseLocation locationOf(Database &database)
{
    DatabaseLocation loc = parseLocation(database.databaseName());
    Transaction tr(&database, ReadOnly);
    Query q(&database, &tr);
    q.setSql(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    q.open();
    loc.file = q.field(0).asString().trimmed();
    return loc;
}

bool sameDatabase(const DatabaseLocation &a, const DatabaseLocation &b)
{
    HostAddresses hosts;
    return sameLocation(a, b, hosts);
}

// ---- limbo ------------------------------------------------------------------

QList<LimboTransaction> listLimbo(Database &database)
{
    QList<LimboTransaction> out;
    Transaction tr(&database, ReadOnly);
    Query q(&database, &tr);
    q.setSql(QStringLiteral("SELECT RDB$TRANSACTION_ID, RDB$TRANSACTION_DESCRIPTION FROM RDB$TRANSACTIONS "
                            "WHERE RDB$TRANSACTION_STATE = %1 ORDER BY RDB$TRANSACTION_ID")
                 .arg(StateLimbo));
    q.open();
    while (!q.eof()) {
        LimboTransaction t;
        t.database = database.databaseName();
        t.id = q.field(0).asInt64();
        t.record = q.field(1).isNull() ? QByteArray() : q.field(1).asBytes();
        t.description = parseDescription(t.record);
        out.append(t);
        q.next();
    }
    return out;
}

bool isRecordInLimbo(const DbError &error) { return error.hasCode(isc_rec_in_limbo); }

Verdict analyzeParts(const QList<PartState> &states)
{
    bool seenLimbo = false, commit = false, rollback = false, unknown = false;
    for (PartState s : states) {
        switch (s) {
        case PartState::Limbo: seenLimbo = true; break;
        case PartState::Committed: commit = true; break;
        case PartState::RolledBack: rollback = true; break;
        case PartState::Missing: (seenLimbo ? rollback : commit) = true; break;
        case PartState::Unknown: unknown = true; break;
        }
    }
    if (commit && rollback)
        return Verdict::Inconsistent;
    if (commit)
        return Verdict::Commit;
    if (rollback)
        return Verdict::Rollback;
    if (unknown)
        return Verdict::Unknown;
    return Verdict::AllPrepared;
}

QList<LimboOutcome> LimboResolution::stuck() const
{
    QList<LimboOutcome> out;
    for (const LimboOutcome &o : outcomes)
        if (!o.resolved() && o.action != LimboOutcome::LeftLiveOwner)
            out.append(o);
    return out;
}

namespace {
// Finds the database that holds each part a transaction's description names.
class PartHolders {
public:
    explicit PartHolders(const QList<Database *> &databases) : m_databases(databases)
    {
        for (Database *db : databases) {
            DatabaseLocation loc;
            try {
                loc = locationOf(*db);
            } catch (const DbError &) {
            }
            m_locations.append(loc);
        }
    }

    Database *holderOf(const LimboPart &part)
    {
        for (Database *db : m_databases)
            if (part.path == db->databaseName())
                return db; // as the client that prepared it named the database
        const DatabaseLocation named = parseLocation(part.path);
        for (int k = 0; k < m_databases.size(); ++k)
            if (sameLocation(named, m_locations.at(k), m_hosts))
                return m_databases.at(k);
        return nullptr;
    }

    // The holder of every part, and which of them is `db`'s own; -1 when
    // none can be told.
    int ownPart(const LimboTransaction &t, Database *db, QList<Database *> &holders)
    {
        const QList<LimboPart> &parts = t.description.parts;
        int own = -1;
        for (int i = 0; i < parts.size(); ++i) {
            holders.append(holderOf(parts.at(i)));
            if (own < 0 && parts.at(i).id == t.id && holders.at(i) == db)
                own = i;
        }
        if (own < 0) {
            // The description names this database in a way no location
            // matches (a server that gives another file name): its own
            // part is the only one with its id and no other holder.
            for (int i = 0; i < parts.size(); ++i)
                if (parts.at(i).id == t.id && !holders.at(i))
                    own = own < 0 ? i : -2;
            if (own >= 0)
                holders[own] = db;
        }
        return own < 0 ? -1 : own;
    }

private:
    QList<Database *> m_databases;
    QList<DatabaseLocation> m_locations;
    HostAddresses m_hosts;
};

struct PartsRead {
    bool live = false;         // a part still has its owner attached
    bool inconsistent = false; // the engine contradicts the rows
};

// Reads the state of every part from its rows, with the engine's word on the
// parts without a row as a second opinion.
PartsRead readPartStates(LimboOutcome &o, const QList<Database *> &holders, int own)
{
    const LimboTransaction &t = o.transaction;
    const QList<LimboPart> &parts = t.description.parts;
    PartsRead r;
    for (int i = 0; i < parts.size(); ++i) {
        Database *h = holders.at(i);
        if (!h)
            continue;
        try {
            if (ownedByLiveAttachment(*h, parts.at(i).id))
                r.live = true;
            o.states[i] = i == own ? PartState::Limbo : rowState(*h, parts.at(i).id, t.record);
        } catch (const DbError &) {
            o.states[i] = PartState::Unknown;
        }
    }
    bool seenLimbo = false;
    for (int i = 0; !r.live && i < parts.size(); ++i) {
        if (o.states.at(i) == PartState::Limbo)
            seenLimbo = true;
        if (o.states.at(i) != PartState::Missing)
            continue;
        switch (engineWord(*holders.at(i), parts.at(i).id)) {
        case EngineWord::Active:
        case EngineWord::Limbo: r.live = true; break;
        case EngineWord::RolledBack:
            if (!seenLimbo) // the rows say committed
                r.inconsistent = true;
            break;
        case EngineWord::IllDefined: o.states[i] = PartState::Unknown; break;
        case EngineWord::Committed:
        case EngineWord::NoOpinion: break;
        }
    }
    return r;
}

// Commits or rolls back `db`'s own part as the verdict says, or leaves it.
void applyVerdict(LimboOutcome &o, Database &db)
{
    switch (o.verdict) {
    case Verdict::Unknown: o.action = LimboOutcome::LeftUnknown; break;
    case Verdict::Inconsistent: o.action = LimboOutcome::LeftInconsistent; break;
    case Verdict::Commit:
    case Verdict::Rollback:
    case Verdict::AllPrepared: {
        // Every part prepared and no owner left: its coordinator is gone
        // before deciding, and nothing committed; rolling back is sound.
        const bool commit = o.verdict == Verdict::Commit;
        try {
            resolvePart(db, o.transaction.id, commit);
            o.action = commit ? LimboOutcome::Committed : LimboOutcome::RolledBack;
        } catch (const DbError &e) {
            o.action = LimboOutcome::Failed;
            o.error = e.message();
        }
        break;
    }
    }
}

LimboOutcome resolveOne(Database *db, const LimboTransaction &t, PartHolders &holders)
{
    LimboOutcome o;
    o.transaction = t;
    QList<Database *> partHolders;
    const int own = holders.ownPart(t, db, partHolders);
    for (Database *h : std::as_const(partHolders)) {
        o.states.append(PartState::Unknown);
        o.partDatabases.append(h ? h->databaseName() : QString());
    }
    if (own < 0) {
        o.action = LimboOutcome::LeftUnknown;
        return o;
    }
    const PartsRead read = readPartStates(o, partHolders, own);
    if (read.live) {
        o.action = LimboOutcome::LeftLiveOwner;
        return o;
    }
    o.verdict = read.inconsistent ? Verdict::Inconsistent : analyzeParts(o.states);
    applyVerdict(o, *db);
    return o;
}
} // namespace

LimboResolution resolveLimbo(const QList<Database *> &databases)
{
    LimboResolution r;
    QList<QList<LimboTransaction>> lists;
    bool any = false;
    for (Database *db : databases) {
        QList<LimboTransaction> list;
        try {
            list = listLimbo(*db);
        } catch (const DbError &e) {
            r.errors.append({db->databaseName(), e.message()});
        }
        any = any || !list.isEmpty();
        lists.append(list);
    }
    if (!any)
        return r;

    PartHolders holders(databases);
    for (int k = 0; k < databases.size(); ++k)
        for (const LimboTransaction &t : std::as_const(lists.at(k)))
            r.outcomes.append(resolveOne(databases.at(k), t, holders));
    return r;
}

void readIgnoringLimbo(Database &database, const std::function<void(Transaction *)> &read)
{
    Transaction tr(&database, ReadOnly);
    guarded([&] {
        useDatabase(&database);
        Status st;
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                                     isc_tpb_read,     isc_tpb_ignore_limbo};
        FbRef<ITransaction> raw(database.attachment()->startTransaction(&st, sizeof tpb, tpb));
        tr.adopt(raw.get()); // holds its own reference
    });
    read(&tr);
    tr.commit();
}

} // namespace db
