#pragma once

#include <QObject>

namespace db {
class Database;
class PendingAttachment;
struct Connection;
}

// The one owner of "lost / back" for the program's two connections
// (DBColetas, DBQuorvel). A connection is lost from the first lost-connection
// error found on it (by a window or by a background job on an attachment of
// its own) until the start-up sequence opens it again ("Reconectar"): no page
// reopens it on its own, so the main window and every page agree. Windows
// follow lost() and back().
class ConnectionState : public QObject {
    Q_OBJECT
public:
    enum Base { Coletas = 0, Quorvel = 1 };

    ConnectionState(db::Database *coletas, db::Database *quorvel, QObject *parent = nullptr);

    db::Database *database(Base base) const { return m_databases[base]; }
    bool isLost(Base base) const { return m_lost[base]; }
    bool anyLost() const { return m_lost[Coletas] || m_lost[Quorvel]; }

    // What a background job needs to attach to the database on its own; a
    // loss the job finds comes back here before its error reaches a window.
    db::Connection forJob(Base base) const;

    // The start-up sequence: takes the attachment it made in the background
    // (the connection is back), or closes a connection the run does not use.
    void open(Base base, db::PendingAttachment &&attachment);
    void close(Base base);

signals:
    void lost(ConnectionState::Base base);
    void back(ConnectionState::Base base);

private:
    void setLost(Base base, bool lost);

    db::Database *m_databases[2];
    bool m_lost[2] = {false, false};
};
