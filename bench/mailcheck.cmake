# The headless check side by side with mpop on one Dovecot mailbox: a helper
# that serves a generated mailbox for bench/mailcheck.sh (hyperfine).
add_executable(mailcheck_server ${CMAKE_SOURCE_DIR}/bench/mailcheck_server.cpp
                                ${CMAKE_SOURCE_DIR}/tests/testing/DovecotServer.cpp)
target_include_directories(mailcheck_server PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mailcheck_server PRIVATE OpenSSL::SSL OpenSSL::Crypto)
add_executable(mailcheck_scramble ${CMAKE_SOURCE_DIR}/bench/mailcheck_scramble.cpp)
target_link_libraries(mailcheck_scramble PRIVATE base)
