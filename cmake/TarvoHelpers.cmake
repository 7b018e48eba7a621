# Helpers shared by every subsystem's CMakeLists.txt.

# tarvo_add_subdirs([FIRST dir...] [LAST dir...]): adds the subdirectories of
# the current source dir that have a CMakeLists.txt: FIRST in the order given,
# then any others alphabetically, then LAST. A new subsystem only needs its own
# folder.
function(tarvo_add_subdirs)
  cmake_parse_arguments(S "" "" "FIRST;LAST" ${ARGN})
  set(done ${S_LAST})
  foreach(d IN LISTS S_FIRST)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
      list(APPEND done ${d})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(d IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt
       AND NOT d IN_LIST done)
      add_subdirectory(${d})
    endif()
  endforeach()
  foreach(d IN LISTS S_LAST)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# tarvo_add_test(NAME name SOURCES ... LIBS ... [LABELS core|qt|...])
# One GoogleTest executable; its cases are registered with CTest one by one.
# LABELS "core" marks tests that the sanitizer run in CI executes.
function(tarvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TARVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_LABELS)
    set(T_LABELS core)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tarvo_add_bench(NAME name SOURCES ... LIBS ...)
function(tarvo_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(${B_NAME} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# tarvo_add_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target.
function(tarvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${F_NAME} PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()

# tarvo_library(name [SHARED] SOURCES ... DEPS ...): a library of ours with
# src/ as its include root. Without sources yet it is an interface library.
function(tarvo_library name)
  cmake_parse_arguments(L "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    return()
  endif()
  if(L_SHARED)
    add_library(${name} SHARED ${L_SOURCES})
  else()
    add_library(${name} STATIC ${L_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()
