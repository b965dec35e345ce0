// Stands in for the Connect runtime in builds that do not have it yet; calls fail without traffic.
#include "connect/connect.h"

namespace zorv::connect {

UnaryClient::UnaryClient(http::Client* client, std::string url, const google::protobuf::MethodDescriptor* schema,
                         ClientOptions)
    : client_(client), url_(std::move(url)), schema_(schema) {}

Status UnaryClient::Call(const google::protobuf::Message&, const http::Headers&, google::protobuf::Message*,
                         http::Headers*, http::Headers*) const {
  return Error("no Connect runtime in this build");
}

}  // namespace zorv::connect
