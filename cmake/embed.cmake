# zorvane_embed(TARGET SYMBOL FILE): compiles FILE's bytes into TARGET as
#   namespace zorvane_embedded { extern const std::string_view SYMBOL; }
# regenerated whenever the file changes. Run as a script (cmake -P) it
# writes the source: -DIN=FILE -DOUT=SOURCE -DSYMBOL=NAME.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  file(WRITE "${OUT}.partial"
    "// Generated from ${IN}; do not edit.\n"
    "#include <string_view>\n"
    "namespace zorvane_embedded {\n"
    "namespace {\nconst char kBytes[] = {${bytes} 0};\n}\n"
    "extern const std::string_view ${SYMBOL}(kBytes, ${size});\n"
    "}  // namespace zorvane_embedded\n")
  file(RENAME "${OUT}.partial" "${OUT}")
  return()
endif()

function(zorvane_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
