# add_cc_test(<name> SOURCES ... [LIBS ...])
#
# One GoogleTest binary registered as one CTest test, labelled "cc". The target
# cc_tests builds every such binary (the sanitizer build builds only these).
add_custom_target(cc_tests)

function(add_cc_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TESSEL_TSAN)
    # Reports of the test and of the processes it starts fail it (tsan_test.sh).
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/tsan_test.sh
             ${CMAKE_BINARY_DIR}/tsan-reports/${name} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS cc)
  add_dependencies(cc_tests ${name})
endfunction()
