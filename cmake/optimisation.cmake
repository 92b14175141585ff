# How hard the program and the libraries it is made of are optimised, in the
# optimised builds (`make build`'s RelWithDebInfo, the bench's Release):
#  - -O3 on them in RelWithDebInfo too (Release has it already): the
#    simulated PC's inner loops (the UARTs' events, the bus, the seam) take
#    about 8 % less CPU in the four-window stream than at -O2, 15 % less in
#    the UART model alone.
#  - Link-time optimisation of the program (and of the benchmarks): every
#    seam call crosses from the core's objects into the simulation's, and
#    only the whole-program step sees both sides to inline them: another
#    12 to 17 % less CPU while four windows stream.
#    The libraries' objects are fat (machine code beside the compiler's
#    intermediate form), so that the test programs link them as before,
#    without the whole-program step on each of their links.
# The test programs' own sources keep the build type's flags. Left out of the
# sanitizer build and of unoptimised builds. The freestanding check and the
# DOS build compile the core with flags of their own.
option(KORVALIS_LTO "Optimise the program across its libraries at link time" ON)
set(KORVALIS_PRODUCT_LIBS korvalis_sim ${KORVALIS_CORE_LIBS} korvalis_host)
set(KORVALIS_IPO OFF)
if(NOT KORVALIS_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  foreach(target ${KORVALIS_PRODUCT_LIBS} korvalis)
    if(TARGET ${target})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL INTERFACE_LIBRARY)
        target_compile_options(${target} PRIVATE -O3)
      endif()
    endif()
  endforeach()
  # Fat objects need GCC (Clang has them from version 17 only): with another
  # compiler the program is linked as the tests are.
  if(KORVALIS_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    include(CheckIPOSupported)
    check_ipo_supported(RESULT KORVALIS_IPO OUTPUT why LANGUAGES CXX)
    if(NOT KORVALIS_IPO)
      message(STATUS "No link-time optimisation: ${why}")
    endif()
  endif()
endif()
if(KORVALIS_IPO)
  foreach(target ${KORVALIS_PRODUCT_LIBS})
    if(TARGET ${target})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL INTERFACE_LIBRARY)
        set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
        target_compile_options(${target} PRIVATE -ffat-lto-objects)
      endif()
    endif()
  endforeach()
  if(TARGET korvalis)
    set_property(TARGET korvalis PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
  message(STATUS "Link-time optimisation of the program")
endif()
