// The payload codec against the usual references, on the corpus that
// bench/corpus.sh lists (PALISADE_CORPUS): decompression against zlib inflate
// and LZ4 decoding, the checksum against memcpy, and each compression level's
// ratio and speed against zlib -9 and xz -6. Every figure is measured in this
// run; the ratios appear as counters and in a summary printed at the end.
// Times are the thread's CPU time, so other load on the machine disturbs them
// less than wall-clock time would.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "payload/codec.h"
#include "payload/compress.h"
#include "payload/zstd_codec.h"

namespace palisade {
namespace {

// Measures codecs over one corpus and keeps the figures in two file-wide maps. Compressor
// benchmarks go through runCompressor, which stores the images, sizes and speed in `packed`;
// decoder, checksum and memcpy benchmarks go through runDecoder, which stores MB/s in
// `throughput`. Decoders take their input from `packed` by way of images(), or from the corpus
// joined into one stream. The order of registration matters, because a benchmark compares itself
// only with references that have already run. At process exit the destructor of `summary` reads
// both maps, prints the tables and appends the goal rows.
struct CorpusFile {
  std::string part;  // "dll" or "text"
  String data;
};

// Reads in binary mode, so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
String readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A list file ("part<TAB>path" or a bare path a line) or a directory. Kept
// for the whole process: the summary reads it while statics are destroyed.
const std::vector<CorpusFile>& corpus() {
  // The lambda runs once, on the first call, so the environment variable and the files are read a
  // single time. Other code pairs results with files by index, which relies on this vector never
  // changing afterwards.
  static const std::vector<CorpusFile>* files = new std::vector<CorpusFile>([] {
    std::vector<CorpusFile> out;
    const char* where = std::getenv("PALISADE_CORPUS");
    // An unset or empty variable leaves the corpus empty, which haveCorpus() turns into a skipped
    // benchmark.
    if (where == nullptr || *where == '\0') return out;
    std::filesystem::path root(where);
    if (std::filesystem::is_directory(root)) {
      std::vector<std::filesystem::path> paths;
      // Looks at the top level only; subdirectories are not entered.
      for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
      }
      // The directory iterator promises no order, so sorting makes the file order the same from
      // run to run.
      std::sort(paths.begin(), paths.end());
      // The comparison is case-sensitive: "a.dll" is counted as "dll", while "A.DLL" falls under
      // "text".
      for (const auto& p : paths) out.push_back({p.extension() == ".dll" ? "dll" : "text", readFile(p)});
      return out;
    }
    std::ifstream list(root);
    std::string line;
    while (std::getline(list, line)) {
      if (line.empty()) continue;
      // Splits at the first tab: "dll<TAB>x/a.dll" gives part "dll" and path "x/a.dll". A line
      // without a tab is all path and gets the part "file", which counts in the totals but not
      // among the DLLs.
      size_t tab = line.find('\t');
      std::string part = tab == std::string::npos ? "file" : line.substr(0, tab);
      std::string path = tab == std::string::npos ? line : line.substr(tab + 1);
      out.push_back({part, readFile(path)});
    }
    return out;
  }());
  return *files;
}

// Sums the uncompressed sizes of one part, or of the whole corpus when `part` is null. These
// totals are the base of the ratios and speeds.
size_t corpusBytes(const char* part = nullptr) {
  size_t n = 0;
  for (const CorpusFile& f : corpus()) {
    if (part == nullptr || f.part == part) n += f.data.size();
  }
  return n;
}

// CPU time used by the calling thread alone, so only the difference of two readings on the same
// thread means anything, and work done on another thread would not be counted. 2 s and 500,000,000
// ns give 2.5.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// On false the benchmark is already marked as failed, and the caller must return without
// measuring.
bool haveCorpus(benchmark::State& state) {
  if (!corpus().empty()) return true;
  state.SkipWithError("PALISADE_CORPUS is not set or lists nothing (see bench/corpus.sh)");
  return false;
}

// ---------------------------------------------------------------- results

struct Packed {
  std::vector<String> files;  // one compressed image per corpus file
  // Filled in by runCompressor only. Entries that images() makes keep zeros here and in the speed,
  // and the summary uses the zero speed to leave them out.
  size_t bytes = 0, dllBytes = 0;
  double mbPerSecond = 0;     // compression speed
};

std::map<std::string, Packed> packed;               // "palisade-9", "zlib-9", "xz-6", "lz4"
std::map<std::string, double> throughput;           // MB/s of decoders, checksum, memcpy

// Summarises the run once all benchmarks are done.
struct Summary {
  // `summary` is defined after `packed` and `throughput`, so it is destroyed before them and may
  // still read both. Moving it above the maps would have it read destroyed objects.
  ~Summary() {
    // With nothing measured, for instance when no corpus was given, neither the summary nor the
    // table rows are written.
    if (packed.empty() && throughput.empty()) return;
    const double all = double(corpusBytes()), dlls = double(corpusBytes("dll"));
    std::printf("\nPayload codec summary: %zu files, %.1f MB (PE DLLs %.1f MB), CPU time of one thread\n",
                corpus().size(), all / 1e6, dlls / 1e6);
    // Uses find() so that asking for a benchmark that did not run gives 0 without adding an entry
    // to the map.
    auto rate = [](const char* name) {
      auto it = throughput.find(name);
      return it == throughput.end() ? 0.0 : it->second;
    };
    // A reference that was not measured has the value 0; the quotient is then printed as 0 instead
    // of infinity.
    auto times = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    double ours = rate("palisade decompress");
    std::printf("  decompress  %8.0f MB/s   zlib inflate %7.0f MB/s (x%.2f)   LZ4 decode %7.0f MB/s (x%.2f)\n",
                ours, rate("zlib inflate"), times(ours, rate("zlib inflate")), rate("lz4 decode"),
                times(ours, rate("lz4 decode")));
    if (rate("palisade decompress portable") > 0) {
      std::printf("  without BMI2 %7.0f MB/s   zlib inflate %7.0f MB/s (x%.2f)\n", rate("palisade decompress portable"),
                  rate("zlib inflate"), times(rate("palisade decompress portable"), rate("zlib inflate")));
    }
    std::printf("  checksum    %8.0f MB/s   memcpy       %7.0f MB/s (x%.2f)\n", rate("checksum"), rate("memcpy"),
                times(rate("checksum"), rate("memcpy")));
    // count() is asked first because operator[] would insert an empty entry for a missing name. An
    // entry made by images() is found too, but its zero size and speed make times() return 0.
    const Packed* zlib = packed.count("zlib-9") ? &packed["zlib-9"] : nullptr;
    const Packed* xz = packed.count("xz-6") ? &packed["xz-6"] : nullptr;
    std::printf("  %-12s %7s %7s %10s %10s %10s %9s %9s %9s\n", "compressor", "ratio", "DLLs", "size/zl-9",
                "DLLs/zl-9", "size/xz-6", "MB/s", "spd/zl-9", "spd/xz-6");
    // The map is ordered by name, so the palisade levels come first, from 1 to 9, then xz-6 and
    // zlib-9.
    for (const auto& [name, p] : packed) {
      if (name == "lz4" || p.mbPerSecond == 0) continue;  // made only to be decoded
      std::printf("  %-12s %7.4f %7.4f %10.3f %10.3f %10.3f %9.2f %9.2f %9.2f\n", name.c_str(), double(p.bytes) / all,
                  double(p.dllBytes) / dlls, zlib ? times(double(p.bytes), double(zlib->bytes)) : 0.0,
                  zlib ? times(double(p.dllBytes), double(zlib->dllBytes)) : 0.0,
                  xz ? times(double(p.bytes), double(xz->bytes)) : 0.0, p.mbPerSecond,
                  zlib ? times(p.mbPerSecond, zlib->mbPerSecond) : 0.0,
                  xz ? times(p.mbPerSecond, xz->mbPerSecond) : 0.0);
    }
    std::fflush(stdout);
    writeRows(rate, times);
  }

  // The figures as rows "name | value | goal" for the one table of
  // ./run bench, appended to the file PALISADE_BENCH_TABLE names.
  template <typename Rate, typename Times>
  static void writeRows(Rate rate, Times times) {
    const char* where = std::getenv("PALISADE_BENCH_TABLE");
    if (where == nullptr || *where == '\0') return;
    // Opened for appending, so rows already in the table stay. If the file cannot be opened the
    // rows are dropped silently.
    std::FILE* out = std::fopen(where, "a");
    if (out == nullptr) return;
    const double ours = rate("palisade decompress");
    // The last column is text for the reader of the table; nothing here compares the figure with
    // the goal.
    std::fprintf(out, "decompress / zlib inflate | %.2fx (%.0f vs %.0f MB/s) | >= 3.5x\n",
                 times(ours, rate("zlib inflate")), ours, rate("zlib inflate"));
    std::fprintf(out, "decompress / LZ4 decode | %.2fx (%.0f MB/s) | -\n", times(ours, rate("lz4 decode")),
                 rate("lz4 decode"));
    const double portable = rate("palisade decompress portable");
    // Rows for optional benchmarks are written only when those ran, since a rate of 0 means not
    // measured.
    if (portable > 0) {
      std::fprintf(out, "decompress without BMI2 / zlib inflate | %.2fx (%.0f MB/s) | -\n",
                   times(portable, rate("zlib inflate")), portable);
    }
    if (rate("xz -9e decode") > 0) {
      std::fprintf(out, "zstd method decode / xz -9e decode (one core) | %.2fx (%.0f vs %.0f MB/s) | >= 5x\n",
                   times(rate("zstd method decode"), rate("xz -9e decode")), rate("zstd method decode"),
                   rate("xz -9e decode"));
    }
    std::fprintf(out, "checksum / memcpy | %.2fx (%.0f vs %.0f MB/s) | >= 0.8x\n",
                 times(rate("checksum"), rate("memcpy")), rate("checksum"), rate("memcpy"));
    const Packed* zlib = packed.count("zlib-9") ? &packed["zlib-9"] : nullptr;
    const Packed* xz = packed.count("xz-6") ? &packed["xz-6"] : nullptr;
    if (zlib) std::fprintf(out, "zlib -9 compression, one thread | %.2f MB/s | reference\n", zlib->mbPerSecond);
    for (const auto& [name, p] : packed) {
      // rfind with position 0 tests for the prefix. Without a zlib-9 entry there is nothing to
      // divide by, so no level gets a row.
      if (name.rfind("palisade-", 0) != 0 || p.mbPerSecond == 0 || !zlib) continue;
      const bool nine = name == "palisade-9";
      // "palisade-" has 9 characters, so skipping 9 leaves the level: "palisade-9" prints as "9".
      // Only level 9 carries a goal.
      std::fprintf(out, "level %s size / zlib -9 | %.3fx (speed %.2fx zlib -9, size %.3fx xz -6) | %s\n",
                   name.c_str() + 9, times(double(p.bytes), double(zlib->bytes)),
                   times(p.mbPerSecond, zlib->mbPerSecond), xz ? times(double(p.bytes), double(xz->bytes)) : 0.0,
                   nine ? "<= 1.08x" : "-");
    }
    std::fclose(out);
  }
} summary;

// ---------------------------------------------------------------- compressors

String zlibCompress(const String& in, int level) {
  // `size` goes in as the capacity of the buffer, the worst case for this input, and comes back as
  // the length written; the string is then cut to it.
  uLongf size = compressBound(uLong(in.size()));
  String out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                uLong(in.size()), level) != Z_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

String xzCompress(const String& in, uint32_t preset) {
  // Sized to the worst case for a single-call encode. `size` is the write position: it starts at 0
  // and ends as the length of the stream. `preset` may carry flags besides the level, as the -9e
  // benchmark does.
  String out(lzma_stream_buffer_bound(in.size()), '\0');
  size_t size = 0;
  if (lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(in.data()),
                              in.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) != LZMA_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

String lz4Compress(const String& in) {
  // LZ4 takes its lengths as int, hence the casts. It reports failure as 0, which ends the run.
  String out(size_t(LZ4_compressBound(int(in.size()))), '\0');
  int size = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
  if (size <= 0) std::abort();
  out.resize(size_t(size));
  return out;
}

// Compresses the whole corpus file by file once per iteration.
template <typename Fn>
void runCompressor(benchmark::State& state, const std::string& name, Fn fn) {
  if (!haveCorpus(state)) return;
  Packed result;
  double seconds = 0;
  for (auto _ : state) {
    // Starting afresh keeps the images of one pass only; otherwise a second iteration would append
    // to the list and break the match by index with the corpus. The time, by contrast, adds up
    // over all iterations.
    result = Packed{};
    double start = threadSeconds();
    for (const CorpusFile& f : corpus()) result.files.push_back(fn(f.data));
    seconds += threadSeconds() - start;
  }
  const auto& files = corpus();
  for (size_t i = 0; i < files.size(); ++i) {
    result.bytes += result.files[i].size();
    if (files[i].part == "dll") result.dllBytes += result.files[i].size();
  }
  // Speed is counted in uncompressed bytes: a 50 MB corpus compressed once in 4 s gives 12.5 MB/s.
  result.mbPerSecond = double(corpusBytes()) * double(state.iterations()) / seconds / 1e6;
  state.SetBytesProcessed(int64_t(corpusBytes()) * state.iterations());
  state.counters["ratio"] = double(result.bytes) / double(corpusBytes());
  // The lower bound of 1 avoids dividing by zero when the corpus has no DLLs; the ratio is then 0.
  state.counters["dll_ratio"] = double(result.dllBytes) / double(std::max<size_t>(1, corpusBytes("dll")));
  // Compares with the references that have already run; one that has not, or the benchmark's own
  // name, adds no counters. A size below 1 means smaller than the reference, a speed above 1 means
  // faster.
  for (const char* ref : {"zlib-9", "xz-6"}) {
    auto it = packed.find(ref);
    if (it == packed.end() || name == ref) continue;
    std::string tag = ref[0] == 'z' ? "zlib9" : "xz6";
    state.counters["size_vs_" + tag] = double(result.bytes) / double(it->second.bytes);
    state.counters["speed_vs_" + tag] = result.mbPerSecond / it->second.mbPerSecond;
    if (tag == "zlib9") state.counters["dll_size_vs_zlib9"] = double(result.dllBytes) / double(it->second.dllBytes);
  }
  // Stored last because `result` is moved from here. The decoder benchmarks reuse these images.
  packed[name] = std::move(result);
}

void BM_CompressZlib9(benchmark::State& state) {
  runCompressor(state, "zlib-9", [](const String& in) { return zlibCompress(in, 9); });
}
void BM_CompressXz6(benchmark::State& state) {
  runCompressor(state, "xz-6", [](const String& in) { return xzCompress(in, 6); });
}
void BM_CompressLz4(benchmark::State& state) { runCompressor(state, "lz4", lz4Compress); }

void BM_Compress(benchmark::State& state) {
  int level = int(state.range(0));
  std::string name = "palisade-" + std::to_string(level);
  runCompressor(state, name, [level](const String& in) { return compress(in, level); });
  // Not timed: every image must come back as its file.
  auto it = packed.find(name);
  // The entry is missing when the corpus was empty and runCompressor skipped the run.
  if (it == packed.end()) return;
  for (size_t i = 0; i < corpus().size(); ++i) {
    // decompress() overwrites its argument, so it gets a copy; the stored image is still needed by
    // the decoder benchmarks.
    String image = it->second.files[i];
    if (!decompress(image) || image != corpus()[i].data) {
      state.SkipWithError("round trip failed");
      return;
    }
  }
}

// Benchmarks run in registration order by default. The two references come before BM_Compress so
// that its counters find them, and the compressors come before the decoders so that images() finds
// their output.
BENCHMARK(BM_CompressZlib9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressXz6)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressLz4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->DenseRange(1, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- decoders

// The images to decode: the ones measured above, else made now.
const Packed& images(const std::string& name) {
  // The returned reference stays valid while other names are added, because inserting into a
  // std::map does not move its elements. Making the images happens before the caller starts
  // timing, and a repeated call finds them ready.
  auto it = packed.find(name);
  if (it != packed.end()) return it->second;
  Packed p;
  for (const CorpusFile& f : corpus()) {
    if (name == "zlib-9") p.files.push_back(zlibCompress(f.data, 9));
    else if (name == "lz4") p.files.push_back(lz4Compress(f.data));
    else p.files.push_back(compress(f.data, std::atoi(name.c_str() + 9)));
  }
  return packed[name] = std::move(p);
}

// Times `decodeAll`, which must process the whole corpus once per call. Speed is counted in
// decoded bytes, not in compressed input, so decoders with different ratios can be compared. The
// library may call a benchmark several times while it looks for an iteration count; the last
// call's figure is the one that stays in `throughput`.
template <typename Fn>
void runDecoder(benchmark::State& state, const char* name, Fn decodeAll) {
  if (!haveCorpus(state)) return;
  double seconds = 0;
  for (auto _ : state) {
    double start = threadSeconds();
    decodeAll();
    seconds += threadSeconds() - start;
  }
  double mbps = double(corpusBytes()) * double(state.iterations()) / seconds / 1e6;
  throughput[name] = mbps;
  state.SetBytesProcessed(int64_t(corpusBytes()) * state.iterations());
}

// Sizes one output buffer that fits each file, so the zlib and LZ4 loops allocate nothing while
// timed.
size_t largestFile() {
  size_t n = 0;
  for (const CorpusFile& f : corpus()) n = std::max(n, f.data.size());
  return n;
}

void BM_InflateZlib(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const Packed& in = images("zlib-9");
  String out(largestFile(), '\0');
  runDecoder(state, "zlib inflate", [&] {
    for (size_t i = 0; i < in.files.size(); ++i) {
      // Set again for each file, because uncompress() replaces the capacity with the decoded
      // length. The buffer is usually larger than the file, so success alone is not enough and the
      // length is compared as well.
      uLongf size = uLongf(out.size());
      if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.files[i].data()),
                     uLong(in.files[i].size())) != Z_OK ||
          size != corpus()[i].data.size()) {
        std::abort();
      }
      benchmark::DoNotOptimize(out.data());
    }
  });
}

void BM_DecodeLz4(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const Packed& in = images("lz4");
  String out(largestFile(), '\0');
  runDecoder(state, "lz4 decode", [&] {
    for (size_t i = 0; i < in.files.size(); ++i) {
      int size = LZ4_decompress_safe(in.files[i].data(), out.data(), int(in.files[i].size()), int(out.size()));
      // Errors come back as negative numbers, so this one comparison catches both a failed decode
      // and a wrong length.
      if (size != int(corpus()[i].data.size())) std::abort();
      benchmark::DoNotOptimize(out.data());
    }
  });
}

// Decodes the images of the highest level, as the builder writes them. The
// copy of each image is part of the cost: decompress() works in place.
void BM_Decompress(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const Packed& in = images("palisade-9");
  const char* name = "palisade decompress";
  runDecoder(state, name, [&] {
    for (size_t i = 0; i < in.files.size(); ++i) {
      String data = in.files[i];
      if (!decompress(data) || data.size() != corpus()[i].data.size()) std::abort();
      benchmark::DoNotOptimize(data.data());
    }
  });
  // These counters appear only if the zlib and LZ4 decoders ran earlier, which the registration
  // order below arranges.
  for (const char* ref : {"zlib inflate", "lz4 decode"}) {
    auto it = throughput.find(ref);
    if (it != throughput.end()) state.counters[ref[0] == 'z' ? "vs_zlib" : "vs_lz4"] = throughput[name] / it->second;
  }
}

// The same with the decoder for processors without BMI2, which this
// machine's decompress() may not take.
void BM_DecompressPortable(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const Packed& in = images("palisade-9");
  const char* name = "palisade decompress portable";
  // Set after the images are ready and cleared right after the timing, so that only this benchmark
  // is held to the portable decoder.
  usePortableDecoderOnly(true);
  runDecoder(state, name, [&] {
    for (size_t i = 0; i < in.files.size(); ++i) {
      String data = in.files[i];
      if (!decompress(data) || data.size() != corpus()[i].data.size()) std::abort();
      benchmark::DoNotOptimize(data.data());
    }
  });
  usePortableDecoderOnly(false);
  auto zlib = throughput.find("zlib inflate");
  if (zlib != throughput.end()) state.counters["vs_zlib"] = throughput[name] / zlib->second;
}

// The archive's zstd method against LZMA as the strongest script installers
// use it: the whole corpus as one stream, cut into the zstd method's blocks
// (level 9), and as one xz -9e stream; each decoded whole on one core.
const String& corpusStream() {
  static const String stream = [] {
    String all;
    for (const CorpusFile& f : corpus()) all += f.data;
    return all;
  }();
  return stream;
}

void BM_DecodeZstdMethod(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const String& all = corpusStream();
  // Built on the first call and kept, so the slow compression is neither timed nor repeated when
  // the library calls the benchmark again.
  static const std::vector<String> blocks = [&] {
    std::vector<String> out;
    // Each block is compressed on its own; the last one holds what remains and may be shorter, as
    // substr() stops at the end.
    for (size_t at = 0; at < all.size(); at += size_t(kZstdBlockSize))
      out.push_back(zstdCompress(std::string_view(all).substr(at, size_t(kZstdBlockSize)), 9));
    return out;
  }();
  String out;
  runDecoder(state, "zstd method decode", [&] {
    int64_t total = 0;
    for (const String& block : blocks) {
      // `out` is reused from block to block, so only the lengths are added up; the total must
      // equal the stream's length or the run ends.
      const int64_t n = zstdDecompressInto(block, out, kZstdBlockSize);
      if (n < 0) std::abort();
      total += n;
      benchmark::DoNotOptimize(out.data());
    }
    if (total != int64_t(all.size())) std::abort();
  });
}

void BM_DecodeXz9e(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const String& all = corpusStream();
  // Level 9 with the extreme flag is what xz -9e selects. The image is made once, outside the
  // timing.
  static const String image = xzCompress(all, 9 | LZMA_PRESET_EXTREME);
  String out(all.size(), '\0');
  runDecoder(state, "xz -9e decode", [&] {
    // The largest value means no memory limit. The limit and both positions are passed by pointer
    // and updated by the decoder, so they start anew in each pass.
    uint64_t limit = UINT64_MAX;
    size_t in = 0, written = 0;
    if (lzma_stream_buffer_decode(&limit, 0, nullptr, reinterpret_cast<const uint8_t*>(image.data()), &in,
                                  image.size(), reinterpret_cast<uint8_t*>(out.data()), &written,
                                  out.size()) != LZMA_OK ||
        written != all.size())
      std::abort();
    benchmark::DoNotOptimize(out.data());
  });
  // Needs BM_DecodeZstdMethod to have run first; a value above 1 means the zstd method decodes
  // faster.
  auto zstd = throughput.find("zstd method decode");
  if (zstd != throughput.end()) state.counters["zstd_vs_xz"] = zstd->second / throughput["xz -9e decode"];
}

// Without a fixed iteration count the library repeats each decoder until the timing is steady
// enough. zstd stands before xz, and zlib and LZ4 before the palisade decoders, for the sake of
// their comparison counters.
BENCHMARK(BM_DecodeZstdMethod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeXz9e)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressPortable)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- checksum

const String& joined() {
  // Joins the corpus once into a single buffer, so that memcpy and the checksum run over the same
  // bytes without a break at each file.
  static const String all = [] {
    String s;
    for (const CorpusFile& f : corpus()) s += f.data;
    return s;
  }();
  return all;
}

void BM_Memcpy(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const String& in = joined();
  // Allocated and zeroed before the timing, so the measured copy writes to memory that has already
  // been touched.
  String out(in.size(), '\0');
  runDecoder(state, "memcpy", [&] {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_Checksum(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const String& in = joined();
  // The checksum is not used for anything else, so without DoNotOptimize the compiler could drop
  // the call.
  runDecoder(state, "checksum", [&] { benchmark::DoNotOptimize(checksum(in)); });
  auto memcpyRate = throughput.find("memcpy");
  if (memcpyRate != throughput.end()) state.counters["vs_memcpy"] = throughput["checksum"] / memcpyRate->second;
}

// memcpy goes first so that its rate is there when BM_Checksum works out vs_memcpy.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palisade
