/* The whole set-up and release of the shared library with the real media
 * libraries, as the client's shared library drives it. */
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;
#define CHECK(c)                                              \
  do {                                                        \
    if (!(c)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                             \
    }                                                         \
  } while (0)

static void Callback(int player, int type, int code, const char* json) {
  (void)player;
  (void)type;
  (void)code;
  (void)json;
}

int main(void) {
  char dir[4096];
  if (!getcwd(dir, sizeof dir - 8)) return 2;
  strcat(dir, "/logs");
  CHECK(miravant_player_log_config(dir, 1) == 1);
  CHECK(miravant_player_init() == 0);
  CHECK(miravant_player_init() == 0); /* already running */
  CHECK(miravant_player_register_callback(Callback) != 0);
  /* The RTSP and QBMP player classes are built in; a stream or a talk to a
   * closed port is a player whose connect fails later. */
  int rtsp = miravant_player_connect("rtsp://127.0.0.1:1/x", 0, 0);
  CHECK(rtsp > 0);
  CHECK(miravant_player_disconnect(rtsp) == 0);
  int talk = miravant_player_intercom_start("qbmp://127.0.0.1:1/x", 0);
  CHECK(talk > 0);
  CHECK(miravant_player_intercom_stop(talk) == 0);
  CHECK(miravant_player_record_start(32767, 0, ".", "n") == -1); /* no such player */
  miravant_player_reset();
  miravant_player_release();
  /* A second round works the same. */
  CHECK(miravant_player_init() == 0);
  miravant_player_release();
  CHECK(access(dir, F_OK) == 0);
  return failures ? 1 : 0;
}
