// The decoder bridge: one engine player per facade player, fed from the
// player's frame stream; window, sound and snapshot operations per player.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base_thread.h"

namespace mvp {

class CPlayer;

struct DecoderEntry {
  int engine = -1;
  bool open = false;
  bool frameShown = false;
  bool state1 = false;
  bool state2 = false;
  int viewId = -1;
  void* window = nullptr;
  int rect[4] = {0, 0, 0, 0};
  bool soundOn = false;
  int refused = 0;
  int env = 0;
};

// Result of Capture2File when the engine had no decoded picture.
constexpr int kSnapshotNoPicture = -2;

class CDecoder : public CBaseThread {
 public:
  static CDecoder& Instance();

  void Run() override;

  int InitEngine();
  int Add(CPlayer* player);
  int Remove(CPlayer* player);
  int Show(CPlayer* player, void* window, int left, int top, int right, int bottom);
  int Hide(CPlayer* player);
  int Ratio(CPlayer* player, int ratio);
  void* GetIOSView(CPlayer* player);
  void SetAndroidEnv(CPlayer* player, int value);
  int OpenSound(CPlayer* player);
  int CloseSound(CPlayer* player);
  int Capture2File(CPlayer* player, int format, const char* path);
  void Status(CPlayer* player, bool* open, int* refused);
  bool IsStreamOpen(CPlayer* player);
  bool Lookup(CPlayer* player, DecoderEntry* out);
  size_t EntryCount();

  static void funcAVStreamCallback(CPlayer* player, int type, const uint8_t* data, int size,
                                   uint64_t dts, uint64_t pts);

 private:
  CDecoder() = default;
  void Refresh(CPlayer* player);
  static void OnVideoNotify(int engine);
  static void OnStateNotify(int engine, int type);
  std::map<CPlayer*, DecoderEntry> m_entries;
};

// I420 to RGBA, BT.601 limited range, integer arithmetic. An odd width's last
// column uses the chroma of its pair.
void I420ToRgba(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int uv_stride,
                int width, int height, uint8_t* rgba);
// Writes an RGBA picture: 0 BMP (24-bit), 1 JPEG (quality 50), 2 PNG (RGBA).
// Returns true when a file was written.
bool WriteSnapshotFile(int format, const char* path, const uint8_t* rgba, int width, int height);

}  // namespace mvp
