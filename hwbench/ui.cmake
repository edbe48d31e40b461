# The configuration reader, the screen UI and the input of hwbench, and their tests.

add_library(hwbench_config OBJECT parse_config.cpp)
target_include_directories(hwbench_config PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(hwbench_config PUBLIC hwbench_host)

add_cc_test(hwbench_parse_config_test SOURCES tests/parse_config_test.cpp
            LIBS hwbench_config hwbench_harness hwbench_host)
