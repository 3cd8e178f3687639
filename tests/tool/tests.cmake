# The zarn tool: golden runs on small files, then one table of bad input and
# bad options with the message each must give. An input "<file" is fed to
# standard input; other inputs are passed as FILE.
if(NOT TARGET zarn_cli)
  return()
endif()
set(tool_dir "${CMAKE_CURRENT_SOURCE_DIR}/tool")

if(NOT WIN32)
  target_sources(zarn_cxx_tests PRIVATE tool/tool_roundtrip_test.cpp)
  target_compile_definitions(zarn_cxx_tests PRIVATE ZARN_TOOL="$<TARGET_FILE:zarn_cli>")
  add_dependencies(zarn_cxx_tests zarn_cli)
endif()

function(zarn_tool_test name input args)
  string(REPLACE " " "|" args "${args}")
  set(stdin "")
  if(input MATCHES "^<(.*)")
    set(stdin "-DSTDIN=${tool_dir}/${CMAKE_MATCH_1}")
  elseif(NOT input STREQUAL "")
    string(APPEND args "|${tool_dir}/${input}")
  endif()
  add_test(NAME tool.${name}
           COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:zarn_cli> "-DARGS=${args}" ${stdin} ${ARGN}
                   -P ${tool_dir}/run.cmake)
endfunction()

function(zarn_tool_golden name input args expected)
  zarn_tool_test(golden.${name} "${input}" "${args}" "-DEXPECTED=${tool_dir}/${expected}")
endfunction()

function(zarn_tool_error name input args message)
  zarn_tool_test(error.${name} "${input}" "${args}" "-DMESSAGE=${message}")
endfunction()

# One number per line on standard input, the worked example of the README.
zarn_tool_golden(squares_from_stdin "<squares.txt" "--length 1 --smooth 1" squares.expected.csv)
# Header with quoted fields and CRLF line ends, close chosen by default.
zarn_tool_golden(close_column_kept_as_read prices.csv "--length 2 --smooth 3 --empty nan"
                 prices.expected.csv)
# Column by index; blanks, + and -0.0 in cells; 16777217 rounds to binary32.
zarn_tool_golden(column_index_and_number_forms "<forms.csv"
                 "--column 2 --indicator acc --length 1 --smooth 1 --empty marker -"
                 forms.expected.csv)
# A byte order mark before the header and blank lines at the end are dropped.
zarn_tool_golden(byte_order_mark_and_trailing_blank_lines bom.csv
                 "--column price --length 1 --smooth 1 --indicator vel" bom.expected.csv)
zarn_tool_golden(sample "" "--sample" sample.expected.csv)

zarn_tool_error(not_a_number errors/not_a_number.csv ""
  "not_a_number.csv, line 4: column 2 (\"close\"): \"abc\" is not a number")
zarn_tool_error(not_a_number_on_stdin "<errors/not_a_number.csv" ""
  "standard input, line 4: column 2 (\"close\"): \"abc\" is not a number")
zarn_tool_error(empty_cell errors/empty_cell.csv ""
  "empty_cell.csv, line 4: column 2 (\"close\"): empty cell")
zarn_tool_error(value_beyond_float errors/too_large.csv ""
  "too_large.csv, line 3: column 1 (\"close\"): \"1e39\" is beyond the float range")
zarn_tool_error(missing_column errors/not_a_number.csv "--column price"
  "not_a_number.csv, line 1: no column named \"price\"; the header has \"date\", \"close\"")
zarn_tool_error(column_index_out_of_range errors/not_a_number.csv "--column 3"
  "not_a_number.csv, line 1: no column 3: the input has 2 columns")
zarn_tool_error(ragged_row errors/ragged.csv ""
  "ragged.csv, line 3: 3 fields where the header has 2")
zarn_tool_error(blank_line_inside errors/blank_line.csv ""
  "blank_line.csv, line 3: 1 field where the header has 2")
zarn_tool_error(open_quote errors/open_quote.csv ""
  "open_quote.csv, line 3: column 1: quoted field without its closing quote")
zarn_tool_error(header_missing errors/no_header.csv ""
  "no_header.csv, line 1: the first line holds numbers only; a CSV needs a header row")
zarn_tool_error(two_numbers_on_a_line errors/two_numbers.csv ""
  "two_numbers.csv, line 3: 2 fields; expected one number per line")
zarn_tool_error(empty_file errors/empty.csv "" "empty.csv: no input: it is empty")
zarn_tool_error(missing_file errors/absent.csv ""
  "cannot open ${tool_dir}/errors/absent.csv: No such file or directory")
zarn_tool_error(directory errors "" "cannot read ${tool_dir}/errors: Is a directory")
zarn_tool_error(length_not_a_number "" "--sample --length ten" "--length: \"ten\" is not a whole number")
zarn_tool_error(length_fraction "" "--sample --length 2.5" "--length: \"2.5\" is not a whole number")
zarn_tool_error(length_zero "" "--sample --length 0" "--length: Value 0 not in range 1 to 1073741823")
zarn_tool_error(length_too_large "" "--sample --length 1073741824"
  "--length: Value 1073741824 not in range 1 to 1073741823")
zarn_tool_error(smooth_zero "" "--sample --smooth 0" "--smooth: Value 0 not in range 1 to 2147483647")
zarn_tool_error(unknown_indicator "" "--sample --indicator speed" "--indicator: speed not in {vel,acc,both}")
zarn_tool_error(unknown_empty "" "--sample --empty zero" "--empty: zero not in {blank,nan,marker}")
zarn_tool_error(sample_and_file errors/empty.csv "--sample" "excludes")
