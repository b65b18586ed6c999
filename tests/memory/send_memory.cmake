# Peak memory of "skyquill --send" with a 100 MB attachment (the script takes
# a larger size by hand: send_memory.sh build/bin . 300).
add_test(NAME memory_skyquill_send_attachment
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/send_memory.sh ${CMAKE_BINARY_DIR}/bin ${CMAKE_SOURCE_DIR} 100 64)
set_tests_properties(memory_skyquill_send_attachment PROPERTIES TIMEOUT 300 LABELS memory)
