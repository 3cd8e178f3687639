# Zarn.dll as a host sees it, read with objdump on the build machine:
#   -DCHECK=tables  exactly Zarn_Avg_Acc @1 and Zarn_Avg_Vel @2, ordinal base
#                   1, both pointing at code (no data, no forwarders), and
#                   imports from KERNEL32.dll and msvcrt.dll only;
#   -DCHECK=sse     the library's own functions do their arithmetic in SSE
#                   scalar instructions and none in x87 (32-bit only);
#   -DCHECK=release stripped, with a version resource (-DSTRINGS=<strings>,
#                   -DVERSION=<the project's version>);
#   -DCHECK=import_library  Zarn.lib (-DLIBRARY) imports both functions
#                   (-DNM=<llvm-nm>, -DPREFIX=_ on 32-bit x86).
# Also -DOBJDUMP=<target objdump> -DLIBRARY=<path to Zarn.dll>.
function(objdump out)
  execute_process(COMMAND ${OBJDUMP} ${ARGN} ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} ${ARGN} failed on ${LIBRARY}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: got '${actual}', expected '${expected}'")
  endif()
  message(STATUS "${what}: ${actual}")
endfunction()

if(CHECK STREQUAL "tables")
  objdump(headers -p)
  objdump(sections -h)

  string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
  set(image_base "0x${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nName[ \t]+[0-9a-fA-F]+ ([^\n]+)" _ "${headers}")
  expect("module name" "${CMAKE_MATCH_1}" "Zarn.dll")
  string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${headers}")
  expect("ordinal base" "${CMAKE_MATCH_1}" "1")

  # Name table: "[  k] Name" where ordinal = k + base.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)" _
         "${headers}")
  string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
  set(named "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + 1")
    list(APPEND named "${CMAKE_MATCH_2}@${ordinal}")
  endforeach()
  expect("exports by name" "${named}" "Zarn_Avg_Acc@1;Zarn_Avg_Vel@2")

  # Address table: every entry an export (not a forwarder) into code.
  string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ [A-Za-z]+ RVA" entries "${headers}")
  list(LENGTH entries count)
  expect("export address table entries" "${count}" "2")
  string(REGEX MATCHALL "\n *[0-9]+ ([.A-Za-z0-9_$]+) +([0-9a-fA-F]+) +([0-9a-fA-F]+) +[0-9a-fA-F]+ +[0-9a-fA-F]+ +[^\n]+\n +([^\n]+)"
         section_rows "${sections}")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] ([0-9a-fA-F]+) ([A-Za-z]+) RVA" _ "${entry}")
    set(ordinal ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_3})
    math(EXPR address "${image_base} + 0x${CMAKE_MATCH_2}")
    expect("ordinal ${ordinal} kind" "${kind}" "Export")
    set(in_code "")
    foreach(section IN LISTS section_rows)
      string(REGEX MATCH "\n *[0-9]+ ([.A-Za-z0-9_$]+) +([0-9a-fA-F]+) +([0-9a-fA-F]+) +[0-9a-fA-F]+ +[0-9a-fA-F]+ +[^\n]+\n +([^\n]+)"
             _ "${section}")
      set(name "${CMAKE_MATCH_1}")
      set(flags "${CMAKE_MATCH_4}")
      math(EXPR begin "0x${CMAKE_MATCH_3}")
      math(EXPR end "0x${CMAKE_MATCH_3} + 0x${CMAKE_MATCH_2}")
      if(address GREATER_EQUAL begin AND address LESS end AND flags MATCHES "CODE")
        set(in_code "${name}")
      endif()
    endforeach()
    if(NOT in_code)
      message(FATAL_ERROR "ordinal ${ordinal} does not point into a code section: a data export")
    endif()
    message(STATUS "ordinal ${ordinal} points into ${in_code}")
  endforeach()

  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  list(TRANSFORM imports REPLACE "DLL Name: " "")
  list(TRANSFORM imports TOLOWER)
  list(SORT imports)
  expect("imported modules" "${imports}" "kernel32.dll;msvcrt.dll")

elseif(CHECK STREQUAL "sse")
  objdump(listing -d --no-show-raw-insn)
  # The library's functions, C and C++ (zarn::), undecorated or mangled.
  string(REGEX MATCHALL "\n[0-9a-fA-F]+ <[^>\n]*[Zz]arn[^>\n]*>:\n([ \t]*[0-9a-fA-F]+:[^\n]*\n)*"
         functions "${listing}")
  list(LENGTH functions count)
  if(count LESS 3)
    message(FATAL_ERROR "found only ${count} of the library's functions in the listing")
  endif()
  set(sse "")
  foreach(function IN LISTS functions)
    string(REGEX MATCH "<([^>]+)>:" _ "${function}")
    set(name "${CMAKE_MATCH_1}")
    # An x87 mnemonic starts with f. The 32-bit ABI returns a float in st(0),
    # so single and double loads and stores of it are allowed (exact for
    # these values); arithmetic, 80-bit stores and control words are not.
    string(REGEX MATCHALL ":\t(f[a-z0-9]*)[ \t\n]" x87 "${function}")
    list(TRANSFORM x87 REPLACE "[:\t\n ]" "")
    list(FILTER x87 EXCLUDE REGEX "^f(ld|st|stp)[sl]?$")
    if(x87)
      list(REMOVE_DUPLICATES x87)
      message(FATAL_ERROR "x87 arithmetic (${x87}) in ${name}")
    endif()
    string(REGEX MATCHALL ":\t(add|sub|mul|div)ss " ops "${function}")
    list(APPEND sse ${ops})
  endforeach()
  list(TRANSFORM sse REPLACE "[:\t ]" "")
  list(REMOVE_DUPLICATES sse)
  list(SORT sse)
  expect("SSE scalar arithmetic in ${count} functions" "${sse}" "addss;divss;mulss;subss")
elseif(CHECK STREQUAL "release")
  # Stripped, and a version resource with the project's version.
  objdump(symbols -t)
  if(NOT symbols MATCHES "no symbols")
    message(FATAL_ERROR "the release DLL carries a symbol table")
  endif()
  execute_process(COMMAND ${STRINGS} -a -el ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${STRINGS} -el failed on ${LIBRARY}")
  endif()
  foreach(entry "FileVersion\n${VERSION}" "ProductVersion\n${VERSION}" "ProductName\nZarn"
          "FileDescription\nZarn: average velocity and acceleration of price series"
          "OriginalFilename\nZarn.dll")
    string(FIND "${text}" "${entry}" at)
    if(at EQUAL -1)
      string(REPLACE "\n" " = " shown "${entry}")
      message(FATAL_ERROR "the version resource has no ${shown}:\n${text}")
    endif()
  endforeach()
elseif(CHECK STREQUAL "import_library")
  # Zarn.lib names both functions for an MSVC linker: the import thunk and
  # its pointer, decorated as the target's C names are.
  execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
  endif()
  foreach(name Zarn_Avg_Acc Zarn_Avg_Vel)
    if(NOT text MATCHES " T ${PREFIX}${name}\n" OR NOT text MATCHES " T __imp_${PREFIX}${name}\n")
      message(FATAL_ERROR "Zarn.lib does not import ${name}:\n${text}")
    endif()
  endforeach()
  if(NOT text MATCHES "Zarn.dll")
    message(FATAL_ERROR "Zarn.lib does not name Zarn.dll:\n${text}")
  endif()
else()
  message(FATAL_ERROR "CHECK must be tables, sse, release or import_library")
endif()
