#include "vkos/vkos_logtext.h"

#include <cstring>

namespace vkos {

namespace {

// Words that make a name secret when they are its last word.
const char* const kSecretWords[] = {"token",     "password",      "passwd",     "pwd",         "pass",
                                    "secret",    "key",           "auth",       "authorization",
                                    "credential", "credentials",  "signature",  "sign",
                                    "cookie",    "cookies"};
// Endings no ordinary word has: a run of letters ending so is a secret's
// name written without separators ("refreshtoken", "USERPASSWORD").
const char* const kSecretEndings[] = {"token",     "password",  "passwd",        "pwd",
                                      "secret",    "signature", "authorization", "credential",
                                      "credentials", "cookie",  "cookies"};
// "key", "pass", "auth" and "sign" end ordinary words too (monkey, bypass,
// design): written together they count only in the usual compounds.
const char* const kKeyCompounds[] = {"accesskey", "secretkey",  "apikey",  "appkey", "privatekey",
                                     "streamkey", "sessionkey", "authkey", "signkey", "aeskey",
                                     "clientkey", "passkey",    "masterkey"};

enum class CharKind { Lower, Upper, Digit, Other };

// ASCII only, whatever the process's locale.
CharKind kindOf(char c) {
  if (c >= 'a' && c <= 'z') return CharKind::Lower;
  if (c >= 'A' && c <= 'Z') return CharKind::Upper;
  if (c >= '0' && c <= '9') return CharKind::Digit;
  return CharKind::Other;
}

// The name's last two words that hold a letter, in lower case ("" when
// there are fewer).
struct LastWords {
  std::string last, before;
};

LastWords lastWords(const std::string& name) {
  std::string word;
  LastWords words;
  auto close = [&] {
    if (!word.empty()) {
      words.before = words.last;
      words.last = word;
    }
    word.clear();
  };
  bool wordHasLetter = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const CharKind k = kindOf(name[i]);
    if (k == CharKind::Other) {
      if (wordHasLetter) close();
      word.clear();
      wordHasLetter = false;
      continue;
    }
    if (i > 0 && !word.empty()) {
      const CharKind prev = kindOf(name[i - 1]);
      const bool camel = prev == CharKind::Lower && k == CharKind::Upper;
      // "APIKey": the last capital of a run starts the next word.
      const bool acronymEnd = prev == CharKind::Upper && k == CharKind::Upper && i + 1 < name.size() &&
                              kindOf(name[i + 1]) == CharKind::Lower;
      const bool digitEdge = (prev == CharKind::Digit) != (k == CharKind::Digit);
      if (camel || acronymEnd || digitEdge) {
        if (wordHasLetter) close();
        word.clear();
        wordHasLetter = false;
      }
    }
    word += k == CharKind::Upper ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (k != CharKind::Digit) wordHasLetter = true;
  }
  if (wordHasLetter) close();
  return words;
}

bool endsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// Ends a name: the item has no value.
bool endsName(char c) { return c == '?' || c == '&' || c == ';' || c == '/' || c == '#'; }

// Ends a value. In the query a "/" or "?" belongs to the value; in the path
// they start the next segment or the query.
bool endsValue(char c, bool query) {
  if (c == '&' || c == ';' || c == '#') return true;
  return !query && (c == '/' || c == '?');
}

bool isSecretWord(const std::string& word) {
  if (word.empty()) return false;
  for (const char* w : kSecretWords)
    if (word == w) return true;
  for (const char* w : kSecretEndings)
    if (endsWith(word, w)) return true;
  for (const char* w : kKeyCompounds)
    if (word == w) return true;
  return false;
}

}  // namespace

bool isSecretName(const std::string& name) {
  const LastWords words = lastWords(name);
  // "PassWord", "passWd": one word written in two.
  return isSecretWord(words.last) || (!words.before.empty() && isSecretWord(words.before + words.last));
}

std::string maskAddress(const std::string& address) {
  std::string s = address;
  const size_t scheme = s.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  // The last "@" of the whole address: a password may hold "/", "?", "#"
  // or "@" of its own, and a host never holds one.
  const size_t at = s.rfind('@');
  size_t hostStart = from;
  if (at != std::string::npos && at >= from) {
    s.replace(from, at - from, "***");
    hostStart = from + 4;
  }
  size_t hostEnd = s.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = s.size();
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
