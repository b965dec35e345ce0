#include "zorv/names.h"

#include <set>
#include <unordered_map>

#include "text/unicode.h"
#include "text/utf8.h"

namespace zorv::app {

std::string targetedServer(const std::vector<std::string>& arguments, const std::vector<std::string>& serverNames) {
  const std::set<std::string_view> names(serverNames.begin(), serverNames.end());
  auto known = [&](const std::string& s) { return names.count(s) ? s : std::string(); };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (!a.empty() && a[0] == '-') continue;
    if (a == "help") return i + 1 < arguments.size() ? known(arguments[i + 1]) : std::string();
    if (a == "completion") return {};
    return known(a);
  }
  return {};
}

std::string serverURL(std::string_view baseURL, std::string_view name, std::string_view url) {
  if (!url.empty()) return std::string(url);
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.remove_suffix(1);
  std::string out(baseURL);
  out += "/mcp/v1/";
  out += name;
  return out;
}

std::string firstLine(std::string_view text) {
  if (auto lf = text.find('\n'); lf != std::string_view::npos) text = text.substr(0, lf);
  return std::string(text::TrimSpace(text));
}

namespace {

// The tool name without "<server>_"; the whole name when that prefix is absent (R may be empty).
std::string_view withoutPrefix(std::string_view server, std::string_view tool, bool* hadPrefix) {
  *hadPrefix = tool.size() > server.size() && tool.substr(0, server.size()) == server && tool[server.size()] == '_';
  return *hadPrefix ? tool.substr(server.size() + 1) : tool;
}

std::string_view lastPiece(std::string_view r) {
  auto us = r.rfind('_');
  return us == std::string_view::npos ? r : r.substr(us + 1);
}

}  // namespace

std::string simplifyToolName(std::string_view server, std::string_view tool) {
  bool hadPrefix;
  std::string_view r = withoutPrefix(server, tool, &hadPrefix);
  if (r.empty() || !hadPrefix) return text::ToLowerSimple(tool);
  // A remainder ending in "_" (github_create_) has an empty last piece, a name no command line
  // can select. It gets its whole name, as a tool named only by the prefix does: a shortened name
  // (create) could take the command of another tool (github_create) listed after it.
  std::string_view last = lastPiece(r);
  return text::ToLowerSimple(last.empty() ? tool : last);
}

std::vector<std::string> deduplicateNames(std::string_view server, const std::vector<mcpTool>& tools) {
  std::vector<std::string> shortNames;
  shortNames.reserve(tools.size());
  for (const auto& t : tools) shortNames.push_back(simplifyToolName(server, t.Name));
  std::unordered_map<std::string_view, int> counts(shortNames.size());
  for (const auto& s : shortNames) ++counts[s];
  std::unordered_map<std::string_view, std::size_t> firstListed(tools.size());
  std::vector<std::string> out(tools.size());
  for (size_t i = 0; i < tools.size(); ++i) {
    const std::string& full = tools[i].Name;
    // A repeated full name keeps the name its first listing got.
    if (auto [first, added] = firstListed.try_emplace(full, i); !added) {
      out[i] = out[first->second];
      continue;
    }
    if (counts[shortNames[i]] == 1) {
      out[i] = shortNames[i];
      continue;
    }
    bool hadPrefix;
    std::string_view r = withoutPrefix(server, full, &hadPrefix);
    std::string name;
    if (auto us = r.rfind('_'); us == std::string_view::npos) {
      name = text::ToLowerSimple(r);
    } else {
      std::string_view head = r.substr(0, us);
      name = text::ToLowerSimple(lastPiece(head));
      name += '-';
      name += text::ToLowerSimple(r.substr(us + 1));
    }
    if (name.empty()) name = text::ToLowerSimple(full);  // only the prefix: R is empty
    out[i] = std::move(name);
  }
  return out;
}

std::string schemaNameToFlag(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size();) {
    const auto [c, width] = text::DecodeRune(name.substr(i));
    const bool first = i == 0;
    i += width;
    if (!first && c >= 'A' && c <= 'Z') {
      out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == '_') {
      out += '-';
    } else {
      text::AppendRune(out, c);
    }
  }
  return text::ToLowerSimple(out);
}

}  // namespace zorv::app
