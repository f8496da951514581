# Small helpers so each folder's CMakeLists.txt stays short and every test
# runs the same way: own temporary HOME/XDG/working folder, a time-out, and
# the display it needs.

set(VK_TEST_ENV ${CMAKE_SOURCE_DIR}/cmake/vk-test-env)
set(VK_DEFAULT_TEST_TIMEOUT 120)
# Sanitizer builds run several times slower: their time-outs are scaled.
set(VK_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test's time-out")

# -DVK_FUZZ=ON with clang: every target is instrumented for libFuzzer and
# AddressSanitizer, and each fuzz target gets a bounded run ("fuzz" label).
# The custom target `fuzzers` builds just the fuzz targets and their libraries.
option(VK_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
set(VK_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")
if(VK_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

# Turns on moc/uic/rcc for a Qt target.
function(vk_qt_target tgt)
  set_target_properties(${tgt} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
endfunction()

# Video libraries export only their flat C face.
function(vk_hidden_visibility tgt)
  set_target_properties(${tgt} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# vk_add_test(NAME n COMMAND cmd... [DISPLAY none|offscreen|xvfb|web]
#             [TIMEOUT s] [ENV K=V...] [FIXTURES_REQUIRED f...] [FIXTURES_SETUP f...]
#             [LABELS l...])
function(vk_add_test)
  cmake_parse_arguments(T "" "NAME;DISPLAY;TIMEOUT"
    "COMMAND;ENV;FIXTURES_REQUIRED;FIXTURES_SETUP;LABELS" ${ARGN})
  if(NOT T_DISPLAY)
    set(T_DISPLAY none)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${VK_DEFAULT_TEST_TIMEOUT})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${VK_TEST_ENV} ${T_DISPLAY} -- ${T_COMMAND})
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VK_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
  if(T_FIXTURES_SETUP)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_SETUP "${T_FIXTURES_SETUP}")
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# vk_add_gtest(name SOURCES ... LIBS ... [DISPLAY d] [TIMEOUT s] [ENV ...]
#              [FIXTURES_REQUIRED ...])
# A GoogleTest/gmock executable registered as one ctest.
function(vk_add_gtest name)
  cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "SOURCES;LIBS;ENV;FIXTURES_REQUIRED;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock_main Threads::Threads)
  vk_add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> ${T_ARGS}
    DISPLAY ${T_DISPLAY} TIMEOUT ${T_TIMEOUT} ENV ${T_ENV}
    FIXTURES_REQUIRED ${T_FIXTURES_REQUIRED})
endfunction()

# vk_add_qtest(name SOURCES ... LIBS ... [DISPLAY d] [TIMEOUT s] [ENV ...])
# A Qt Test executable; widgets default to the offscreen platform.
function(vk_add_qtest name)
  cmake_parse_arguments(T "" "DISPLAY;TIMEOUT" "SOURCES;LIBS;ENV;FIXTURES_REQUIRED" ${ARGN})
  if(NOT T_DISPLAY)
    set(T_DISPLAY offscreen)
  endif()
  add_executable(${name} ${T_SOURCES})
  vk_qt_target(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test Threads::Threads)
  vk_add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}>
    DISPLAY ${T_DISPLAY} TIMEOUT ${T_TIMEOUT} ENV ${T_ENV}
    FIXTURES_REQUIRED ${T_FIXTURES_REQUIRED})
endfunction()

# vk_add_fuzzer(name SOURCES ... LIBS ... [SEEDS dir])
# A libFuzzer target (LLVMFuzzerTestOneInput). With clang it is a real fuzzer;
# with any compiler a replay driver runs the seed inputs as a ctest, so the
# entry point keeps building and the seeds keep passing.
function(vk_add_fuzzer name)
  cmake_parse_arguments(T "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  # vk_fuzz_quiet.h: silences a library that prints.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  add_dependencies(fuzzers ${name})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VK_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # A bounded run that starts from a scratch copy of the seeds, so the
    # committed seed folder never grows.
    math(EXPR _limit "${VK_FUZZ_SECONDS} + 120")
    vk_add_test(NAME ${name}_fuzz
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/vk-fuzz-run $<TARGET_FILE:${name}> ${VK_FUZZ_SECONDS} "${T_SEEDS}"
      TIMEOUT ${_limit} LABELS fuzz)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    if(T_SEEDS)
      vk_add_test(NAME ${name}_seeds COMMAND $<TARGET_FILE:${name}> ${T_SEEDS} TIMEOUT 120)
    endif()
  endif()
endfunction()

# vk_add_benchmark(name SOURCES ... LIBS ...): built, never run by ctest.
function(vk_add_benchmark name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vk_add_feature_module(KModX name): one feature module library built from
# modules/<name>/ (public headers in include/<kmodx>/, sources and forms in
# src/) with its style sheet and images from resources/<name>/<name>.qrc.
function(vk_add_feature_module target name)
  string(TOLOWER ${target} _inc)
  string(TOUPPER ${target} _def)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/${_inc}/*.h)
  file(GLOB _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.ui)
  add_library(${target} SHARED ${_headers} ${_sources}
    ${CMAKE_SOURCE_DIR}/resources/${name}/${name}.qrc)
  vk_qt_target(${target})
  set_target_properties(${target} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PRIVATE ${_def}_LIBRARY)
  target_link_libraries(${target} PUBLIC KModBase KShared Qt5::Core Qt5::Gui Qt5::Widgets)
endfunction()
