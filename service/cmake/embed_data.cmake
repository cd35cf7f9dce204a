# Writes one data file into a C++ source as a function returning its text, so the service binary
# carries its catalogues, word lists and seed content while they stay data files to edit.
# Called by neugeut_embed_data() with FILE (the data file), FUNCTION (a qualified name such as
# neugeut::service::game::catalogue_json) and OUT (the source to write).
file(READ "${FILE}" text)
set(delimiter "neugeut_data")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${FILE} contains the embedding delimiter )${delimiter}\"")
endif()
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(space "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
if(space STREQUAL "" OR name STREQUAL "")
  message(FATAL_ERROR "FUNCTION must be a qualified name, got ${FUNCTION}")
endif()
# GCC takes string literals of any length; the text is split only to keep the generated lines readable
# for a debugger.
set(body "// Made by service/cmake/embed_data.cmake from ${FILE}; edit that file.\n")
string(APPEND body "#include <string_view>\n\nnamespace ${space} {\n\n")
string(APPEND body "std::string_view ${name}() {\n")
string(APPEND body "    static constexpr char text[] = R\"${delimiter}(${text})${delimiter}\";\n")
string(APPEND body "    return {text, sizeof text - 1};\n}\n\n} // namespace ${space}\n")
file(WRITE "${OUT}.new" "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
