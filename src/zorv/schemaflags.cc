#include "zorv/schemaflags.h"

#include <map>

#include "text/quote.h"
#include "zorv/names.h"

namespace zorv::app {

cli::FlagKind kindOfType(const std::string& type) {
  if (type == "number") return cli::FlagKind::kFloat64;
  if (type == "integer") return cli::FlagKind::kInt64;
  if (type == "boolean") return cli::FlagKind::kBool;
  if (type == "array") return cli::FlagKind::kStringList;
  return cli::FlagKind::kString;
}

std::vector<SchemaFlag> schemaFlags(const inputSchema& schema) {
  std::vector<SchemaFlag> out;
  out.reserve(schema.Properties.size());
  std::map<std::string, const std::string*> owners;  // flag name → property holding it
  const RequiredNames required(schema);
  for (const auto& [name, prop] : schema.Properties) {
    SchemaFlag f;
    f.property = name;
    f.flag = schemaNameToFlag(name);
    f.kind = kindOfType(prop.Type);
    f.usage = prop.Description.empty() ? name + " value" : prop.Description;
    if (required.contains(name)) f.usage += " (required)";
    if (f.kind == cli::FlagKind::kStringList) f.usage += " (comma-separated or repeated flag)";
    const std::vector<std::string>* choices = &prop.Enum;
    if (f.kind == cli::FlagKind::kStringList) choices = prop.Items ? &prop.Items->Enum : nullptr;
    if (choices != nullptr && !choices->empty()) f.choices = choices;
    if (f.flag == "help") {
      f.fate = SchemaFlag::Fate::kTakenByHelp;
    } else if (auto [it, fresh] = owners.emplace(f.flag, &name); !fresh) {
      f.fate = SchemaFlag::Fate::kTakenByProperty;
      f.takenBy = *it->second;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::string shadowedPropertyWarning(const std::string& tool, const SchemaFlag& f) {
  switch (f.fate) {
    case SchemaFlag::Fate::kDeclared: return {};
    case SchemaFlag::Fate::kTakenByHelp:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) +
             " cannot be set: its flag --help is the built-in help flag\n";
    case SchemaFlag::Fate::kTakenByProperty:
      return "warning: tool " + text::Quote(tool) + ": property " + text::Quote(f.property) +
             " cannot be set: its flag --" + f.flag + " sets property " + text::Quote(f.takenBy) + "\n";
  }
  return {};
}

}  // namespace zorv::app
