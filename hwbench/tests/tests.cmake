# Tests of the program's own code on the simulated phone. In-process tests link the
# program's objects; end-to-end tests start build/bin/hwbench through the harness.
set(program_tests adf graphics gr_text events graphics_fbdev graphics_adf)
foreach(name IN LISTS program_tests)
  add_cc_test(hwbench_${name}_test SOURCES tests/${name}_test.cpp
              LIBS hwbench_program hwbench_harness hwbench_host)
  target_compile_definitions(hwbench_${name}_test PRIVATE
                             HWBENCH_BINARY="$<TARGET_FILE:hwbench>")
  add_dependencies(hwbench_${name}_test hwbench)
endforeach()
