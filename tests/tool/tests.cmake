# The zarn tool: golden runs on small files, then one table of bad input and
# bad options with the message each must give. An input "<file" is fed to
# standard input; other inputs are passed as FILE.
# Included by CMakeLists.txt here, where the tool is built.
set(tool_dir "${CMAKE_CURRENT_SOURCE_DIR}")
# The inputs of the rules table (tests/data/csv), relative to tool_dir.
set(rules ../data/csv/inputs)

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

# Bad usage: exit status 2 where bad input gives 1.
function(zarn_tool_usage_error name input args message)
  zarn_tool_test(usage.${name} "${input}" "${args}" "-DMESSAGE=${message}" -DSTATUS=2)
endfunction()

# One number per line on standard input, the worked example of the README.
zarn_tool_golden(squares_from_stdin "<squares.txt" "--length 1 --smooth 1" squares.expected.csv)
# Header with quoted fields and CRLF line ends (kept in the output), close
# chosen by default.
zarn_tool_golden(close_column_kept_as_read prices.csv "--length 2 --smooth 3 --empty nan"
                 prices.expected.csv)
# Column by index; blanks, + and -0.0 in cells; 16777217 rounds to binary32.
zarn_tool_golden(column_index_and_number_forms "<forms.csv"
                 "--column 2 --indicator acc --length 1 --smooth 1 --empty marker -"
                 forms.expected.csv)
# A byte order mark before the header is kept, blank lines at the end are dropped.
zarn_tool_golden(byte_order_mark_and_trailing_blank_lines bom.csv
                 "--column price --length 1 --smooth 1 --indicator vel" bom.expected.csv)
zarn_tool_golden(sample "" "--sample" sample.expected.csv)
# The version is the project's one, the number the Python package carries.
add_test(NAME tool.version COMMAND zarn_cli --version)
set_tests_properties(tool.version PROPERTIES
                     PASS_REGULAR_EXPRESSION "^zarn ${PROJECT_VERSION}\n$")

# Files as they come from real sources (cases/).
# Semicolons found in the header; the prices by name in another case.
zarn_tool_golden(decimal_comma cases/decimal_comma.csv
                 "--decimal-comma --column schluss --length 2 --smooth 2" cases/decimal_comma.expected.csv)
zarn_tool_golden(tab_found_in_header cases/tab.csv "--length 1 --smooth 1" cases/tab.expected.csv)
# Comment lines kept above the made-up header, then a first line of data: no bar lost.
zarn_tool_golden(comments_then_no_header cases/comments_no_header.csv "--length 1 --smooth 1"
                 cases/comments_no_header.expected.csv)
zarn_tool_golden(close_in_any_case cases/close_any_case.csv "--length 1 --smooth 1"
                 cases/close_any_case.expected.csv)
zarn_tool_golden(adj_close_without_close cases/adj_close.csv "--length 1 --smooth 1"
                 cases/adj_close.expected.csv)
zarn_tool_golden(the_only_column_of_numbers cases/only_numeric.csv "--length 1 --smooth 1 --indicator vel"
                 cases/only_numeric.expected.csv)
# Empty, null, NaN, - and nan, leading, inside and last: the rows kept as
# they are, the other rows computed as if the gap rows were not there.
zarn_tool_test(golden.gaps_skipped cases/gaps.csv "--length 1 --smooth 2"
               "-DEXPECTED=${tool_dir}/cases/gaps.expected.csv"
               "-DSTDERR=5 gap rows skipped (the first at line 2)")
zarn_tool_golden(gaps_propagated cases/gaps.csv "--length 1 --smooth 2 --gaps propagate"
                 cases/gaps_propagate.expected.csv)
# Two tickers, the second with a gap: each starts afresh.
zarn_tool_test(golden.groups_restart cases/groups.csv "--length 1 --smooth 2 --group-by ticker"
               "-DEXPECTED=${tool_dir}/cases/groups.expected.csv" "-DSTDERR=1 gap row skipped")
# Newest first: written oldest first and computed so (the same bytes as the
# file in time order), also from a pipe, and per group.
zarn_tool_test(golden.newest_first_put_in_time_order ${rules}/newest_first.csv "--length 1 --smooth 2"
               "-DEXPECTED=${tool_dir}/cases/newest_first.expected.csv"
               "-DSTDERR=the dates run newest first; the rows are written oldest first")
zarn_tool_test(golden.newest_first_from_a_pipe <${rules}/newest_first.csv "--length 1 --smooth 2"
               "-DEXPECTED=${tool_dir}/cases/newest_first.expected.csv" "-DSTDERR=newest first")
zarn_tool_test(golden.groups_newest_first ${rules}/long_newest_first.csv "--length 1 --smooth 2 --group-by ticker"
               "-DEXPECTED=${tool_dir}/cases/long_newest_first.expected.csv" "-DSTDERR=newest first")
# Groups in order, newest first, in order: each written in time order.
zarn_tool_test(golden.groups_mixed_order cases/groups_mixed_order.csv "--length 1 --smooth 2 --group-by ticker"
               "-DEXPECTED=${tool_dir}/cases/groups_mixed_order.expected.csv" "-DSTDERR=1 gap row skipped")
# A ticker column that changes without --group-by: computed as one series,
# with a warning naming the option.
zarn_tool_test(golden.tickers_without_group_by ${rules}/long_no_dates.csv "--length 1 --smooth 2"
               "-DEXPECTED=${tool_dir}/cases/long_no_dates.expected.csv"
               "-DSTDERR=column 1 (\"symbol\") changes at line 4 (\"AAA\" to \"BBB\"): the rows are read as one series; give --group-by symbol")
# CR-only line ends kept; a byte order mark and the comment and blank lines
# above the header kept; <CLOSE> found.
zarn_tool_golden(cr_only_line_ends ${rules}/cr_only.csv "--length 1 --smooth 2" cases/cr_only.expected.csv)
zarn_tool_golden(byte_order_mark_and_comments_kept ${rules}/bom_comments.csv "--length 1 --smooth 2"
                 cases/bom_comments.expected.csv)
zarn_tool_golden(angle_bracket_names ${rules}/angle_brackets.csv "--length 1 --smooth 2"
                 cases/angle_brackets.expected.csv)
zarn_tool_golden(seed_empty cases/tab.csv "--seed empty --length 2 --smooth 3 --indicator vel"
                 cases/seed_empty.expected.csv)

zarn_tool_error(not_a_number errors/not_a_number.csv ""
  "not_a_number.csv, line 4: column 2 (\"close\"): \"abc\" is not a number")
zarn_tool_error(not_a_number_on_stdin "<errors/not_a_number.csv" ""
  "standard input, line 4: column 2 (\"close\"): \"abc\" is not a number")
zarn_tool_error(gap_refused errors/empty_cell.csv "--gaps error"
  "empty_cell.csv, line 4: column 2 (\"close\"): an empty cell is a gap, which --gaps error refuses")
zarn_tool_error(gap_refused_on_stdin "<cases/gaps.csv" "--gaps error --length 1"
  "standard input, line 2: column 2 (\"close\"): an empty cell is a gap")
zarn_tool_error(value_beyond_float errors/too_large.csv ""
  "too_large.csv, line 3: column 1 (\"close\"): \"1e39\" is beyond the float range")
zarn_tool_error(missing_column errors/not_a_number.csv "--column price"
  "not_a_number.csv, line 1: no column named \"price\"; the header has \"date\", \"close\"")
zarn_tool_error(column_index_out_of_range errors/not_a_number.csv "--column 3"
  "not_a_number.csv, line 1: no column 3: the input has 2 columns")
zarn_tool_error(ragged_row errors/ragged.csv ""
  "ragged.csv, line 3: 3 fields where the header has 2 (fields split at ',': --delimiter sets another)")
zarn_tool_error(blank_line_inside errors/blank_line.csv ""
  "blank_line.csv, line 3: 1 field where the header has 2")
zarn_tool_error(open_quote errors/open_quote.csv ""
  "open_quote.csv, line 3: column 1: quoted field without its closing quote")
zarn_tool_error(no_header_two_columns_of_numbers errors/no_header.csv ""
  "no_header.csv, line 1: several columns hold numbers (\"column1\", \"column2\") and none is named close")
zarn_tool_error(two_numbers_on_a_line errors/two_numbers.csv ""
  "two_numbers.csv, line 3: 2 fields where the first line has 1")
zarn_tool_error(price_and_volume cases/two_numeric.csv ""
  "two_numeric.csv, line 1: several columns hold numbers (\"Price\", \"Volume\") and none is named close or adj close: give --column")
# A decimal comma found from the first price, and written back the same way.
zarn_tool_golden(decimal_comma_found cases/decimal_comma_found.csv "--length 1 --smooth 1"
                 cases/decimal_comma_found.expected.csv)
zarn_tool_golden(decimal_comma_found_in_column cases/decimal_comma.csv "--column schluss --length 2 --smooth 2"
                 cases/decimal_comma.expected.csv)
# As many ',' as ';': the semicolon splits, the comma is a decimal comma.
zarn_tool_golden(delimiter_tie cases/delimiter_tie.csv "--length 1 --smooth 1" cases/delimiter_tie.expected.csv)
zarn_tool_error(group_comes_back cases/groups_interleaved.csv "--group-by Ticker"
  "groups_interleaved.csv, line 4: column 2 (\"ticker\"): group \"AAA\" again, after other rows")
zarn_tool_error(group_by_the_prices cases/groups.csv "--group-by close --column close" "--group-by names the column of prices")
zarn_tool_error(empty_file errors/empty.csv "" "empty.csv: no input: it is empty")
zarn_tool_error(missing_file errors/absent.csv ""
  "cannot open ${tool_dir}/errors/absent.csv: No such file or directory")
zarn_tool_error(directory errors "" "cannot read ${tool_dir}/errors: Is a directory")
# Help and version to a full disk fail like any output.
zarn_tool_test(error.help_to_a_full_disk "" "--help" "-DOUTPUT_FILE=/dev/full"
               "-DMESSAGE=cannot write standard output: No space left on device")
zarn_tool_test(error.version_to_a_full_disk "" "--version" "-DOUTPUT_FILE=/dev/full"
               "-DMESSAGE=cannot write standard output: No space left on device")
zarn_tool_test(error.output_to_a_full_disk "" "--sample" "-DOUTPUT_FILE=/dev/full"
               "-DMESSAGE=cannot write standard output: No space left on device")
# Through the tool as through the reader: what the input is, by name.
zarn_tool_error(gzip_input ${rules}/gzip.csv.gz "" "gzip.csv.gz: gzip-compressed, which is not read")
zarn_tool_error(utf16_input "<${rules}/utf16.csv" "" "standard input: UTF-16 text, which is not read")
zarn_tool_usage_error(header_and_no_header "" "--sample --header --no-header" "excludes")
zarn_tool_usage_error(length_not_a_number "" "--sample --length ten" "--length: \"ten\" is not a whole number")
zarn_tool_usage_error(length_fraction "" "--sample --length 2.5" "--length: \"2.5\" is not a whole number")
zarn_tool_usage_error(length_zero "" "--sample --length 0" "--length: Value 0 not in range 1 to 1073741823")
zarn_tool_usage_error(length_too_large "" "--sample --length 1073741824"
  "--length: Value 1073741824 not in range 1 to 1073741823")
zarn_tool_usage_error(smooth_zero "" "--sample --smooth 0" "--smooth: Value 0 not in range 1 to 2147483647")
zarn_tool_usage_error(unknown_indicator "" "--sample --indicator speed" "--indicator: speed not in {vel,acc,both}")
zarn_tool_usage_error(unknown_empty "" "--sample --empty zero" "--empty: zero not in {blank,nan,marker}")
zarn_tool_usage_error(sample_and_file errors/empty.csv "--sample" "excludes")
zarn_tool_usage_error(unknown_gaps "" "--sample --gaps fill" "--gaps: fill not in {skip,propagate,error}")
zarn_tool_usage_error(decimal_comma_with_comma "" "--sample --decimal-comma --delimiter ,"
  "--decimal-comma needs another delimiter than ','")
zarn_tool_usage_error(delimiter_of_two_characters "" "--sample --delimiter ab" "--delimiter: \"ab\" is not one character")

# The reader's newer forms through the tool: Unix seconds said on standard
# error; a sep= first line written back; date and time columns joined.
zarn_tool_test(golden.unix_seconds_said ${rules}/unix_seconds.csv "--length 1 --smooth 1"
               "-DEXPECTED=${tool_dir}/cases/unix_seconds.expected.csv"
               "-DSTDERR=column 1 (\"time\") read as Unix seconds (UTC), told from milliseconds by their size")
zarn_tool_golden(sep_line_kept ${rules}/sep_line.csv "--length 1 --smooth 1" cases/sep_line.expected.csv)
zarn_tool_golden(date_and_time_columns ${rules}/date_time_columns.csv "--length 1 --smooth 1"
                 cases/date_time_columns.expected.csv)
zarn_tool_error(ambiguous_decimal_mark ${rules}/ambiguous_decimal.csv ""
  "line 3: column 2 (\"close\"): \"151,401\" could be 151.401 or 151401")
zarn_tool_usage_error(unknown_date_format_code "" "--sample --date-format %Q" "--date-format: \"%Q\": %Q is not a code it takes")
zarn_tool_usage_error(date_format_without_a_day "" "--sample --date-format %Y-%m" "it needs a year")
zarn_tool_usage_error(max_line_not_a_size "" "--sample --max-line ten" "--max-line: \"ten\" is not a size")

# Bounded resources: a line over --max-line is refused when it is read; a
# device or a pipe is refused at its first block when it is binary, and
# past --max-input when it is long, before it fills the temporary space.
zarn_tool_error(line_over_the_bound cases/tab.csv "--max-line 8" "line 1: a line longer than 8 bytes")
zarn_tool_test(error.endless_zeros_as_file "" "/dev/zero" "-DMESSAGE=/dev/zero, line 1: not text: byte 0x00 at character 1")
zarn_tool_test(error.endless_zeros_on_stdin "" "-" "-DSTDIN=/dev/zero"
               "-DMESSAGE=standard input, line 1: not text: byte 0x00 at character 1")
add_test(NAME tool.error.pipe_over_max_input
         COMMAND sh -c "cat '${tool_dir}/cases/tab.csv' | '$<TARGET_FILE:zarn_cli>' --max-input 40 -; test $? = 1")
set_tests_properties(tool.error.pipe_over_max_input PROPERTIES
  PASS_REGULAR_EXPRESSION "standard input: more than 40 bytes, which is the most copied from a pipe")
add_test(NAME tool.golden.pipe_under_max_input
         COMMAND sh -c "cat '${tool_dir}/cases/tab.csv' | '$<TARGET_FILE:zarn_cli>' --max-input 1K --length 1 --smooth 1 - | cmp - '${tool_dir}/cases/tab.expected.csv'")
