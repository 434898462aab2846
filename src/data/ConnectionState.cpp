/*
 * Keeps one lost flag per base: a connectionLost from either database sets it, and close, or an
 * open that leaves the database open, clears it. setLost emits lost or back only when the flag
 * changes.
 */
#include "ConnectionState.h"

#include "platform/db/Database.h"
#include "platform/db/Job.h"

ConnectionState::ConnectionState(db::Database *coletas, db::Database *quorvel, QObject *parent)
    : QObject(parent), m_databases{coletas, quorvel}
{
    for (Base base : {Coletas, Quorvel})
        connect(m_databases[base], &db::Database::connectionLost, this, [this, base] { setLost(base, true); });
}

db::Connection ConnectionState::forJob(Base base) const
{
    return db::connectionOf(*m_databases[base]);
}

void ConnectionState::open(Base base, db::PendingAttachment &&attachment)
{
    db::Database *database = m_databases[base];
    database->open(std::move(attachment));
    if (database->isOpen())
        setLost(base, false);
}

void ConnectionState::close(Base base)
{
    m_databases[base]->close();
    setLost(base, false);
}

void ConnectionState::setLost(Base base, bool lost)
{
    // Repeated errors on a connection already lost emit nothing.
    if (m_lost[base] == lost)
        return;
    m_lost[base] = lost;
    if (lost)
        emit this->lost(base);
    else
        emit back(base);
}
