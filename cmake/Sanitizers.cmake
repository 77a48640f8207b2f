# ZW_SANITIZE=asan builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (aborting on the first report); tsan with
# ThreadSanitizer.
if(ZW_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZW_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZW_SANITIZE must be empty, asan or tsan (got '${ZW_SANITIZE}')")
endif()
