# Settings files as the checker loads them: options and accounts.
viv_fuzz_target(accounts SOURCE ${CMAKE_SOURCE_DIR}/fuzz/fuzz_accounts.cpp LIBS checker)
