# Parsers of untrusted bytes in the webmail engine, the HTTP client and the update service.
viv_fuzz_target(fuzz_webmail_rule SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_webmail_rule.cpp LIBS webmail)
viv_fuzz_target(fuzz_http_response SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_http_response.cpp LIBS http)
viv_fuzz_target(fuzz_cookie_jar SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_cookie_jar.cpp LIBS http)
viv_fuzz_target(fuzz_parse_page SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_parse_page.cpp LIBS webmail)
viv_fuzz_target(fuzz_update_reply SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_update_reply.cpp LIBS update)
