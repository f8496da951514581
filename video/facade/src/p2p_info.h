// Reader of the cloud-stream description (p2p_info) in its three shapes.
#pragma once

#include <string>
#include <vector>

#include "player.h"

namespace mvp {

// 0 read, -1 not a shape we know, not a JSON object, or a member of the
// wrong type. Outputs keep their previous value when the text lacks them.
int parse_p2p_info(const char* info, std::string& device_id, std::string& token,
                   std::vector<P2pNode>& nodes, std::string& qbmp_url);

}  // namespace mvp
