# The webmail text helpers and the list parser over pages of 1, 10 and 50 MiB,
# beside a plain memchr scan of the same page (the machine's limit).
add_executable(webmail_bench ${CMAKE_SOURCE_DIR}/bench/webmail_bench.cpp)
target_link_libraries(webmail_bench PRIVATE webmail http benchmark::benchmark)
