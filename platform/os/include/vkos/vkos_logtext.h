// Stream addresses as the stream libraries write them into their logs. One
// home for every library, so none of them shows a credential another hides.
#pragma once

#include <string>

namespace vkos {

// The address with "user:password@" shown as "***@" and the value of every
// name=value item after the host shown as "***" when the name holds
// "token", "pass", "pwd", "key", "auth" or "secret" in any case. Items are
// those of the query (after "?", split at "&" and ";") and those cameras
// carry in the path ("/user=u&password=p/..."). Anything else stays as it
// is, so the line still says which stream it was.
std::string maskAddress(const std::string& address);

// Whether a query item of this name carries a secret (as above).
bool isSecretName(const std::string& name);

}  // namespace vkos
