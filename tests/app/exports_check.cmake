# Checks the program's dynamic symbol table against core/exports.txt:
#   cmake -DPROGRAM=<kivora> -DEXPORTS=<core/exports.txt> -DCORE_DIR=<core> -P exports_check.cmake
# Every listed name must be a defined, exported function of the program, and
# every listed name must be declared by a public core header (one that is not
# marked internal), and every exported function such a header declares must be
# listed, so the list can neither lose a function nor name a hidden
# helper or a function that no longer exists.
file(STRINGS ${EXPORTS} listed REGEX "^[A-Za-z]")
if(NOT listed)
  message(FATAL_ERROR "${EXPORTS} lists no function")
endif()

execute_process(COMMAND nm -D --defined-only ${PROGRAM}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_]*" text_lines "${symbols}")
set(exported "")
foreach(line IN LISTS text_lines)
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
  list(APPEND exported ${name})
endforeach()

# The public headers: every core header but those that call themselves
# internal or not exported in their opening comment.
file(GLOB headers ${CORE_DIR}/*.h)
set(public_text "")
foreach(header IN LISTS headers)
  file(READ ${header} text LIMIT 600)
  if(text MATCHES "Internal|internal|[Nn]ot exported|nothing here is exported")
    continue()
  endif()
  file(READ ${header} text)
  string(APPEND public_text "${text}\n")
endforeach()

set(failures "")
foreach(name IN LISTS listed)
  list(FIND exported ${name} at)
  if(at EQUAL -1)
    string(APPEND failures "  not exported by the program: ${name}\n")
  endif()
  if(NOT public_text MATCHES "[^A-Za-z0-9_]${name}[ \t]*\\(")
    string(APPEND failures "  not declared by a public core header: ${name}\n")
  endif()
endforeach()
# And the other way: an exported function that a public core header declares
# must be on the list.
foreach(name IN LISTS exported)
  list(FIND listed ${name} at)
  if(at EQUAL -1 AND public_text MATCHES "[^A-Za-z0-9_]${name}[ \t]*\\(")
    string(APPEND failures "  declared and exported but not listed: ${name}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "core exports do not match ${EXPORTS}:\n${failures}")
endif()
list(LENGTH listed count)
message(STATUS "${count} core functions exported")
