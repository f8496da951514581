#include "vkos/vkos_logtext.h"

#include <cctype>
#include <cstring>

namespace vkos {

namespace {

const char* const kSecretWords[] = {"token", "pass", "pwd", "key", "auth", "secret"};

// Ends a name: the item has no value.
bool endsName(char c) { return c == '?' || c == '&' || c == ';' || c == '/' || c == '#'; }

// Ends a value. In the query a "/" or "?" belongs to the value; in the path
// they start the next segment or the query.
bool endsValue(char c, bool query) {
  if (c == '&' || c == ';' || c == '#') return true;
  return !query && (c == '/' || c == '?');
}

}  // namespace

bool isSecretName(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* w : kSecretWords)
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

std::string maskAddress(const std::string& address) {
  std::string s = address;
  const size_t scheme = s.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t hostEnd = s.find_first_of("/?#", from);
  if (hostEnd == std::string::npos) hostEnd = s.size();
  // The last "@" of the authority: a password may hold one of its own.
  const size_t at = hostEnd > from ? s.rfind('@', hostEnd - 1) : std::string::npos;
  if (at != std::string::npos && at >= from) {
    s.replace(from, at - from, "***");
    hostEnd = from + 3 + (hostEnd - at);
  }
  bool query = false;
  for (size_t i = hostEnd; i < s.size();) {
    const char c = s[i];
    if (c == '?') query = true;
    const bool startsItem = c == '?' || c == '&' || c == ';' || (!query && c == '/');
    if (!startsItem) {
      ++i;
      continue;
    }
    const size_t name = i + 1;
    size_t eq = name;
    while (eq < s.size() && s[eq] != '=' && !endsName(s[eq])) ++eq;
    if (eq >= s.size() || s[eq] != '=') {
      i = eq;
      continue;
    }
    size_t end = eq + 1;
    while (end < s.size() && !endsValue(s[end], query)) ++end;
    if (end > eq + 1 && isSecretName(s.substr(name, eq - name))) {
      s.replace(eq + 1, end - eq - 1, "***");
      end = eq + 4;
    }
    i = end;
  }
  return s;
}

}  // namespace vkos
