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

// Runs f, turning the client library's exceptions into DbError.
template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw toDbError(e);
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
