# Included by src/CMakeLists.txt on wasm32: the library as two reactor
# modules, zarn.wasm (scalar) and zarn-simd.wasm (for engines with SIMD128),
# and the JavaScript package around them in build/<preset>/js.
#
# A module exports the two functions, malloc and free (the JavaScript side
# allocates the arrays it passes in the module's memory), the engine (below),
# and the reader of price files, the zarn tool's (tools/), as
# zarn_read_prices and zarn_free_prices (tools/csv_wasm.cpp), which the
# package's readPrices calls. It imports nothing: src/wasm/ holds the C
# library's pieces the engine needs without WASI's imports (allocation.cpp,
# format.cpp; in the modules only, never in the native library).
set(zarn_wasm_link_options
  "LINKER:--export=Zarn_Avg_Vel,--export=Zarn_Avg_Acc,--export=malloc,--export=free"
  "LINKER:--export=zarn_read_prices,--export=zarn_free_prices"
  "LINKER:--gc-sections" "LINKER:--strip-all")
set(zarn_reader_dir ${PROJECT_SOURCE_DIR}/tools)
set(zarn_wasm_sources ${CMAKE_CURRENT_SOURCE_DIR}/wasm/allocation.cpp ${CMAKE_CURRENT_SOURCE_DIR}/wasm/format.cpp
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

# The engine (include/zarn_engine.h) in both modules, its sources from
# src/sources.txt and its exports those of src/engine/zarn_engine.def, the
# one list of them: the package's streams, gap policies and checks are its
# calls. In zarn-simd.wasm its sources take -msimd128 from the core, so that
# its gap scan (zarn_find_gap) runs 16 values a step.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/engine/zarn_engine.def zarn_engine_def REGEX "^[ \t]+zarn_")
set(zarn_engine_exports "")
foreach(line IN LISTS zarn_engine_def)
  string(REGEX MATCH "zarn_[a-z0-9_]+" name "${line}")
  string(APPEND zarn_engine_exports ",--export=${name}")
endforeach()
string(SUBSTRING "${zarn_engine_exports}" 1 -1 zarn_engine_exports)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/engine/zarn_engine.def)
foreach(module zarn zarn_simd)
  target_sources(${module} PRIVATE ${ZARN_ENGINE_SOURCES})
  target_compile_definitions(${module} PRIVATE ZARN_BUILDING_ENGINE)
  target_link_options(${module} PRIVATE "LINKER:${zarn_engine_exports}")
endforeach()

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
# The licence, from the top of the tree.
add_custom_command(OUTPUT ${package_dir}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/LICENSE ${package_dir}/LICENSE
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE VERBATIM)
list(APPEND staged ${package_dir}/LICENSE)
add_custom_command(OUTPUT ${package_dir}/zarn.wasm ${package_dir}/zarn-simd.wasm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zarn> ${package_dir}/zarn.wasm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zarn_simd> ${package_dir}/zarn-simd.wasm
  DEPENDS zarn zarn_simd VERBATIM)
add_custom_target(zarn_js ALL DEPENDS ${staged} ${package_dir}/package.json ${package_dir}/zarn.wasm ${package_dir}/zarn-simd.wasm)
