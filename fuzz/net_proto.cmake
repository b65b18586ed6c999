viv_fuzz_target(fuzz_pop3_session SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_pop3_session.cpp LIBS pop3 testsupport)
viv_fuzz_target(fuzz_imap_session SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_imap_session.cpp LIBS imap testsupport)
