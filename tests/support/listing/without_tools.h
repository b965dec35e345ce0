// The oracle for reading the control plane's listing without the servers' tools
// (zorv::app::parseListingWithoutTools): what the message's own parsing makes of a body.
#pragma once

#include <google/protobuf/message.h>

#include <string>

namespace zorv::testing {

// A way to read a ListMCPServersResponse body into a message of that type; false when it refuses.
using ListingParse = bool (*)(const std::string& body, google::protobuf::Message* message);

// The message's own parsing (ParseFromString), tools and all.
bool ParseWholeListing(const std::string& body, google::protobuf::Message* message);

// What `parse` makes of `body` once the tools are taken out: "fails", or the remaining message
// re-encoded. Two ways of reading agree on `body` when this gives the same for both.
std::string ReadWithoutTools(const std::string& body, ListingParse parse);

}  // namespace zorv::testing
