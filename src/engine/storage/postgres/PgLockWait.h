#pragma once

namespace engine {

class PgError;
class PgStoreConnection;

// The refusal of a call whose wait for another session's lock (a row being changed, a table
// being altered) gave up at the session's lock_timeout: "Record is locked by another user
// (boris on apteka-2 since 10:42): <location>". The holders named are the sessions the wait
// was for, as the server told shortly before it gave up (PgConnection::lockBlockers); the
// parenthesis is left out when none can be read. A transaction the wait failed is rolled back
// first, so that they can be.
[[noreturn]] void throwLockWaitRefused(PgStoreConnection& connection, const PgError& error);

}  // namespace engine
