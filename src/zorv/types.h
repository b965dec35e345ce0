// The program's records of tools and their input schemas, and the argument map sent in a call.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/flags.h"

namespace zorv::app {

// One property of a tool's input schema. Only Type and Description are used; Items and Enum are
// decoded for completeness.
struct schemaProp {
  std::string Type;
  std::string Description;
  std::shared_ptr<schemaProp> Items;  // absent when the schema has none
  std::vector<std::string> Enum;
};

// A tool's JSON Schema for input, as decoded from "type", "properties" and "required".
struct inputSchema {
  std::string Type;
  std::map<std::string, schemaProp> Properties;
  std::vector<std::string> Required;

  // Exact, byte-for-byte membership of `name` in Required.
  bool isRequired(const std::string& name) const {
    for (const auto& r : Required)
      if (r == name) return true;
    return false;
  }
};

// One tool as its MCP server lists it.
struct mcpTool {
  std::string Name;         // full name, exactly as the server gives it
  std::string Description;  // empty when absent
  inputSchema InputSchema;
};

// Property name (as the schema spells it) to the value of its flag; ordered by byte order of the
// name.
using ArgumentMap = std::map<std::string, cli::FlagValue>;

}  // namespace zorv::app
