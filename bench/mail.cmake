# Header extraction, encoded-word decoding and date parsing, side by side with
# GMime (a benchmark-only dependency).
pkg_check_modules(GMIME IMPORTED_TARGET gmime-3.0)
if(GMIME_FOUND)
  add_executable(header_bench ${CMAKE_SOURCE_DIR}/bench/header_bench.cpp)
  target_link_libraries(header_bench PRIVATE mail benchmark::benchmark PkgConfig::GMIME)
else()
  message(STATUS "gmime-3.0 not found: header_bench is not built")
endif()
