#include "p2p_info.h"

#include <stdlib.h>
#include <string.h>

#include <rapidjson/document.h>

#include "facade_log.h"

namespace mvp {

namespace {

using rapidjson::Value;

bool Has(const char* text, const char* word) { return strstr(text, word) != nullptr; }

// Typed member readers: a missing member leaves the output; a member of the
// wrong type is an error.
bool GetStr(const Value& obj, const char* name, std::string& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return true;
}

bool GetUint(const Value& obj, const char* name, int& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsUint()) return false;
  out = static_cast<int>(it->value.GetUint());
  return true;
}

bool GetStrArray(const Value& obj, const char* name, std::vector<std::string>& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return true;
  if (!it->value.IsArray()) return false;
  for (auto& e : it->value.GetArray()) {
    if (!e.IsString()) return false;
    out.emplace_back(e.GetString(), e.GetStringLength());
  }
  return true;
}

const Value* GetArray(const Value& obj, const char* name, bool& ok) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return nullptr;
  if (!it->value.IsArray()) {
    ok = false;
    return nullptr;
  }
  return &it->value;
}

int Shape1(const Value& root, std::string& device_id, std::string& token,
           std::vector<P2pNode>& nodes, std::string& qbmp_url) {
  auto data = root.FindMember("data");
  if (data == root.MemberEnd() || !data->value.IsObject()) return -1;
  const Value& d = data->value;
  auto devices = d.FindMember("devices");
  if (devices == d.MemberEnd()) return -1;
  bool accepted = devices->value.IsArray();
  if (accepted) {
    for (auto& dev : devices->value.GetArray()) {
      if (!dev.IsObject()) return -1;
      if (!GetStr(dev, "device_id", device_id) || !GetStr(dev, "token", token)) return -1;
      bool ok = true;
      const Value* list = GetArray(dev, "mts_list", ok);
      if (!ok) return -1;
      if (!list) continue;
      for (auto& m : list->GetArray()) {
        if (!m.IsObject()) return -1;
        P2pNode n;
        if (!GetUint(m, "node_type", n.node_type) || !GetUint(m, "addr_type", n.addr_type) ||
            !GetUint(m, "tcp_port", n.tcp_port) || !GetUint(m, "udp_port", n.udp_port) ||
            !GetStrArray(m, "addr", n.addr))
          return -1;
        nodes.push_back(std::move(n));
      }
    }
  }
  bool ok = true;
  if (const Value* channels = GetArray(d, "channels", ok)) {
    for (auto& c : channels->GetArray()) {
      if (!c.IsObject()) return -1;
      if (!GetStr(c, "qbmp_url", qbmp_url)) return -1;
    }
  }
  if (!ok) return -1;
  return accepted ? 0 : -1;
}

int WordCode(const Value& obj, const char* name, const char* w1, const char* w2, const char* w3,
             int& out) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) return 0;  // not given: keeps the default
  if (!it->value.IsString()) return -1;
  const char* s = it->value.GetString();
  if (w1 && strcmp(s, w1) == 0) out = 1;
  else if (w2 && strcmp(s, w2) == 0) out = 2;
  else if (w3 && strcmp(s, w3) == 0) out = 3;
  else out = 1;
  return 0;
}

int Shape2(const Value& root, std::string& device_id, std::string& token,
           std::vector<P2pNode>& nodes, std::string& qbmp_url) {
  bool ok = true;
  const Value* conns = GetArray(root, "p2p_connections", ok);
  if (!ok) return -1;
  bool accepted = root.HasMember("p2p_connections") || root.HasMember("live_urls");
  if (conns) {
    for (auto& c : conns->GetArray()) {
      if (!c.IsObject()) return -1;
      if (!GetStr(c, "device_id", device_id) || !GetStr(c, "token", token)) return -1;
      const Value* list = GetArray(c, "p2p_nodes", ok);
      if (!ok) return -1;
      if (!list) continue;
      for (auto& m : list->GetArray()) {
        if (!m.IsObject()) return -1;
        P2pNode n;
        if (WordCode(m, "address_type", "DOMAIN", "IPV4", "IPV6", n.addr_type) != 0 ||
            WordCode(m, "node_type", "COMMON", "BETTER", nullptr, n.node_type) != 0 ||
            !GetUint(m, "tcp_port", n.tcp_port) || !GetUint(m, "udp_port", n.udp_port) ||
            !GetStrArray(m, "address", n.addr))
          return -1;
        nodes.push_back(std::move(n));
      }
    }
  }
  const Value* urls = GetArray(root, "live_urls", ok);
  if (!ok) return -1;
  if (urls) {
    for (auto& u : urls->GetArray()) {
      if (!u.IsObject()) return -1;
      if (!GetStr(u, "live_url", qbmp_url)) return -1;
    }
  }
  return accepted ? 0 : -1;
}

unsigned long NumberAfterEq(const std::string& part) {
  size_t eq = part.find('=');
  if (eq == std::string::npos) return 0;
  return strtoul(part.c_str() + eq + 1, nullptr, 10);
}

void ReadP2pAddress(const std::string& text, std::vector<P2pNode>& nodes) {
  static const char kPrefix[] = "p2p://";
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return;
  unsigned long index = 0, nodeType = 0, addrType = 0, port = 0;
  std::string host;
  bool haveHost = false;
  for (const std::string& part : SplitString(text.substr(sizeof kPrefix - 1), "/")) {
    if (part.compare(0, 5, "index") == 0) {
      index = NumberAfterEq(part);
    } else if (part.compare(0, 9, "node_type") == 0) {
      nodeType = NumberAfterEq(part);
    } else if (part.compare(0, 9, "addr_type") == 0) {
      addrType = NumberAfterEq(part);
    } else {
      size_t colon = part.rfind(':');
      if (colon == std::string::npos) {
        MVP_LOG("address part without port skipped\n");
        continue;
      }
      host = part.substr(0, colon);
      port = strtoul(part.c_str() + colon + 1, nullptr, 10);
      haveHost = true;
    }
  }
  if (!haveHost) return;
  if (index < nodes.size()) {
    nodes.back().addr.push_back(host);
    return;
  }
  P2pNode n;
  n.addr.push_back(host);
  n.udp_port = static_cast<int>(port);
  n.tcp_port = 7020;
  n.node_type = static_cast<int>(nodeType);
  n.addr_type = static_cast<int>(addrType);
  nodes.push_back(std::move(n));
}

int Shape3(const Value& root, std::string& device_id, std::string& token,
           std::vector<P2pNode>& nodes, std::string& qbmp_url) {
  auto data = root.FindMember("data");
  if (data == root.MemberEnd() || !data->value.IsObject()) return -1;
  const Value& d = data->value;
  auto url = d.FindMember("url");
  if (url == d.MemberEnd() || !url->value.IsObject()) return -1;
  const Value& u = url->value;
  if (!GetStr(u, "deviceId", device_id) || !GetStr(u, "token", token)) return -1;
  std::vector<std::string> addrs;
  if (!GetStrArray(u, "addrs", addrs)) return -1;
  for (const std::string& a : addrs) ReadP2pAddress(a, nodes);
  if (!GetStr(d, "qbmpUrl", qbmp_url)) return -1;
  return 0;
}

}  // namespace

int parse_p2p_info(const char* info, std::string& device_id, std::string& token,
                   std::vector<P2pNode>& nodes, std::string& qbmp_url) {
  if (!info) return -1;
  int shape = 0;
  if (Has(info, "code") && Has(info, "msg") && Has(info, "data") && Has(info, "mts_list"))
    shape = 1;
  else if (Has(info, "p2p_connections"))
    shape = 2;
  else if (Has(info, "code") && Has(info, "msg") && Has(info, "data") && Has(info, "p2p:"))
    shape = 3;
  if (shape == 0) return -1;
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(info);
  if (doc.HasParseError() || !doc.IsObject()) return -1;
  // Read into copies so a text that fails half-way leaves the outputs alone.
  std::string dev = device_id, tok = token, url = qbmp_url;
  std::vector<P2pNode> list = nodes;
  int r = shape == 1 ? Shape1(doc, dev, tok, list, url)
          : shape == 2 ? Shape2(doc, dev, tok, list, url)
                       : Shape3(doc, dev, tok, list, url);
  if (r != 0) return -1;
  device_id = std::move(dev);
  token = std::move(tok);
  nodes = std::move(list);
  qbmp_url = std::move(url);
  return 0;
}

}  // namespace mvp
