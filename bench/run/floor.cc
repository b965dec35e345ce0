// The floor for a whole zorv run: the same HTTP exchanges as `zorv <server> <tool> ...` (one
// control-plane call, then two MCP sessions: list tools, call the tool) made by one process with
// libcurl and one kept-alive connection, doing nothing else. zorv's own cost is its time above this.
//
//   bench_run_floor <gateway base URL> [<server name> [<tool name> <arguments JSON>]]
//
// With the base URL alone it makes only the control-plane call, the floor for `zorv --help`; with a
// server name too, the listing and one tools/list session, the floor for `zorv <server> --help` and
// for completing that server's tools (`zorv __complete <server> ""`).
#include <curl/curl.h>
#include <strings.h>

#include <cstdio>
#include <string>

namespace {

struct Exchange {
  std::string body;
  std::string session;
};

size_t onBody(char* p, size_t size, size_t n, void* user) {
  static_cast<Exchange*>(user)->body.append(p, size * n);
  return size * n;
}

size_t onHeader(char* p, size_t size, size_t n, void* user) {
  std::string line(p, size * n);
  const std::string name = "mcp-session-id:";
  if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
    std::string v = line.substr(name.size());
    while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    static_cast<Exchange*>(user)->session = v;
  }
  return size * n;
}

bool exchange(CURL* c, const char* method, const std::string& url, const std::string& body,
              const std::string& contentType, const std::string& session, Exchange* out) {
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
  if (std::string(method) == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_slist* h = nullptr;
  if (!contentType.empty()) h = curl_slist_append(h, ("Content-Type: " + contentType).c_str());
  if (contentType == "application/proto") {
    h = curl_slist_append(h, "Connect-Protocol-Version: 1");
    h = curl_slist_append(h, "Accept-Encoding: gzip");
  } else {
    h = curl_slist_append(h, "Accept: application/json, text/event-stream");
  }
  if (!session.empty()) {
    h = curl_slist_append(h, ("Mcp-Session-Id: " + session).c_str());
    h = curl_slist_append(h, "Mcp-Protocol-Version: 2025-06-18");
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, out);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(h);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status >= 400) {
    std::fprintf(stderr, "%s %s: %s, status %ld\n", method, url.c_str(), curl_easy_strerror(rc), status);
    return false;
  }
  return true;
}

bool session(CURL* c, const std::string& url, const std::string& request, std::string* result) {
  Exchange init;
  const std::string initialize =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"zorv","version":"0.1.0"}}})";
  if (!exchange(c, "POST", url, initialize, "application/json", "", &init)) return false;
  Exchange ack, call, bye;
  return exchange(c, "POST", url, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "application/json",
                  init.session, &ack) &&
         exchange(c, "POST", url, request, "application/json", init.session, &call) && (*result = call.body, true) &&
         exchange(c, "DELETE", url, "", "", init.session, &bye);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s BASE_URL [SERVER [TOOL ARGUMENTS_JSON]]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* c = curl_easy_init();
  Exchange listing;
  bool ok = exchange(c, "POST", base + "/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers", "",
                     "application/proto", "", &listing);
  if (argc == 2) {
    curl_easy_cleanup(c);
    curl_global_cleanup();
    return ok ? 0 : 1;
  }
  const std::string server = argv[2];
  const std::string url = base + "/mcp/v1/" + server;
  std::string tools, result;
  ok = ok && session(c, url, R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})", &tools);
  if (argc == 3) {
    curl_easy_cleanup(c);
    curl_global_cleanup();
    return ok ? 0 : 1;
  }
  const std::string tool = argv[3], arguments = argv[4];
  ok = ok && session(c, url,
                     R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                         R"(","arguments":)" + arguments + "}}",
                     &result);
  if (ok) std::fwrite(result.data(), 1, result.size(), stdout);
  curl_easy_cleanup(c);
  curl_global_cleanup();
  return ok ? 0 : 1;
}
