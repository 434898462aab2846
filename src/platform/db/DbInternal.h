#pragma once

// Shared by the sources of this folder only.

#include "Database.h"

#include <firebird/Interface.h>

namespace db::internal {

// A status wrapper that throws Firebird::FbException and frees its status.
class Status : public Firebird::ThrowStatusWrapper {
public:
    Status() : Firebird::ThrowStatusWrapper(master()->getStatus()) {}
    ~Status() { dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
};

Firebird::IUtil *util();

// The server's message of a failed call, as DbError.
DbError toDbError(const Firebird::FbException &e);
DbError toDbError(Firebird::IStatus *status);

// The database the running call talks to. A lost connection found by the
// call is charged to it: the database is abandoned and the call fails with its
// lost-connection error. Set by Transaction::handle() and useDatabase().
Database *&currentDatabase();

// Names db as the database of the running call; throws its lost-connection
// error at once when it was abandoned (no statement goes to a dead attachment).
void useDatabase(Database *db);

// Whether db's attachment was abandoned after a lost connection.
bool abandoned(const Database *db);

// For calls whose failure is swallowed (closing a cursor or a statement): a
// lost connection still abandons db.
void noteLoss(Database *db, const Firebird::FbException &e);

// Turns a failed call into DbError; a lost connection abandons the current database.
[[noreturn]] void rethrow(const Firebird::FbException &e);

// Runs f, turning the client library's exceptions into DbError.
template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    Database *&current = currentDatabase();
    Database *const outer = current;
    current = nullptr;
    struct Restore {
        Database *&slot;
        Database *value;
        ~Restore() { slot = value; }
    } restore{current, outer};
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        rethrow(e);
    }
}

// Releases a reference-counted interface quietly.
template <typename T>
void releaseQuietly(T *&p)
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

} // namespace db::internal
