# Parsers of mail text and SMTP replies.
viv_fuzz_target(mime_load SOURCE ${CMAKE_SOURCE_DIR}/fuzz/mime_load.cpp LIBS mime)
viv_fuzz_target(smtp_reply SOURCE ${CMAKE_SOURCE_DIR}/fuzz/smtp_reply.cpp LIBS smtp)
