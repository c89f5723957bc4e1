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

# A test of widgets, the one way every widget test folder hosts them: built with moc, run on
# Qt's offscreen platform. Usage:
#   padlark_widget_test(NAME target GTEST SOURCES a.cpp LIBS lib1)
#     GoogleTest cases with the shared widget main (one QApplication, settings redirected into
#     a directory of the run); each case is its own CTest test.
#   padlark_widget_test(NAME target QTEST TEST_NAME area.name SOURCES a.cpp LIBS lib1 [TIMEOUT s])
#     a QTest program (its own main from QTEST_MAIN), registered as one CTest test.
function(padlark_widget_test)
  cmake_parse_arguments(W "GTEST;QTEST" "NAME;TEST_NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(W_GTEST STREQUAL W_QTEST)
    message(FATAL_ERROR "padlark_widget_test(${W_NAME}): say GTEST or QTEST")
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
  add_executable(${W_NAME} ${W_SOURCES})
  set_target_properties(${W_NAME} PROPERTIES AUTOMOC ON)
  target_include_directories(${W_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${W_NAME} PRIVATE ${W_LIBS} Qt6::Widgets Qt6::Test)
  padlark_warnings(${W_NAME})
  if(W_GTEST)
    target_link_libraries(${W_NAME} PRIVATE padlark_widget_test_main GTest::gtest GTest::gmock)
    include(GoogleTest)
    gtest_discover_tests(${W_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  else()
    if(NOT W_TEST_NAME)
      message(FATAL_ERROR "padlark_widget_test(${W_NAME}): a QTEST program needs TEST_NAME")
    endif()
    add_test(NAME ${W_TEST_NAME} COMMAND ${W_NAME})
    set_tests_properties(${W_TEST_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(W_TIMEOUT)
      set_tests_properties(${W_TEST_NAME} PROPERTIES TIMEOUT ${W_TIMEOUT})
    endif()
  endif()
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
  # The target's corpus in the repository, when it has one, is where each run starts; what a
  # run finds goes to a folder in the build tree, so the repository is only read.
  set(corpus_dirs)
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.found)
    file(MAKE_DIRECTORY ${found})
    set(corpus_dirs ${found} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  add_test(NAME ${F_NAME}
           COMMAND ${F_NAME} -max_total_time=${PADLARK_FUZZ_SECONDS} -rss_limit_mb=1024 -max_len=65536 ${F_CORPUS}
                   ${corpus_dirs})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
