// The program's records of tools and their input schemas, and the argument map sent in a call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "json/value.h"
#include "mcp/client.h"

namespace zorv::app {

struct schemaProp;

// How a tool's input schema is read. A server of the handshake revision gets the rules zorv has
// always applied, failures included; one of the stateless revision, JSON Schema 2020-12 as that
// revision asks of clients: more shapes understood, more kinds of flag, nothing refused.
enum class schemaRules : std::uint8_t { kHandshake, kJSONSchema2020 };

// Owns a property's nested items, which a schema can chain ten thousand levels deep. Letting go of
// such a chain takes the same small amount of stack at every length: the levels below are
// released one after another rather than each from inside the one above it.
class ItemsPtr : public std::shared_ptr<schemaProp> {
 public:
  using std::shared_ptr<schemaProp>::shared_ptr;
  using std::shared_ptr<schemaProp>::operator=;
  ItemsPtr() = default;
  ItemsPtr(std::shared_ptr<schemaProp> p) : std::shared_ptr<schemaProp>(std::move(p)) {}
  ItemsPtr(const ItemsPtr&) = default;
  ItemsPtr(ItemsPtr&&) = default;
  ItemsPtr& operator=(const ItemsPtr&) = default;
  ItemsPtr& operator=(ItemsPtr&&) = default;
  ~ItemsPtr();
};

// One property of a tool's input schema. Type and Description make its flag; Enum (or the Enum of
// Items, for an array) lists the values completion offers.
struct schemaProp {
  std::string Type;
  std::string Description;
  ItemsPtr Items;  // absent when the schema has none
  std::vector<std::string> Enum;
};

inline ItemsPtr::~ItemsPtr() {
  // Each level is detached from the one below before it goes, so its own destructor finds no
  // items left to release. A level someone else still holds stops the walk: it stays alive.
  std::shared_ptr<schemaProp> level = std::move(static_cast<std::shared_ptr<schemaProp>&>(*this));
  while (level && level.use_count() == 1) {
    std::shared_ptr<schemaProp> below = std::move(static_cast<std::shared_ptr<schemaProp>&>(level->Items));
    level = std::move(below);
  }
}

// A tool's JSON Schema for input, as decoded from "type", "properties" and "required".
struct inputSchema {
  std::string Type;
  std::map<std::string, schemaProp> Properties;
  std::vector<std::string> Required;
  // The rules it was read by, which also choose its flags' kinds.
  schemaRules Rules = schemaRules::kHandshake;

  // Exact, byte-for-byte membership of `name` in Required. Linear in Required: to ask for every
  // property, take RequiredNames once.
  bool isRequired(const std::string& name) const {
    for (const auto& r : Required)
      if (r == name) return true;
    return false;
  }
};

// The answers of isRequired for one schema, sorted once so that asking for each of its properties
// costs O(n log n) in all. Refers to the schema's Required, which must outlive it unchanged.
class RequiredNames {
 public:
  explicit RequiredNames(const inputSchema& schema) : names_(schema.Required.begin(), schema.Required.end()) {
    std::sort(names_.begin(), names_.end());
  }
  bool contains(std::string_view name) const { return std::binary_search(names_.begin(), names_.end(), name); }

 private:
  std::vector<std::string_view> names_;
};

// A tool's input schema as the server listed it, and the answer that holds it.
struct listedSchema {
  json::Value value;
  std::shared_ptr<const json::Document> document;
  schemaRules rules = schemaRules::kHandshake;
};

// One tool as its MCP server lists it.
struct mcpTool {
  std::string Name;         // full name, exactly as the server gives it
  std::string Description;  // empty when absent
  inputSchema InputSchema;  // empty while Listed holds it still to decode
  // A schema whose decoding waits for the tool's first use (toolSchema in discovery.h): a run
  // shows or calls one tool of a catalogue at most. Such a schema is known to decode.
  std::optional<listedSchema> Listed = std::nullopt;
  // What the call takes from the listing: the tool's hints, and its properties mirrored into
  // headers as the era of the listing found them (mcp::ListedTool).
  mcp::ListedTool ForCall = {};
};

// Property name (as the schema spells it) to the value of its flag; ordered by byte order of the
// name.
using ArgumentMap = std::map<std::string, cli::FlagValue>;

}  // namespace zorv::app
