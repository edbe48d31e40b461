# Modem AT channels and plug-in modules of hwbench, the simulated modem and
# the test plug-in modules of the host build, and their tests.
# A binary names hwbench_modem and hwbench_host (and the simulator) itself:
# objects of OBJECT libraries do not pass on to a target's users.

add_library(hwbench_modem OBJECT
  chnl_at.cpp
  chnl_modem_init.cpp
  chnl_route.cpp
  chnl_socket.cpp
  chnl_tok.cpp
  eng_modules.cpp)
target_include_directories(hwbench_modem PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(hwbench_modem PUBLIC hwbench_host)
target_link_libraries(hwbench PRIVATE hwbench_modem)

# Simulated modem: pseudo-terminals at the AT port paths of a root.
add_library(hwbench_modem_sim OBJECT host/modem_sim.cpp)
target_include_directories(hwbench_modem_sim PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/host)
target_link_libraries(hwbench_modem_sim PUBLIC hwbench_host)

# Test plug-in modules, copied into the module directory of test roots.
set(HWBENCH_TEST_MODULES fxtest_audio fxtest_sensor fxtest_fw fxtest_bad fxtest_none)
set(HWBENCH_TEST_MODULE_DIR ${CMAKE_BINARY_DIR}/test_modules)
foreach(module ${HWBENCH_TEST_MODULES})
  add_library(${module} MODULE host/test_modules/${module}.cpp)
  target_include_directories(${module} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${module} PROPERTIES PREFIX "lib"
                        LIBRARY_OUTPUT_DIRECTORY ${HWBENCH_TEST_MODULE_DIR})
endforeach()

add_cc_test(chnl_tok_test SOURCES tests/chnl_tok_test.cpp LIBS hwbench_modem hwbench_host)
add_cc_test(modem_sim_test SOURCES tests/modem_sim_test.cpp LIBS hwbench_modem_sim hwbench_host)
foreach(name chnl_at chnl_modem_init chnl_socket eng_modules)
  add_cc_test(${name}_test SOURCES tests/${name}_test.cpp
              LIBS hwbench_modem hwbench_modem_sim hwbench_harness hwbench_host)
  target_compile_definitions(${name}_test PRIVATE
                             HWBENCH_TEST_MODULE_DIR="${HWBENCH_TEST_MODULE_DIR}")
  add_dependencies(${name}_test ${HWBENCH_TEST_MODULES})
endforeach()
