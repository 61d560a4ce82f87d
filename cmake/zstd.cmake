# The zstd library, built from the pinned Debian source that ./run deps
# unpacks into third_party/zstd: its encoder for the builder, its decoder for
# the archive reader (the runtime keeps only the decoder: the linker drops
# the rest). No legacy formats, no dictionary builder, no threads of its own
# (the builder encodes blocks on its own threads), no assembly.
#
# The decoder is built small: Huffman tables of one symbol per lookup, one
# sequence decoder (without the prefetching variant for long offsets), and
# no forced inlining.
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
# The decoder without the library's forced inlining, in every tree, so that
# the tests, the fuzzers and the bench run the decoder the runtime carries
# (a sixth smaller; the encoder keeps its inlining).
file(GLOB PALISADE_ZSTD_DECODER ${PALISADE_ZSTD_DIR}/lib/common/*.c ${PALISADE_ZSTD_DIR}/lib/decompress/*.c)
set_source_files_properties(${PALISADE_ZSTD_DECODER} PROPERTIES COMPILE_DEFINITIONS ZSTD_NO_INLINE)
target_include_directories(palisade_zstd SYSTEM PUBLIC ${PALISADE_ZSTD_DIR}/lib)
target_compile_definitions(palisade_zstd PRIVATE
  ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT
  XXH_NAMESPACE=ZSTD_)
if(WIN32)
  # The runtime carries the decoder: no error texts.
  target_compile_definitions(palisade_zstd PRIVATE ZSTD_STRIP_ERROR_STRINGS)
  # As for the runtime's own code: on i686, where the system never reads
  # unwind tables, the decoder carries none (17 KB).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(palisade_zstd PRIVATE -fno-asynchronous-unwind-tables)
  endif()
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # Every byte of a zstd archive passes through the Huffman and sequence
  # decoders and the content checksum: those at -O3, the rest of the decoder
  # for size, in the runtime and in the bench alike. Measured: the i686
  # runtime's size, and the decoding of the corpus in 16 MiB blocks on one
  # x86-64 core (xz -d: 135 MB/s):
  #   all -Oz (*)                                   495,616 bytes    524 MB/s
  #   all -Os, checksum -O3                         500,736 bytes    690 MB/s
  #   all -Os, checksum -O3, Huffman/sequences -O2  509,440 bytes    850 MB/s
  #   all -Os, checksum and Huffman/sequences -O3   512,000 bytes  1,170 MB/s
  #   all -O2 with the library's forced inlining (*) 520,192 bytes 1,238 MB/s
  # (*: the speed from a plain loop over the library's decoder, the others
  # from the bench's row of the zstd method.)
  set_source_files_properties(${PALISADE_ZSTD_DECODER} PROPERTIES COMPILE_OPTIONS "-Os")
  set_source_files_properties(${PALISADE_ZSTD_DIR}/lib/decompress/zstd_decompress_block.c
                              ${PALISADE_ZSTD_DIR}/lib/decompress/huf_decompress.c
                              ${PALISADE_ZSTD_DIR}/lib/common/xxhash.c PROPERTIES COMPILE_OPTIONS "-O3")
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # The tests' debug tree: the library itself optimized, so that the tests
  # that encode at the strongest levels stay quick.
  target_compile_options(palisade_zstd PRIVATE -O2)
endif()
