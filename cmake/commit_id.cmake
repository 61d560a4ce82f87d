# Writes OUTPUT, a C++ source that names the commit of SOURCE_DIR the build
# is made from ("unknown" outside a git checkout, or without git). The file
# is rewritten only when the commit changed, so a build without a new commit
# compiles nothing again. Never fails: a build does not depend on git.
set(commit "unknown")
find_program(PALISADE_GIT git)
if(PALISADE_GIT)
  execute_process(COMMAND ${PALISADE_GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND found MATCHES "^[0-9a-f]+$")
    set(commit "${found}")
  endif()
endif()
set(text "// Made by cmake/commit_id.cmake at build time.\n#include \"builder/version.h\"\n\nnamespace palisade::builder {\nconst char* const kBuildCommit = \"${commit}\";\n}  // namespace palisade::builder\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
