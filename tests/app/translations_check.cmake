# Checks that a translation covers every text the sources mark for
# translation (_(), wxTRANSLATE(), wxPLURAL(), wxGETTEXT_IN_CONTEXT()):
#   cmake -DSOURCE_DIR=<repository> -DPO=<file.po> -DWORK=<folder> -P translations_check.cmake
# It extracts the texts with xgettext and lists, as .po entries ready to
# fill in, every text that has no translation.  Texts of the .po that the sources do
# not use (yet) are allowed.
foreach(var SOURCE_DIR PO WORK)
  if(NOT ${var})
    message(FATAL_ERROR "translations_check.cmake needs ${var}")
  endif()
endforeach()
find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGMERGE msgmerge REQUIRED)
find_program(MSGATTRIB msgattrib REQUIRED)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/files/*.cpp ${SOURCE_DIR}/files/*.h
     ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
     ${SOURCE_DIR}/imaging/*.cpp ${SOURCE_DIR}/imaging/*.h
     ${SOURCE_DIR}/catalogue/*.cpp ${SOURCE_DIR}/catalogue/*.h
     ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
     ${SOURCE_DIR}/views/*.cpp ${SOURCE_DIR}/views/*.h
     ${SOURCE_DIR}/export/*.cpp ${SOURCE_DIR}/export/*.h)
list(SORT sources)
file(MAKE_DIRECTORY ${WORK})
set(pot ${WORK}/kivora.pot)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --force-po --no-wrap
          --keyword=_ --keyword=wxTRANSLATE --keyword=wxPLURAL:1,2
          --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxTRANSLATE_IN_CONTEXT:1c,2
          --keyword=wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3
          -o ${pot} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE extracted)
if(NOT extracted EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
# Merge the translation onto the extracted texts (no guessing from similar
# texts), then list the entries left without a translation.
execute_process(
  COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching --no-wrap -o ${WORK}/merged.po ${PO} ${pot}
  RESULT_VARIABLE merged)
if(NOT merged EQUAL 0)
  message(FATAL_ERROR "msgmerge failed on ${PO}")
endif()
set(missing_po ${WORK}/missing.po)
# msgattrib writes no file when nothing is left, so an old list must go first.
file(REMOVE ${missing_po})
execute_process(
  COMMAND ${MSGATTRIB} --untranslated --no-obsolete --no-wrap -o ${missing_po} ${WORK}/merged.po
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "msgattrib failed")
endif()
# The list holds the header entry (msgid "") whenever it holds anything.
set(count 0)
if(EXISTS ${missing_po})
  file(STRINGS ${missing_po} entries REGEX "^msgid ")
  list(LENGTH entries count)
  math(EXPR count "${count} - 1")
endif()
if(count GREATER 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${missing_po})
  message(FATAL_ERROR "${PO} lacks ${count} translation(s): the entries above (${missing_po})")
endif()
message(STATUS "${PO} translates every marked text of the sources")
