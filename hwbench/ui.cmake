# The configuration reader, the screen UI and the input of hwbench, and their tests.
# A binary names hwbench_ui beside hwbench_program and hwbench_host itself:
# objects of OBJECT libraries do not pass on to a target's users.

add_library(hwbench_ui OBJECT
  input.cpp
  key_queue.cpp
  parse_config.cpp
  ui.cpp
  ui_button.cpp
  ui_menu.cpp)
target_include_directories(hwbench_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(hwbench_ui PUBLIC hwbench_host)

# The support table belongs to the menu framework; until it is in the program the
# tests of this area bring their own.
foreach(name IN ITEMS parse_config ui input)
  add_cc_test(hwbench_${name}_test SOURCES tests/${name}_test.cpp tests/support_table_stand_in.cpp
              LIBS hwbench_ui hwbench_program hwbench_harness hwbench_host)
endforeach()
