// Reading a tool's input schema as JSON Schema 2020-12, as the stateless MCP revision asks of
// clients for schemas without "$schema". Where the handshake revision's reading refuses a schema,
// this one takes what it can use and ignores the rest: a schema never fails here.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"
#include "zorv/types.h"

namespace zorv::app {

// A property whose "$ref" zorv did not follow: one outside the schema (never fetched), or one
// into it that leads nowhere. Its flag takes text.
struct unfollowedRef {
  std::string property;
  std::string ref;
};

// The schema's records: a "type" array read as its first type other than "null", an anyOf/oneOf
// of one schema and {"type":"null"} as that schema, "$ref" into the schema itself followed
// (cycles end after a bounded number of steps), "const" as an enum of one value. Properties
// with a "$ref" not followed are reported in `unfollowed` (may be null).
inputSchema readSchema2020(const json::Value& schema, std::vector<unfollowedRef>* unfollowed);

// Whether the schema has a "$ref" anywhere: only then can reading it report anything.
bool mentionsRef(const json::Value& schema);

}  // namespace zorv::app
