#include "mcp/param_headers.h"

#include <algorithm>
#include <cstddef>

#include "text/base64.h"
#include "text/quote.h"

namespace zorv::mcp {
namespace {

// RFC 9110's tchar: the characters of a header name.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Keywords whose values are data, not schemas: an "x-mcp-header" key inside them annotates nothing.
bool HoldsData(std::string_view key) {
  return key == "default" || key == "const" || key == "enum" || key == "examples" || key == "x-mcp-header";
}

struct Node {
  json::Value value;
  std::ptrdiff_t parent;  // index of the property this one is nested in, -1 at the root
  std::string_view name;  // the property name, for properties
  bool reachable;         // reached from the root through "properties" alone
};

// The property names on the way from the root to node i (keywords between them left out).
std::vector<std::string> PathOf(const std::vector<Node>& nodes, std::ptrdiff_t i) {
  std::vector<std::string> path;
  for (; i >= 0; i = nodes[i].parent) {
    if (!nodes[i].name.empty()) path.emplace_back(nodes[i].name);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::string PathText(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& p : path) text += (text.empty() ? "" : ".") + p;
  return text::Quote(text);
}

Status Check(const std::vector<Node>& nodes, std::ptrdiff_t i, const json::Value& annotation,
             const std::vector<ParamHeader>& found, ParamHeader& out) {
  const Node& node = nodes[i];
  out.path = PathOf(nodes, i);
  const std::string where =
      "x-mcp-header " + (out.path.empty() ? std::string("of the schema itself") : "of property " + PathText(out.path));
  if (!node.reachable || out.path.empty())
    return Error(where + ": not on a property reached through \"properties\" alone");
  if (!annotation.is_string()) return Error(where + ": not a string");
  out.name = std::string(annotation.as_string());
  if (out.name.empty()) return Error(where + ": empty");
  if (!std::all_of(out.name.begin(), out.name.end(), IsTokenChar)) {
    return Error(where + ": " + text::Quote(out.name) + " is not a header name");
  }
  for (const auto& other : found) {
    if (EqualFold(other.name, out.name)) return Error(where + ": " + text::Quote(out.name) + " is used twice");
  }
  auto type = node.value.Find("type");
  out.type = type && type->is_string() ? std::string(type->as_string()) : std::string();
  if (out.type != "string" && out.type != "integer" && out.type != "boolean") {
    return Error(where + ": the property's type is not string, integer or boolean");
  }
  return Status::Ok();
}

}  // namespace

Result<std::vector<ParamHeader>> ParamHeaders(const json::Value& input_schema) {
  std::vector<ParamHeader> found;
  std::vector<Node> nodes{{input_schema, -1, {}, true}};
  // Nodes are visited in the order they were added; each object's values are added after it.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const json::Value v = nodes[i].value;
    if (v.is_array()) {
      for (json::Value e : v.elements()) {
        if (e.is_object() || e.is_array()) nodes.push_back({e, static_cast<std::ptrdiff_t>(i), {}, false});
      }
      continue;
    }
    if (!v.is_object()) continue;
    if (auto annotation = v.Find("x-mcp-header")) {
      ParamHeader header;
      if (Status st = Check(nodes, static_cast<std::ptrdiff_t>(i), *annotation, found, header); !st.ok()) {
        return st.error();
      }
      found.push_back(std::move(header));
    }
    for (const auto& [key, value] : v.members()) {
      if (HoldsData(key)) continue;
      if (key == "properties" && value.is_object()) {
        for (const auto& [name, property] : value.members()) {
          if (property.is_object() || property.is_array()) {
            nodes.push_back({property, static_cast<std::ptrdiff_t>(i), name, nodes[i].reachable});
          }
        }
      } else if (value.is_object() || value.is_array()) {
        nodes.push_back({value, static_cast<std::ptrdiff_t>(i), {}, false});
      }
    }
  }
  return found;
}

std::string HeaderValue(std::string_view value) {
  constexpr std::string_view kPrefix = "=?base64?", kSuffix = "?=";
  bool plain = !value.empty() && value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
               value.back() != '\t' &&
               std::all_of(value.begin(), value.end(), [](char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }) &&
               !(value.starts_with(kPrefix) && value.ends_with(kSuffix));
  if (plain) return std::string(value);
  return std::string(kPrefix) + text::EncodeBase64(value) + std::string(kSuffix);
}

}  // namespace zorv::mcp
