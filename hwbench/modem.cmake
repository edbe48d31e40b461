# Modem AT channels and plug-in modules of hwbench, the simulated modem and
# the test plug-in modules of the host build, and their tests.

add_library(hwbench_modem_tok OBJECT chnl_tok.cpp)
target_include_directories(hwbench_modem_tok PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

find_package(Threads REQUIRED)

# Simulated modem: pseudo-terminals at the AT port paths of a root.
add_library(hwbench_modem_sim STATIC host/modem_sim.cpp)
target_include_directories(hwbench_modem_sim PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/host)
target_link_libraries(hwbench_modem_sim PUBLIC Threads::Threads)

# Test plug-in modules, copied into the module directory of test roots.
set(HWBENCH_TEST_MODULES fxtest_audio fxtest_sensor fxtest_fw fxtest_bad fxtest_none)
foreach(module ${HWBENCH_TEST_MODULES})
  add_library(${module} MODULE host/test_modules/${module}.cpp)
  target_include_directories(${module} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${module} PROPERTIES PREFIX "lib"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_modules)
endforeach()

add_cc_test(chnl_tok_test SOURCES tests/chnl_tok_test.cpp LIBS hwbench_modem_tok)
add_cc_test(modem_sim_test SOURCES tests/modem_sim_test.cpp LIBS hwbench_modem_sim)
