# The menu framework, automatic sequences, result images, log capture, reboot
# and start-up of hwbench; their end-to-end tests and the demo driver.

add_library(hwbench_menus OBJECT
  eng_items_pending.cpp
  log_capture.cpp
  menu.cpp
  menu_auto_test.cpp
  menu_tables.cpp
  reboot.cpp
  result.cpp)
target_link_libraries(hwbench_menus PUBLIC hwbench_program hwbench_ui hwbench_modem hwbench_host)
target_link_libraries(hwbench PRIVATE hwbench_menus hwbench_ui)

# hwbench on a simulated phone, as the tests and the demo drive it.
add_library(hwbench_bench_phone OBJECT tests/bench_phone.cpp)
target_link_libraries(hwbench_bench_phone PUBLIC hwbench_harness hwbench_host)
target_compile_definitions(hwbench_bench_phone PUBLIC HWBENCH_BINARY="$<TARGET_FILE:hwbench>")

foreach(name main menu menu_auto_test result reboot log_capture)
  add_cc_test(hwbench_${name}_test SOURCES tests/${name}_test.cpp
              LIBS hwbench_bench_phone hwbench_harness hwbench_host)
  add_dependencies(hwbench_${name}_test hwbench)
endforeach()

# The in-memory images, linked with the program's objects.
add_cc_test(hwbench_result_image_test SOURCES tests/result_image_test.cpp
            LIBS hwbench_menus hwbench_program hwbench_ui hwbench_modem hwbench_harness hwbench_host)

add_executable(hwbench_demo tests/hwbench_demo.cpp)
target_link_libraries(hwbench_demo PRIVATE hwbench_bench_phone hwbench_harness hwbench_host)
set_target_properties(hwbench_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/demo)
add_dependencies(hwbench_demo hwbench)
