// What the logs may show of a name=value item or an address. One home for
// every library and the client, so none of them shows a secret another hides.
#pragma once

#include <string>

namespace vkos {

// Whether an item or member of this name carries a secret. The name is split
// into words at camelCase, at digits and at every other character ("_", "-",
// ".", ...). It is secret when any word is a secret word: token, password,
// passwd, pwd, passphrase, passcode, secret, credential, cookie, signature,
// authorization, a session id (sessionId, jsessionid) or a one-time code
// (smscode, verifyCode, verificationCode, authCode, captcha, otp), in any
// case, in the plural, written in two ("PassWord") or at the end of a word
// written without separators ("refreshtoken", "mypwd"). A secret word right
// before a word that describes the secret rather than holds it (type,
// expire(s), expiry, time, length, count, rule, policy, strength, url,
// status, enabled, required) leaves the name readable: "tokenType",
// "passwordExpireTime", "pwdLength"; "passwordConfirm", "tokenValue" stay
// secret. key, pass, auth and sign, which begin ordinary names, count only
// as the last word ("apiKey", "sign"; "keyFrame", "signIn" stay readable), as
// do the usual key compounds ("accesskey"). Look-alikes stay readable:
// "keyframe", "keyword", "author", "bypass", "monkey", "passengerCount".
bool isSecretName(const std::string& name);

// The address for a log: the user part (between "://", or the start without
// a scheme, and the "@" that ends it) shows as "***", and the value of every
// name=value item after the host whose name is secret (as above) shows as
// "***". Items are those of the query (after "?", split at "&" and ";") and
// those cameras carry in the path ("/user=u&password=p/..."). A password may
// hold "/", "?", "#" or "@" and a path or query may hold an "@": when an "@"
// follows the first "/", "?" or "#", everything up to the last "@" is hidden
// (host and path with it, the safe loss) and the rest is read every way it
// may be meant, so no secret item after the "@" and no tail of a secret value
// before it shows. Anything else stays as it is, so the line still says
// which stream it was.
std::string maskAddress(const std::string& address);

}  // namespace vkos
