# Every outside dependency is found once here, so all folders see the same
# imported targets. All of them come from Debian packages (scripts/setup-deps).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network Test Svg Charts WebEngineCore WebEngineWidgets LinguistTools)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(OpenSSL REQUIRED)

pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(X264 REQUIRED IMPORTED_TARGET x264)
pkg_check_modules(SAFEC REQUIRED IMPORTED_TARGET libsafec)

find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)

find_program(FFMPEG_PROGRAM ffmpeg)
find_program(FFPROBE_PROGRAM ffprobe)
find_program(NGINX_PROGRAM nginx PATHS /usr/sbin)
find_program(XVFB_RUN_PROGRAM xvfb-run)
