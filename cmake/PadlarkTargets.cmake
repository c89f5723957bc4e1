# Warnings for Padlark's own targets (not for third-party code).
function(padlark_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PADLARK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC 12's flow-based checks misfire inside inlined libstdc++ copies at -O2 (std::string
      # from short literals, vector inserts). They stay visible as warnings; out-of-bounds
      # access itself is caught by the sanitizer build.
      target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                               -Wno-error=stringop-overflow -Wno-error=stringop-overread)
    endif()
  endif()
endfunction()

# A GoogleTest program registered with CTest. Usage:
#   padlark_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(padlark_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  padlark_warnings(${T_NAME})
  include(GoogleTest)
  gtest_discover_tests(${T_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()

# A libFuzzer target that runs for PADLARK_FUZZ_SECONDS as a test. Only with clang and PADLARK_FUZZ.
function(padlark_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT PADLARK_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  padlark_warnings(${F_NAME})
  add_test(NAME ${F_NAME}
           COMMAND ${F_NAME} -max_total_time=${PADLARK_FUZZ_SECONDS} -rss_limit_mb=1024 -max_len=65536 ${F_CORPUS})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
