# Shared build helpers.

# tev_add_dual_library(NAME <name> SOURCES ... [PUBLIC_LIBS ...] [CHILD_LIBS ...] [MAIN_LIBS ...]
#                      [INCLUDE_DIRS ...])
# Builds one source list twice: <name> for the main program and <name>_child for the child
# program (compiled with TEV_CHILD_PROCESS=1). MAIN_LIBS / CHILD_LIBS are linked only into the
# respective variant, PUBLIC_LIBS into both.
function(tev_add_dual_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;PUBLIC_LIBS;MAIN_LIBS;CHILD_LIBS;INCLUDE_DIRS" ${ARGN})
  foreach(variant main child)
    if(variant STREQUAL "main")
      set(target ${A_NAME})
      set(extra ${A_MAIN_LIBS})
    else()
      set(target ${A_NAME}_child)
      set(extra ${A_CHILD_LIBS})
    endif()
    add_library(${target} STATIC ${A_SOURCES})
    target_include_directories(${target} PUBLIC ${A_INCLUDE_DIRS})
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_LIBS} ${extra})
    if(variant STREQUAL "child")
      target_compile_definitions(${target} PUBLIC TEV_CHILD_PROCESS=1)
    endif()
  endforeach()
endfunction()

# tev_add_gtest(NAME <name> SOURCES ... [LIBS ...] LABELS ... [CHROMIUM] [MAIN none|core|gui]
#               [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
# One test program, registered with ctest as one test.
function(tev_add_gtest)
  cmake_parse_arguments(A "CHROMIUM" "NAME;MAIN;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT A_MAIN)
    set(A_MAIN core)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(A_MAIN STREQUAL "core")
    target_link_libraries(${A_NAME} PRIVATE TevTestMainCore)
  elseif(A_MAIN STREQUAL "gui")
    target_link_libraries(${A_NAME} PRIVATE TevTestMainGui)
  endif()
  # Each program gets an X server of its own (tools/test-display.sh).
  add_test(NAME ${A_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tools/test-display.sh $<TARGET_FILE:${A_NAME}>)
  set(labels ${A_LABELS})
  set(env ${A_ENVIRONMENT})
  if(A_CHROMIUM)
    list(APPEND labels chromium)
    list(APPEND env "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${A_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT})
  if(env)
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# tev_add_benchmark(NAME <name> SOURCES ... [LIBS ...] [OWN_MAIN])
# Google Benchmark program; built with the tree, run by hand. OWN_MAIN: the sources define main().
function(tev_add_benchmark)
  cmake_parse_arguments(A "OWN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark)
  if(NOT A_OWN_MAIN)
    target_link_libraries(${A_NAME} PRIVATE benchmark::benchmark_main)
  endif()
endfunction()

# Adds every listed sub folder that holds a CMakeLists.txt.
macro(tev_add_existing_subdirectories)
  foreach(sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endmacro()

# tev_autogen_follows_sources(<target> <sources...>)
# For targets whose sources are found by a glob: moc and uic run again when a source joins or
# leaves the list (their own dependency record knows only the sources of their last run).
function(tev_autogen_follows_sources target)
  string(REPLACE ";" "\n" listing "${ARGN}")
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(CONFIGURE OUTPUT ${listing_file} CONTENT "${listing}\n" @ONLY)
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${listing_file})
endfunction()
