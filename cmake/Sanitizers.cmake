# ZW_SANITIZE=asan builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (aborting on the first report); tsan with
# ThreadSanitizer; fuzz with libFuzzer instrumentation, ASan and UBSan (clang).
if(ZW_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZW_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZW_SANITIZE STREQUAL "fuzz")
  # Instrumentation for libFuzzer plus ASan and UBSan; only the fuzz targets
  # link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Buffers up to 4 MiB (the 1024 x 768 screen still fits), so that the
  # fuzzer meets the size limit cheaply.
  add_compile_definitions(ZW_MAX_BUFFER_BYTES=0x400000u)
elseif(NOT ZW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZW_SANITIZE must be empty, asan, tsan or fuzz (got '${ZW_SANITIZE}')")
endif()
