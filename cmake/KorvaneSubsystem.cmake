# Each subsystem is a static library of every source file in its folder. The
# program and the tests that load modules link them whole, so that every
# function of the C surface is exported even when nothing inside calls it.
function(korvane_subsystem name)
  cmake_parse_arguments(S "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # A subsystem without code yet still exists as a target others can name.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${S_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${S_LIBS})
endfunction()

# The subsystems that make up the program.
set(KORVANE_PROGRAM_LIBS korvane_installer korvane_client korvane_support korvane_platform)

# Links `target` as the program is linked: every subsystem whole with its
# symbols exported (modules and package modules bind to them by name), and
# the modules found beside the executable.
function(korvane_link_as_program target)
  set_target_properties(${target} PROPERTIES
    ENABLE_EXPORTS ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  target_link_options(${target} PRIVATE "LINKER:--enable-new-dtags")
  foreach(lib ${KORVANE_PROGRAM_LIBS})
    target_link_libraries(${target} PRIVATE ${lib})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
  target_link_libraries(${target} PRIVATE OpenSSL::SSL OpenSSL::Crypto BZip2::BZip2
                        Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# korvane_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [EXPORTS])
# EXPORTS links the test as the program is linked (and its own LIBS whole),
# for tests that load a module binding back to the engine by name.
function(korvane_add_test name)
  cmake_parse_arguments(T "EXPORTS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_EXPORTS)
    korvane_link_as_program(${name})
    foreach(lib ${T_LIBS})
      if(lib IN_LIST KORVANE_PROGRAM_LIBS)
        continue()  # already linked whole, as the program links it
      endif()
      if(TARGET ${lib})
        get_target_property(kind ${lib} TYPE)
      else()
        set(kind OTHER)
      endif()
      target_link_libraries(${name} PRIVATE ${lib})
      # Whole also where the library comes in again as another's dependency.
      if(kind STREQUAL "STATIC_LIBRARY")
        set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
      endif()
    endforeach()
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
      KORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVANE_OUT_DIR="${CMAKE_BINARY_DIR}/out")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
