# Included by src/CMakeLists.txt on wasm32: the library as two reactor
# modules, zarn.wasm (scalar) and zarn-simd.wasm (for engines with SIMD128),
# and the JavaScript package around them in build/<preset>/js.
#
# A module exports the two functions, malloc and free (the JavaScript side
# allocates the arrays it passes in the module's memory), and
# zarn_find_nan(values, count), the index of the first NaN or count, with
# which the package finds a series' gaps in its copy (src/wasm/find_nan.cpp;
# in the modules only, never in the native library). And the reader of price
# files, the zarn tool's (tools/), as zarn_read_prices and zarn_free_prices
# (tools/csv_wasm.cpp), which the package's readPrices calls.
set(zarn_wasm_link_options
  "LINKER:--export=Zarn_Avg_Vel,--export=Zarn_Avg_Acc,--export=malloc,--export=free,--export=zarn_find_nan"
  "LINKER:--export=zarn_read_prices,--export=zarn_free_prices"
  "LINKER:--gc-sections" "LINKER:--strip-all")
set(zarn_reader_dir ${PROJECT_SOURCE_DIR}/tools)
set(zarn_wasm_sources ${CMAKE_CURRENT_SOURCE_DIR}/wasm/find_nan.cpp
  ${zarn_reader_dir}/csv.cpp ${zarn_reader_dir}/decimal.cpp ${zarn_reader_dir}/csv_wasm.cpp)
target_sources(zarn PRIVATE ${zarn_wasm_sources})
target_include_directories(zarn PRIVATE ${zarn_reader_dir})
target_link_options(zarn PRIVATE ${zarn_wasm_link_options})

zarn_add_core(zarn_core_simd)
target_compile_options(zarn_core_simd PUBLIC -msimd128)
add_library(zarn_simd SHARED indicators/exports.cpp ${zarn_wasm_sources})
target_compile_definitions(zarn_simd PRIVATE ZARN_BUILDING_LIBRARY)
target_compile_options(zarn_simd PRIVATE ${ZARN_WARNINGS})
target_link_libraries(zarn_simd PRIVATE zarn_core_simd)
target_include_directories(zarn_simd PRIVATE ${zarn_reader_dir})
target_link_options(zarn_simd PRIVATE ${zarn_wasm_link_options})
set_target_properties(zarn_simd PROPERTIES OUTPUT_NAME zarn-simd
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# js/ holds the package's sources; the package is build/<preset>/js, its
# package.json stating the version of include/zarn.h.
set(package_dir ${PROJECT_BINARY_DIR}/js)
configure_file(${PROJECT_SOURCE_DIR}/js/package.json.in ${package_dir}/package.json @ONLY)
set(package_files index.js index.d.ts prices.js read-module.node.js read-module.browser.js README.md)
set(staged "")
foreach(f IN LISTS package_files)
  add_custom_command(OUTPUT ${package_dir}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/js/${f} ${package_dir}/${f}
    DEPENDS ${PROJECT_SOURCE_DIR}/js/${f} VERBATIM)
  list(APPEND staged ${package_dir}/${f})
endforeach()
add_custom_command(OUTPUT ${package_dir}/zarn.wasm ${package_dir}/zarn-simd.wasm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zarn> ${package_dir}/zarn.wasm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zarn_simd> ${package_dir}/zarn-simd.wasm
  DEPENDS zarn zarn_simd VERBATIM)
add_custom_target(zarn_js ALL DEPENDS ${staged} ${package_dir}/package.json ${package_dir}/zarn.wasm ${package_dir}/zarn-simd.wasm)
