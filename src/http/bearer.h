// The request stage that adds a bearer token. It sits only in front of the control-plane client,
// so the token never travels to MCP servers; and the standard transport follows no redirects, so
// it never travels to another origin either.
#pragma once

#include <memory>
#include <string>

#include "http/http.h"

namespace zorv::http {

struct bearerTransport : Transport {
  bearerTransport(std::string token_, std::shared_ptr<Transport> base_)
      : token(std::move(token_)), base(std::move(base_)) {}

  // Sends a copy of `request` whose "Authorization" is exactly "Bearer " + token.
  Result<Response> RoundTrip(const Request& request, const StreamOptions* stream = nullptr) override;

  const std::string token;  // as given: never trimmed or checked
  const std::shared_ptr<Transport> base;
};

}  // namespace zorv::http
