#include "http/bearer.h"

namespace zorv::http {

Result<Response> bearerTransport::RoundTrip(const Request& request, const StreamOptions* stream) {
  Request copy = request;
  copy.headers.Set("Authorization", "Bearer " + token);
  return base->RoundTrip(copy, stream);
}

}  // namespace zorv::http
