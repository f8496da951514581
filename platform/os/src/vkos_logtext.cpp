#include "vkos/vkos_logtext.h"

#include <cstring>
#include <vector>

namespace vkos {

namespace {

// Words that make a name secret wherever they stand in it, also in the
// plural, and also written together with a word before them ("refreshtoken",
// "USERPASSWORD", "mypwd"): no ordinary word ends so.
const char* const kSecretWords[] = {"token",         "password",   "passwd",     "pwd",         "passphrase",
                                    "passcode",      "secret",     "credential", "cookie",      "signature",
                                    "authorization", "sessionid",  "jsessionid", "smscode",     "verifycode",
                                    "verificationcode", "authcode", "captcha"};
// Secret only as a whole word, wherever it stands ("otp", "otpCode"), not at
// the end of another ("hotp" aside, words ending so are ordinary ones).
const char* const kSecretWholeWords[] = {"otp"};
// "key", "pass", "auth" and "sign" begin and end ordinary words and names
// too (keyFrame, keyId, signIn, bypass, design): they count only as the
// name's last word, written apart or in the usual compounds.
const char* const kLastWords[] = {"key", "pass", "auth", "sign"};
const char* const kKeyCompounds[] = {"accesskey", "secretkey",  "apikey",  "appkey", "privatekey",
                                     "streamkey", "sessionkey", "authkey", "signkey", "aeskey",
                                     "clientkey", "passkey",    "masterkey"};
// Words that, right after a secret word, say something about the secret
// rather than hold it ("tokenType", "passwordExpireTime", "pwdLength").
const char* const kDescribingWords[] = {"type",   "expire", "expires", "expiry", "time",   "length",
                                        "count",  "rule",   "policy",  "strength", "url", "status",
                                        "enabled", "required"};
enum class CharKind { Lower, Upper, Digit, Other };

// ASCII only, whatever the process's locale.
CharKind kindOf(char c) {
  if (c >= 'a' && c <= 'z') return CharKind::Lower;
  if (c >= 'A' && c <= 'Z') return CharKind::Upper;
  if (c >= '0' && c <= '9') return CharKind::Digit;
  return CharKind::Other;
}

// One word of a name. A type of this file's own, so the library that embeds
// this code exports no container code for it.
struct Word {
  std::string text;
};

// The name's words that hold a letter, in lower case, split at camelCase,
// at digits and at every other character.
std::vector<Word> wordsOf(const std::string& name) {
  std::vector<Word> words;
  std::string word;
  bool wordHasLetter = false;
  auto close = [&] {
    if (wordHasLetter) words.push_back(Word{word});
    word.clear();
    wordHasLetter = false;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const CharKind k = kindOf(name[i]);
    if (k == CharKind::Other) {
      close();
      continue;
    }
    if (i > 0 && !word.empty()) {
      const CharKind prev = kindOf(name[i - 1]);
      const bool camel = prev == CharKind::Lower && k == CharKind::Upper;
      // "APIKey": the last capital of a run starts the next word.
      const bool acronymEnd = prev == CharKind::Upper && k == CharKind::Upper && i + 1 < name.size() &&
                              kindOf(name[i + 1]) == CharKind::Lower;
      const bool digitEdge = (prev == CharKind::Digit) != (k == CharKind::Digit);
      if (camel || acronymEnd || digitEdge) close();
    }
    word += k == CharKind::Upper ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (k != CharKind::Digit) wordHasLetter = true;
  }
  close();
  return words;
}

bool endsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

template <size_t N>
bool isOneOf(const std::string& word, const char* const (&list)[N]) {
  for (const char* w : list)
    if (word == w) return true;
  return false;
}

// A secret word anywhere in a name: one of kSecretWords, alone or ending a
// word written together, or a whole kSecretWholeWords; plurals too.
bool isSecretWord(const std::string& word) {
  if (word.empty()) return false;
  const bool plural = word.size() > 1 && word.back() == 's';
  const std::string singular = plural ? word.substr(0, word.size() - 1) : std::string();
  for (const char* w : kSecretWords)
    if (endsWith(word, w) || (plural && endsWith(singular, w))) return true;
  return isOneOf(word, kSecretWholeWords) || (plural && isOneOf(singular, kSecretWholeWords));
}

bool isLastWordSecret(const std::string& word) {
  return isOneOf(word, kLastWords) || isOneOf(word, kKeyCompounds) || isSecretWord(word);
}

// Ends a name: the item has no value.
bool endsName(char c) { return c == '?' || c == '&' || c == ';' || c == '/' || c == '#'; }

// Ends a value. In the query a "/" or "?" belongs to the value; in the path
// they start the next segment or the query.
bool endsValue(char c, bool query) {
  if (c == '&' || c == ';' || c == '#') return true;
  return !query && (c == '/' || c == '?');
}

// Marks the value of every item with a secret name from `start` on. Items
// start at "?", "&", ";" and, in the path, "/". When `unsure` (an "@" stands
// where it may be the end of the user part or part of the path or query), it
// reads the text every way at once: "/" starts an item in the query too, a
// value runs to "&", ";" or "#" even in the path, and the inside of a value
// that is not hidden is read for items as well.
void hideSecretItems(const std::string& s, size_t start, bool unsure, std::vector<bool>& hidden) {
  bool query = false;
  for (size_t i = start; i < s.size();) {
    const char c = s[i];
    if (c == '?') query = true;
    const bool startsItem = c == '?' || c == '&' || c == ';' || ((unsure || !query) && c == '/');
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
    while (end < s.size() && !endsValue(s[end], unsure || query)) ++end;
    if (end > eq + 1 && isSecretName(s.substr(name, eq - name))) {
      for (size_t k = eq + 1; k < end; ++k) hidden[k] = true;
      i = end;
    } else {
      i = unsure ? eq + 1 : end;
    }
  }
}

}  // namespace

bool isSecretName(const std::string& name) {
  const std::vector<Word> words = wordsOf(name);
  const size_t n = words.size();
  for (size_t i = 0; i < n; ++i) {
    // A secret word written in two ("PassWord", "smsCode", "sessionId")
    // counts as one.
    size_t last = i;
    bool secret = isSecretWord(words[i].text);
    if (!secret && i + 1 < n && isSecretWord(words[i].text + words[i + 1].text)) {
      secret = true;
      last = i + 1;
    }
    if (!secret) {
      if (i + 1 == n && isLastWordSecret(words[i].text)) return true;
      continue;
    }
    if (last + 1 == n) return true;
    const std::string& next = words[last + 1].text;
    if (isOneOf(next, kDescribingWords)) continue;
    return true;
  }
  return false;
}

std::string maskAddress(const std::string& address) {
  const std::string& s = address;
  const size_t scheme = s.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  // A host never holds an "@", but a password may hold "/", "?", "#" or "@"
  // of its own, and a path or query may hold an "@" too.
  const size_t at = s.rfind('@');
  const bool hasAt = at != std::string::npos && at >= from;
  const size_t firstDelim = s.find_first_of("/?#", from);
  // Only when every "@" comes before the first "/", "?" or "#" is the user
  // part certain; otherwise everything up to the last "@" is hidden and the
  // rest read every way it may be meant.
  const bool unsure = hasAt && firstDelim != std::string::npos && firstDelim < at;
  std::vector<bool> hidden(s.size(), false);
  if (hasAt)
    for (size_t k = from; k < at; ++k) hidden[k] = true;
  size_t itemsFrom;
  if (unsure)
    itemsFrom = firstDelim;
  else {
    const size_t hostEnd = s.find_first_of("/?#", hasAt ? at + 1 : from);
    itemsFrom = hostEnd == std::string::npos ? s.size() : hostEnd;
  }
  hideSecretItems(s, itemsFrom, unsure, hidden);

  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (!hidden[i]) {
      out += s[i++];
      continue;
    }
    out += "***";
    while (i < s.size() && hidden[i]) ++i;
  }
  return out;
}

}  // namespace vkos
