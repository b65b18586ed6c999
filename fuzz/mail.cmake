# Parsers of untrusted header, date and settings text.
viv_fuzz_target(ini_reader SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_ini_reader.cpp LIBS platform)
viv_fuzz_target(decode_header_words SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_decode_header_words.cpp LIBS mail)
viv_fuzz_target(get_header SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_get_header.cpp LIBS mail)
viv_fuzz_target(parse_mail_date SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_parse_mail_date.cpp LIBS mail)
