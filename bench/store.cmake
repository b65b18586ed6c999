# The mailbox import and compaction, measured against cat/cp of the same bytes
# (bench/store_bench.sh runs both side by side with hyperfine).
add_executable(store_bench_tool ${CMAKE_SOURCE_DIR}/bench/store_bench_tool.cpp)
target_link_libraries(store_bench_tool PRIVATE store)
add_dependencies(store_bench_tool skyquill)
