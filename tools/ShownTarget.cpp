/*
 * Takes the password out of a database URI in the two places it may stand: after the user's name
 * before the host, and as a query parameter. A target without "://" is returned as given.
 */
#include "tools/ShownTarget.h"

#include "text/CaseFold.h"

#include <cstdlib>

namespace {

// A URI's parameter name as the client library reads it, %XX decoded.
std::string decoded(const std::string &text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A % without two characters after it is kept as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      plain.push_back(static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      plain.push_back(text[i]);
    }
  }
  return plain;
}

} // namespace

std::string shownTarget(const std::string &target) {
  const auto scheme = target.find("://");
  if (scheme == std::string::npos)
    return target;
  const auto start = scheme + 3;
  const auto query = target.find('?', start);
  std::string shown = target.substr(0, query);
  // user:password@host: the user stays.
  const auto hostEnd = shown.find('/', start);
  // The last @ before the path ends the user part, so u:a@b@host becomes u@host.
  const auto at = shown.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at != std::string::npos && at >= start) {
    const auto colon = shown.find(':', start);
    // A port's colon comes after the @, and no colon at all gives npos; neither is cut.
    if (colon < at)
      shown.erase(colon, at - colon);
  }
  if (query == std::string::npos)
    return shown;
  std::string parameters;
  for (std::size_t from = query + 1; from <= target.size();) {
    auto end = target.find('&', from);
    if (end == std::string::npos)
      end = target.size();
    const std::string parameter = target.substr(from, end - from);
    // Only the name is decoded and case-folded for comparing, so "pass%77ord" matches too;
    // parameters that stay keep their spelling.
    if (utf8::foldCase(decoded(parameter.substr(0, parameter.find('=')))) != "password")
      parameters += (parameters.empty() ? "" : "&") + parameter;
    from = end + 1;
  }
  return parameters.empty() ? shown : shown + "?" + parameters;
}
