#include "mcp/param_headers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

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

// Header names, which are ASCII tokens, hashed and compared without regard to case.
struct FoldedHash {
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 14695981039346656037u;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211u;
    return static_cast<std::size_t>(h);
  }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
  }
};
// The names of the annotations met so far; the views point into the schema's document.
using NameSet = std::unordered_set<std::string_view, FoldedHash, FoldedEqual>;

// Keywords whose values are data, not schemas: an "x-mcp-header" key inside them annotates nothing.
bool HoldsData(std::string_view key) {
  return key == "default" || key == "const" || key == "enum" || key == "examples" || key == "x-mcp-header";
}

struct Node {
  json::Value value;
  std::ptrdiff_t parent;  // index of the property this one is nested in, -1 at the root
  std::string_view name;  // the property name, for properties
  bool reachable;         // reached from the root through "properties" alone
  bool named;             // a property name other than "" stands on the way from the root
};

// The property names on the way from the root to node i (keywords between them left out), as an
// error names them: "a.b.c". Only a failure asks for it, so an annotation deep down a chain of
// properties costs no copy of the chain.
std::string PathText(const std::vector<Node>& nodes, std::ptrdiff_t i) {
  std::vector<std::string_view> path;
  for (; i >= 0; i = nodes[i].parent) {
    if (!nodes[i].name.empty()) path.push_back(nodes[i].name);
  }
  std::string text;
  for (auto p = path.rbegin(); p != path.rend(); ++p) {
    if (!text.empty()) text += '.';
    text += *p;
  }
  return text;
}

// Checks the annotation of node i against the revision's rules. `used` holds the names of the
// annotations before it: hashed, so that the check for repeats stays linear in their number.
Status Check(const std::vector<Node>& nodes, std::ptrdiff_t i, const json::Value& annotation, NameSet& used,
             ParamHeader& out) {
  const Node& node = nodes[i];
  auto fail = [&](const std::string& what) {
    const std::string path = PathText(nodes, i);
    return Error("x-mcp-header " +
                 (path.empty() ? std::string("of the schema itself") : "of property " + text::Quote(path)) + ": " +
                 what);
  };
  if (!node.reachable || !node.named) return fail("not on a property reached through \"properties\" alone");
  if (!annotation.is_string()) return fail("not a string");
  std::string_view name = annotation.as_string();
  if (name.empty()) return fail("empty");
  if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return fail(text::Quote(name) + " is not a header name");
  if (!used.insert(name).second) return fail(text::Quote(name) + " is used twice");
  auto type = node.value.Find("type");
  std::string_view type_name = type && type->is_string() ? type->as_string() : std::string_view();
  if (type_name != "string" && type_name != "integer" && type_name != "boolean") {
    return fail("the property's type is not string, integer or boolean");
  }
  out.name = std::string(name);
  out.type = std::string(type_name);
  return Status::Ok();
}

}  // namespace

Result<std::vector<ParamHeader>> ParamHeaders(const json::Value& input_schema) {
  std::vector<ParamHeader> found;
  NameSet used;
  std::vector<Node> nodes{{input_schema, -1, {}, true, false}};
  // Nodes are visited in the order they were added; each object's values are added after it.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const json::Value v = nodes[i].value;
    if (v.is_array()) {
      for (json::Value e : v.elements()) {
        if (e.is_object() || e.is_array())
          nodes.push_back({e, static_cast<std::ptrdiff_t>(i), {}, false, nodes[i].named});
      }
      continue;
    }
    if (!v.is_object()) continue;
    if (auto annotation = v.Find("x-mcp-header")) {
      ParamHeader header;
      if (Status st = Check(nodes, static_cast<std::ptrdiff_t>(i), *annotation, used, header); !st.ok()) {
        return st.error();
      }
      // Reached through "properties" alone and nested in the root: a top-level property.
      if (nodes[i].parent == 0) {
        header.property = std::string(nodes[i].name);
        found.push_back(std::move(header));
      }
    }
    for (const auto& [key, value] : v.members()) {
      if (HoldsData(key)) continue;
      if (key == "properties" && value.is_object()) {
        for (const auto& [name, property] : value.members()) {
          if (property.is_object() || property.is_array()) {
            nodes.push_back(
                {property, static_cast<std::ptrdiff_t>(i), name, nodes[i].reachable, nodes[i].named || !name.empty()});
          }
        }
      } else if (value.is_object() || value.is_array()) {
        nodes.push_back({value, static_cast<std::ptrdiff_t>(i), {}, false, nodes[i].named});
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
