# The whole-program run with a pty peer uses the scenario fixture of
# tests/scenario (its one source built here as a library of its own).
add_library(host_lines_scenario STATIC ${CMAKE_SOURCE_DIR}/tests/scenario/scenario.cpp)
target_link_libraries(host_lines_scenario PUBLIC korvalis_core korvalis_sim)
set(TEST_LINKS host_lines_scenario korvalis_core korvalis_sim korvalis_host)
