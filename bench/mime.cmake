# Loading and building whole messages and base64 decoding, side by side with
# GMime and mimetic (benchmark-only dependencies).
pkg_check_modules(GMIME IMPORTED_TARGET gmime-3.0)
find_library(MIMETIC_LIBRARY mimetic)
find_path(MIMETIC_INCLUDE mimetic/mimetic.h)
if(GMIME_FOUND)
  add_executable(mime_bench ${CMAKE_SOURCE_DIR}/bench/mime_bench.cpp)
  target_link_libraries(mime_bench PRIVATE mime benchmark::benchmark PkgConfig::GMIME)
  if(MIMETIC_LIBRARY AND MIMETIC_INCLUDE)
    target_compile_definitions(mime_bench PRIVATE VIV_WITH_MIMETIC=1)
    target_include_directories(mime_bench SYSTEM PRIVATE ${MIMETIC_INCLUDE})
    target_link_libraries(mime_bench PRIVATE ${MIMETIC_LIBRARY})
    # mimetic's headers predate C++17 and warn a lot.
    target_compile_options(mime_bench PRIVATE -Wno-deprecated-declarations -Wno-shadow)
  endif()
else()
  message(STATUS "gmime-3.0 not found: mime_bench is not built")
endif()
