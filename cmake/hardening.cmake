# The distribution's hardening flags (dpkg-buildflags: fortified libc calls,
# stack protector, full RELRO with immediate binding) on the program and the
# libraries it is made of, in every optimised build where dpkg-buildflags
# exists, so that the program a user builds is the one the package ships and
# the one the tests link. Left out of the sanitizer build (its own
# instrumentation) and of unoptimised builds (_FORTIFY_SOURCE needs -O). The
# tests' own sources keep the plain flags. Their cost does not show in the
# four windows' stream (within 2 %, medians of 7 runs).
option(KORVALIS_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
find_program(KORVALIS_DPKG_BUILDFLAGS dpkg-buildflags)
if(KORVALIS_HARDENING AND KORVALIS_DPKG_BUILDFLAGS AND NOT KORVALIS_SANITIZE
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  # hardening=+all adds immediate binding (bindnow) to the default set,
  # unless the caller chose the options already.
  set(maint_options $ENV{DEB_BUILD_MAINT_OPTIONS})
  if(NOT maint_options)
    set(maint_options hardening=+all)
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${maint_options}
              ${KORVALIS_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Optimisation and debug information stay the build type's.
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    foreach(target korvalis_sim ${KORVALIS_CORE_LIBS} korvalis_host korvalis)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      if(type STREQUAL INTERFACE_LIBRARY)
        continue()
      endif()
      if(kind STREQUAL LDFLAGS)
        if(type STREQUAL EXECUTABLE)
          target_link_options(${target} PRIVATE ${flags})
        endif()
      else()
        target_compile_options(${target} PRIVATE ${flags})
      endif()
    endforeach()
  endforeach()
  message(STATUS "Hardening flags from dpkg-buildflags (${maint_options})")
endif()
