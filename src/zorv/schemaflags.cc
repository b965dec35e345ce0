#include "zorv/schemaflags.h"

#include <map>

#include "zorv/names.h"
#include "text/quote.h"

namespace zorv::app {

flagKind kindOfType(const std::string& type) {
  if (type == "number") return flagKind::kFloat;
  if (type == "integer") return flagKind::kInt;
  if (type == "boolean") return flagKind::kBool;
  if (type == "array") return flagKind::kStrings;
  return flagKind::kString;
}

std::vector<schemaFlag> schemaFlags(const inputSchema& schema) {
  std::vector<schemaFlag> out;
  out.reserve(schema.Properties.size());
  std::map<std::string, const std::string*> owners;  // flag name → property holding it
  const requiredNames required(schema);
  for (const auto& [name, prop] : schema.Properties) {
    schemaFlag f;
    f.property = name;
    f.flag = schemaNameToFlag(name);
    f.kind = kindOfType(prop.Type);
    f.usage = prop.Description.empty() ? name + " value" : prop.Description;
    if (required.contains(name)) f.usage += " (required)";
    if (f.kind == flagKind::kStrings) f.usage += " (comma-separated or repeated flag)";
    if (f.flag == "help") {
      f.fate = schemaFlag::Fate::kTakenByHelp;
    } else if (auto [it, fresh] = owners.emplace(f.flag, &name); !fresh) {
      f.fate = schemaFlag::Fate::kTakenByProperty;
      f.takenBy = *it->second;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string shadowedPropertyWarning(const std::string& tool, const schemaFlag& f) {
  switch (f.fate) {
    case schemaFlag::Fate::kDeclared:
      return {};
    case schemaFlag::Fate::kTakenByHelp:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) +
             " cannot be set: its flag --help is the built-in help flag\n";
    case schemaFlag::Fate::kTakenByProperty:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) + " cannot be set: its flag --" +
             f.flag + " sets property " + text::Quote(f.takenBy) + "\n";
  }
  return {};
}

}  // namespace zorv::app
