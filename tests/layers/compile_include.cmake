# Compiles a one-line source, #include "HEADER", with the include root of a layer's own sources
# (ROOT) and the compiler given (COMPILER), and fails unless the outcome is EXPECT: "compiles", or
# "refused", where the compiler must also name the header as not found, so that a refusal for any
# other reason does not pass.
#   cmake -DCOMPILER=... -DROOT=... -DHEADER=... -DEXPECT=compiles|refused -DWORK=dir -P this
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER "${HEADER}" stem)
set(source ${WORK}/${stem}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${ROOT} ${source}
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(EXPECT STREQUAL "compiles")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile from ${ROOT}:\n${errors}")
  endif()
elseif(EXPECT STREQUAL "refused")
  if(status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles from ${ROOT}, which may not see it")
  endif()
  string(FIND "${errors}" "${HEADER}" named)
  if(named EQUAL -1 OR NOT errors MATCHES "No such file|file not found")
    message(FATAL_ERROR "${HEADER} refused from ${ROOT} for another reason:\n${errors}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be compiles or refused, not '${EXPECT}'")
endif()
