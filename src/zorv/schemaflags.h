// The flags of a tool command, one per property of the tool's input schema, and the argument map
// collected from the flags the user set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "zorv/types.h"

namespace zorv::json {
class Writer;
}  // namespace zorv::json

namespace zorv::app {

// The flag kind a property's "type" (and, for an array, its items' "type") selects under `rules`;
// anything unrecognised (case counts) is a string.
cli::FlagKind kindOf(const schemaProp& prop, schemaRules rules);

// A flag's value as the JSON its kind is sent as in a call's arguments.
void writeValue(json::Writer& w, const cli::FlagValue& value);

// A flag's value as an Mcp-Param header carries it; none for a kind that no header carries.
std::optional<std::string> headerValue(const cli::FlagValue& value);

// One property's flag as zorv declares it.
struct SchemaFlag {
  std::string property;  // as the schema spells it; the argument map's key
  std::string flag;      // long name, no shorthand
  cli::FlagKind kind = cli::FlagKind::kString;
  std::string usage;
  // The values the schema lists for the property ("enum"; for an array, its items' "enum"), offered
  // by completion; points into the schema. Null when it lists none.
  const std::vector<std::string>* choices = nullptr;
  // What the flag's values must be beyond what its kind reads (a JSON object, say); none when the
  // kind reads every value it takes.
  cli::Flag::Check check;
  // Why the property has no flag of its own, when it has none. A flag name can be declared only
  // once: the property first in byte order keeps it, and --help stays the built-in help flag so
  // that every tool's help remains reachable.
  enum class Fate { kDeclared, kTakenByProperty, kTakenByHelp } fate = Fate::kDeclared;
  std::string takenBy;  // the property holding the flag, for kTakenByProperty
};

// The flags of a schema's properties in byte order of property name.
std::vector<SchemaFlag> schemaFlags(const inputSchema& schema);

// The line zorv writes to standard error when a tool runs whose property `f` got no flag; empty
// when it has one.
std::string shadowedPropertyWarning(const std::string& tool, const SchemaFlag& f);

}  // namespace zorv::app
