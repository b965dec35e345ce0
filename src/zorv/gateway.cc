#include "zorv/gateway.h"

#include <google/protobuf/stubs/common.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/phases.h"
#include "quorlin/api/vyn/v1alpha1/mcp_server.connect.h"

namespace zorv::app {

namespace api = quorlin::api::vyn::v1alpha1;

namespace {

// The wire format as far as the listing's reader needs it. Each function answers false both for
// a malformed encoding and for one it leaves to the message's own parsing (groups, long tags):
// the reader then hands the whole body to that parsing, which has the last word.

bool readVarint(const char*& p, const char* end, std::uint64_t& v, int maxBytes) {
  v = 0;
  for (int i = 0; i < maxBytes && p != end; ++i) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= std::uint64_t{b & 0x7Fu} << (7 * i);
    if (b < 0x80) return true;
  }
  return false;
}

bool readTag(const char*& p, const char* end, std::uint64_t& tag) {
  return readVarint(p, end, tag, 5) && tag <= UINT32_MAX && (tag >> 3) != 0;
}

bool readLength(const char*& p, const char* end, std::uint64_t& n) {
  return readVarint(p, end, n, 5) && n <= static_cast<std::uint64_t>(end - p);
}

bool skipPayload(const char*& p, const char* end, std::uint64_t wireType) {
  std::uint64_t n;
  switch (wireType) {
    case 0: return readVarint(p, end, n, 10);
    case 1: n = 8; break;
    case 2:
      if (!readLength(p, end, n)) return false;
      break;
    case 5: n = 4; break;
    default: return false;
  }
  if (n > static_cast<std::uint64_t>(end - p)) return false;
  p += n;
  return true;
}

void appendVarint(std::string& out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out += static_cast<char>(v | 0x80);
  out += static_cast<char>(v);
}

// Whether the parsing of a string field takes `n` bytes at `p` as UTF-8. ASCII, which a listing
// nearly always is, is told a word at a time; anything else goes to protobuf's own check.
bool validUtf8(const char* p, std::size_t n) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    high |= w;
  }
  for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  return (high & 0x8080808080808080u) == 0 ||
         google::protobuf::internal::IsStructurallyValidUTF8(p, static_cast<int>(n));
}

// An MCPTool as its parsing accepts it for sure: name, description and input schema (fields 1 to
// 3, length-delimited) in valid UTF-8, nothing else.
bool plainTool(const char* p, const char* end) {
  while (p != end) {
    std::uint64_t tag, n;
    if (!readTag(p, end, tag) || (tag != 0x0A && tag != 0x12 && tag != 0x1A) || !readLength(p, end, n)) return false;
    if (!validUtf8(p, static_cast<std::size_t>(n))) return false;
    p += n;
  }
  return true;
}

// Appends an MCPServer's encoding without its tools (field 6).
bool appendServerWithoutTools(const char* p, const char* end, std::string& out) {
  while (p != end) {
    const char* field = p;
    std::uint64_t tag;
    if (!readTag(p, end, tag)) return false;
    if (tag == 0x32) {
      std::uint64_t n;
      if (!readLength(p, end, n) || !plainTool(p, p + n)) return false;
      p += n;
      continue;
    }
    if (!skipPayload(p, end, tag & 7)) return false;
    out.append(field, static_cast<std::size_t>(p - field));
  }
  return true;
}

// The body with the servers' tools cut out, every other byte kept in order; false when the body
// is not plainly a listing whose tools its parsing accepts.
bool withoutTools(std::string_view body, std::string& out) {
  const char* p = body.data();
  const char* end = p + body.size();
  std::string server;
  while (p != end) {
    const char* field = p;
    std::uint64_t tag;
    if (!readTag(p, end, tag)) return false;
    if (tag == 0x0A) {
      const char* length = p;
      std::uint64_t n;
      if (!readLength(p, end, n)) return false;
      server.clear();
      if (!appendServerWithoutTools(p, p + n, server)) return false;
      out.append(field, static_cast<std::size_t>(length - field));
      appendVarint(out, server.size());
      out += server;
      p += n;
      continue;
    }
    if (!skipPayload(p, end, tag & 7)) return false;
    out.append(field, static_cast<std::size_t>(p - field));
  }
  return true;
}

}  // namespace

bool parseListingWithoutTools(const std::string& body, google::protobuf::Message* message) {
  auto* listing = static_cast<api::ListMCPServersResponse*>(message);
  // Tools are most of a large listing and nobody reads them: when the body shows that parsing
  // them would succeed, the rest is parsed without them, which succeeds or fails as the whole.
  std::string rest;
  if (body.size() <= INT_MAX && withoutTools(body, rest)) return listing->ParseFromString(rest);
  if (!listing->ParseFromString(body)) return false;
  for (auto& s : *listing->mutable_mcp_servers())
    google::protobuf::RepeatedPtrField<api::MCPTool>().Swap(s.mutable_tools());
  return true;
}

Result<std::vector<api::MCPServer>> listServers(http::Client& client, const std::string& baseURL) {
  auto service = api::NewMCPServerServiceClient(&client, baseURL);
  constexpr std::string_view kMethod = "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers";
  const connect::UnaryClient* list = nullptr;
  for (const auto& p : service.procedures())
    if (p.url().size() >= kMethod.size() &&
        p.url().compare(p.url().size() - kMethod.size(), kMethod.size(), kMethod) == 0)
      list = &p;
  if (list == nullptr) return Error("listing MCP servers: the client has no ListMCPServers procedure");
  api::ListMCPServersResponse response;
  Status called = list->Call(api::ListMCPServersRequest(), {}, &response, nullptr, nullptr, &parseListingWithoutTools);
  ZORV_PHASE("listing decoded");
  if (!called.ok()) return Error::Wrap("listing MCP servers: ", called.error());
  std::vector<api::MCPServer> servers;
  for (auto& s : *response.mutable_mcp_servers())
    if (s.enabled()) servers.push_back(std::move(s));
  return servers;
}

}  // namespace zorv::app
