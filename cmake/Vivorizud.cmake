# Helpers that keep each folder's CMakeLists.txt to a line or two.

# viv_library(NAME [DEPS lib...] [EXTRA_SOURCES file...])
# A static library of every .cpp in the calling folder (subfolders excluded).
# Headers are included as "<folder>/<file>.h" relative to src/.
function(viv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# viv_unit_test(NAME [LIBS lib...])
# One test executable of every .cpp in the calling folder, registered with
# gtest_discover_tests so that ctest lists each case.
function(viv_unit_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VIV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    VIV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VIV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
endfunction()

# viv_fuzz_target(NAME SOURCE file LIBS lib...)
# With VIV_FUZZ (clang) a libFuzzer binary; otherwise the same entry point is
# linked with a small driver that replays the saved corpus in
# tests/data/fuzz/NAME, and that replay is a ctest case.
function(viv_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/tests/data/fuzz/${name})
  if(VIV_FUZZ)
    add_executable(${name} ${ARG_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  add_test(NAME fuzz_replay.${name} COMMAND ${name} ${corpus})
endfunction()
