#pragma once

#include <libpq-fe.h>

namespace engine::pgtype {

// The server's fixed type ids (pg_type.oid) of the types the program reads and binds.
// 0 lets the server infer a parameter's type from the statement.
constexpr Oid Unknown = 0;
constexpr Oid Bool = 16;
constexpr Oid Bytea = 17;
constexpr Oid Name = 19;
constexpr Oid Int8 = 20;
constexpr Oid Int2 = 21;
constexpr Oid Int4 = 23;
constexpr Oid Text = 25;
constexpr Oid Float4 = 700;
constexpr Oid Float8 = 701;
constexpr Oid Bpchar = 1042;
constexpr Oid Varchar = 1043;

}  // namespace engine::pgtype
