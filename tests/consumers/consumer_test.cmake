# Builds and runs a small consumer the way users build one (MODE):
#   find_package      install into a scratch prefix, then the README's CMake recipe
#   pkg_config        install into a scratch prefix, then c++ with pkg-config's flags
#   add_subdirectory  the source tree taken in as a subproject
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
if(MODE STREQUAL "find_package" OR MODE STREQUAL "pkg_config")
  run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/prefix)
  file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*)
  list(FILTER installed INCLUDE REGEX "(^|/)(KXRThreads|FrameReader|WinMsg|X11|LittleEndian)\\.h$")
  if(installed)
    message(FATAL_ERROR "internal headers were installed: ${installed}")
  endif()
endif()

if(MODE STREQUAL "find_package")
  run("configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumers/find_package -B ${WORK_DIR}/build
      -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
  run("building" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  set(program ${WORK_DIR}/build/consumer)
elseif(MODE STREQUAL "pkg_config")
  file(GLOB_RECURSE pc ${WORK_DIR}/prefix/vantrel.pc)
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  # Plain use links the static library; the standard is the user's (C++23 here).
  run("pkg-config" pkg-config --cflags --libs vantrel)
  string(STRIP "${run_output}" flags)
  if(flags MATCHES "-std=")
    message(FATAL_ERROR "pkg-config's flags choose the C++ standard: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(program ${WORK_DIR}/consumer)
  run("compiling" ${CXX} -std=c++23 ${SOURCE_DIR}/tests/consumers/main.cpp -o ${program} ${flags})
elseif(MODE STREQUAL "add_subdirectory")
  run("configuring" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumers/add_subdirectory -B ${WORK_DIR}/build
      -G ${GENERATOR} -DVANTREL_SOURCE_DIR=${SOURCE_DIR})
  run("building" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  set(program ${WORK_DIR}/build/consumer)
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

run("running the consumer" ${program})
if(NOT run_output MATCHES "Root kxr_general_session")
  message(FATAL_ERROR "the consumer said: ${run_output}")
endif()
