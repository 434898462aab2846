#pragma once

namespace db {

// The Firebird client catches SIGINT and SIGTERM itself and, when it does,
// shuts every connection down from a thread of its own while the program
// goes on running. This refuses that shutdown, so the program can end in
// order on those signals with its connections alive. Idempotent.
void keepConnectionsOnSignals();

} // namespace db
