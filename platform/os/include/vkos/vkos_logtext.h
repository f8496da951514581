// What the logs may show of a name=value item or an address. One home for
// every library and the client, so none of them shows a secret another hides.
#pragma once

#include <string>

namespace vkos {

// Whether an item or member of this name carries a secret. The name is split
// into words at camelCase, at digits and at every other character ("_", "-",
// ".", ...); the last word decides: token, password, passwd, pwd, pass,
// secret, key, auth, authorization, credential(s), signature, sign or
// cookie(s), in any case ("accessToken", "X-Amz-Signature", "servicePwd").
// A word written without separators counts when it ends in one of the words
// no ordinary word ends in ("refreshtoken", "userpassword", "mypwd") or is a
// usual key compound ("accesskey", "apikey"). Look-alikes stay readable:
// "tokenType", "keyframe", "keyword", "author", "bypass", "monkey".
bool isSecretName(const std::string& name);

// The address for a log: everything between "://" (or the start, without a
// scheme) and the address's last "@" shows as "***@" (a password may hold
// "/", "?", "#" or "@"; an "@" in a query value then hides the host as well,
// the safe loss), and the value of every name=value item after the host
// whose name is secret (as above) shows as "***". Items are those of the
// query (after "?", split at "&" and ";") and those cameras carry in the
// path ("/user=u&password=p/..."). Anything else stays as it is, so the line
// still says which stream it was.
std::string maskAddress(const std::string& address);

}  // namespace vkos
