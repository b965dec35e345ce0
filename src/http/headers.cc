#include <strings.h>

#include <algorithm>

#include "http/http.h"

namespace zorv::http {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string_view Headers::Get(std::string_view name) const {
  for (const auto& h : fields_) {
    if (SameName(h.name, name)) return h.value;
  }
  return {};
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const Header& h) { return SameName(h.name, name); });
}

void Headers::Set(std::string name, std::string value) {
  auto first = std::find_if(fields_.begin(), fields_.end(), [&](const Header& h) { return SameName(h.name, name); });
  if (first == fields_.end()) {
    fields_.push_back({std::move(name), std::move(value)});
    return;
  }
  first->value = std::move(value);
  auto index = first - fields_.begin();
  fields_.erase(std::remove_if(fields_.begin() + index + 1, fields_.end(),
                               [&](const Header& h) { return SameName(h.name, name); }),
                fields_.end());
}

void Headers::Add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

std::string_view Headers::FirstUnsendable() const {
  for (const auto& h : fields_) {
    if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return h.name;
  }
  return {};
}

}  // namespace zorv::http
