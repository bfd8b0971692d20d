# Compiles SOURCE with -DCASE=<CASE>; case 0 must compile, any other must fail with an error
# that {fmt}'s check gives (not a mistake of the test's own).
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only -DCASE=${CASE} -I${INCLUDE_DIR} ${SOURCE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(CASE EQUAL 0)
  if(rc)
    message(FATAL_ERROR "the well-formed formats did not compile:\n${err}")
  endif()
elseif(NOT rc)
  message(FATAL_ERROR "case ${CASE} compiled, but its format is wrong")
elseif(NOT err MATCHES "fmt/(core|format)\\.h")
  message(FATAL_ERROR "case ${CASE} failed for another reason:\n${err}")
endif()
