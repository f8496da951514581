/* The public header compiles as C and the shared library answers through it
 * without being set up. */
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;
#define CHECK(c)                                              \
  do {                                                        \
    if (!(c)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                             \
    }                                                         \
  } while (0)

int main(void) {
  const char* v = miravant_player_get_version();
  CHECK(strncmp(v, "miravant_player_sdk Build at ", 29) == 0);
  CHECK(miravant_player_log_config(NULL, 0) == 0);
  CHECK(miravant_player_connect(NULL, 0, 0) == 0);
  CHECK(miravant_player_disconnect(12345) == -1);
  CHECK(miravant_player_show(12345, NULL, 0, 0, 1, 1) == -1);
  CHECK(miravant_player_ios_get_view(12345) == NULL);
  CHECK(miravant_player_register_callback(NULL) == 0);
  CHECK(pxnc_streamex_open(0, 0, 0, 0, 0, "qbmp://127.0.0.1/x", 1) < 0);
  return failures ? 1 : 0;
}
