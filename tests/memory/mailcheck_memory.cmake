# Peak memory of "murex --check-once" against hostile POP3 and IMAP servers.
add_executable(hostile_mail_server ${CMAKE_CURRENT_SOURCE_DIR}/hostile_mail_server.cpp)
target_link_libraries(hostile_mail_server PRIVATE base)
add_test(NAME memory_mailcheck
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mailcheck_memory.sh ${CMAKE_BINARY_DIR})
set_tests_properties(memory_mailcheck PROPERTIES TIMEOUT 300 LABELS memory)
