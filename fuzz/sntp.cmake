# The SNTP reply checks and the timestamp conversions over hostile datagrams.
viv_fuzz_target(sntp_reply SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_sntp_reply.cpp LIBS sntp)
