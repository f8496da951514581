// Stream bytes through the Annex-B rewriting and the access-unit scan: no
// crash, and the rewritten form scans the same.
#include <cstdlib>

#include "rtsp_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int codec = (data[0] & 1) ? rtspc::kVideoH265 : rtspc::kVideoH264;
  std::vector<uint8_t> out;
  rtspc::AppendAnnexB4(data + 1, size - 1, &out);
  rtspc::AccessUnitInfo a = rtspc::InspectAccessUnit(codec, data + 1, size - 1);
  rtspc::AccessUnitInfo b = rtspc::InspectAccessUnit(codec, out.data(), out.size());
  if (a.key != b.key || a.parameter_sets != b.parameter_sets) abort();
  std::vector<uint8_t> again;
  rtspc::AppendAnnexB4(out.data(), out.size(), &again);
  if (again != out) abort();
  return 0;
}
