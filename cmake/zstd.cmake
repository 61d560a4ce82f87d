# The zstd library, built from the pinned Debian source that ./run deps
# unpacks into third_party/zstd: its encoder for the builder, its decoder for
# the archive reader (the runtime keeps only the decoder: the linker drops
# the rest). No legacy formats, no dictionary builder, no threads of its own
# (the builder encodes blocks on its own threads), no assembly.
#
# The decoder is built small: Huffman tables of one symbol per lookup, and
# one sequence decoder (without the prefetching variant for long offsets).
set(PALISADE_ZSTD_DIR ${CMAKE_SOURCE_DIR}/third_party/zstd CACHE PATH "The unpacked zstd source")
if(NOT EXISTS ${PALISADE_ZSTD_DIR}/lib/zstd.h)
  message(FATAL_ERROR "The zstd source is missing from ${PALISADE_ZSTD_DIR}: run ./run deps")
endif()

file(GLOB PALISADE_ZSTD_SRC
     ${PALISADE_ZSTD_DIR}/lib/common/*.c
     ${PALISADE_ZSTD_DIR}/lib/compress/*.c
     ${PALISADE_ZSTD_DIR}/lib/decompress/*.c)
list(FILTER PALISADE_ZSTD_SRC EXCLUDE REGEX "/(pool|threading|zstdmt_compress|debug)\\.c$")
add_library(palisade_zstd STATIC ${PALISADE_ZSTD_SRC})
target_include_directories(palisade_zstd SYSTEM PUBLIC ${PALISADE_ZSTD_DIR}/lib)
target_compile_definitions(palisade_zstd PRIVATE
  ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT
  XXH_NAMESPACE=ZSTD_)
if(WIN32)
  # The runtime carries the decoder: no error texts, and optimized for size
  # like the rest of the runtime.
  target_compile_definitions(palisade_zstd PRIVATE ZSTD_STRIP_ERROR_STRINGS)
  # As for the runtime's own code: on i686, where the system never reads
  # unwind tables, the decoder carries none (17 KB).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(palisade_zstd PRIVATE -fno-asynchronous-unwind-tables)
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    file(GLOB PALISADE_ZSTD_DECODER ${PALISADE_ZSTD_DIR}/lib/common/*.c ${PALISADE_ZSTD_DIR}/lib/decompress/*.c)
    # Without forced inlining the decoder is a sixth smaller (5 KB); the
    # encoder, which the Windows builder carries, keeps it.
    set_source_files_properties(${PALISADE_ZSTD_DECODER} PROPERTIES COMPILE_OPTIONS "-Oz"
                                COMPILE_DEFINITIONS ZSTD_NO_INLINE)
  endif()
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # The tests' debug tree: the library itself optimized, so that the tests
  # that encode at the strongest levels stay quick.
  target_compile_options(palisade_zstd PRIVATE -O2)
endif()
