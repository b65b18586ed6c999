# Mailbox pairs, mail headers for records, hand-off texts and address books:
# every file format the composer reads from disk.
viv_fuzz_target(store_mailbox_pair SOURCE ${CMAKE_SOURCE_DIR}/fuzz/store_mailbox_pair.cpp LIBS store)
viv_fuzz_target(store_record_header SOURCE ${CMAKE_SOURCE_DIR}/fuzz/store_record_header.cpp LIBS store)
viv_fuzz_target(store_handoff SOURCE ${CMAKE_SOURCE_DIR}/fuzz/store_handoff.cpp LIBS composer)
viv_fuzz_target(store_address_book SOURCE ${CMAKE_SOURCE_DIR}/fuzz/store_address_book.cpp LIBS composer)
viv_fuzz_target(store_pending_import SOURCE ${CMAKE_SOURCE_DIR}/fuzz/store_pending_import.cpp LIBS store)
