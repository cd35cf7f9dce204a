# Writes the GResource list of the screens' built files (every file under SCREENS_DIR), so that files
# the screens' build adds or renames are picked up. Rewrites OUTPUT only when the list changes, so an
# unchanged tree does not rebuild the bundle. Run with cmake -P at build time.
if(NOT IS_DIRECTORY "${SCREENS_DIR}" OR NOT EXISTS "${SCREENS_DIR}/index.html")
  message(FATAL_ERROR "The screens are not built: ${SCREENS_DIR}/index.html is missing. "
                      "Build them first with `npx vite build` at the repository root, then build again.")
endif()

file(GLOB_RECURSE files RELATIVE "${SCREENS_DIR}" LIST_DIRECTORIES false "${SCREENS_DIR}/*")
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIX}\">\n")
foreach(file IN LISTS files)
  string(REPLACE "&" "&amp;" escaped "${file}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(REPLACE ">" "&gt;" escaped "${escaped}")
  string(APPEND xml "    <file>${escaped}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")

set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL xml)
  file(WRITE "${OUTPUT}" "${xml}")
endif()
