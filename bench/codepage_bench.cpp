// Code-page conversion throughput: Shift-JIS -> UTF-8 and back, the engine's
// converters against the C library's iconv, on a generated Japanese text.
#include "engine/core/KzCodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A prose-like mix: mostly hiragana, then kanji of the first level, katakana,
// punctuation, some ASCII (digits, spaces, line breaks), a few half-width
// katakana. About 64 KiB of Shift-JIS.
struct Corpus {
    std::string sjis;
    std::string utf8;

    Corpus() {
        const KzCp932Record* t = cp932Table();
        std::vector<const KzCp932Record*> hiragana, katakana, kanji, punctuation, halfWidth;
        for (int i = 0; i < cp932TableSize(); ++i) {
            const KzCp932Record& r = t[i];
            int code = r.lead << 8 | r.code;
            if (code >= 0x829F && code <= 0x82F1)
                hiragana.push_back(&r);
            else if (code >= 0x8340 && code <= 0x8396)
                katakana.push_back(&r);
            else if (code >= 0x889F && code <= 0x9872)
                kanji.push_back(&r);
            else if (code >= 0x8141 && code <= 0x8149)
                punctuation.push_back(&r);
            else if (code >= 0xB1 && code <= 0xDD)
                halfWidth.push_back(&r);
        }
        std::mt19937 rng(42);
        // Kanji frequencies fall off steeply: pick from a small common set most of the time.
        auto pick = [&](const std::vector<const KzCp932Record*>& from, size_t common) {
            size_t n = (rng() % 4 != 0) ? std::min(common, from.size()) : from.size();
            return from[rng() % n];
        };
        while (sjis.size() < 64 * 1024) {
            unsigned roll = rng() % 100;
            const KzCp932Record* r = nullptr;
            if (roll < 55)
                r = pick(hiragana, 40);
            else if (roll < 80)
                r = pick(kanji, 300);
            else if (roll < 88)
                r = pick(katakana, 86);
            else if (roll < 93)
                r = pick(punctuation, 9);
            else if (roll < 94)
                r = pick(halfWidth, 45);
            if (r) {
                if (r->lead)
                    sjis.push_back(char(r->lead));
                sjis.push_back(char(r->code));
            } else if (roll < 97) {
                sjis.push_back(char('0' + rng() % 10));
            } else if (roll < 99) {
                sjis.push_back(' ');
            } else {
                sjis.push_back('\n');
            }
        }
        s32 need = shiftJisToUtf8(sjis.data(), s32(sjis.size()), nullptr, 0);
        utf8.resize(size_t(need));
        shiftJisToUtf8(sjis.data(), s32(sjis.size()), utf8.data(), need);
        utf8.resize(size_t(need - 1));
    }
};

const Corpus& corpus() {
    static Corpus c;
    return c;
}

size_t viaIconv(iconv_t cd, const std::string& in, std::vector<char>& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
        std::perror("iconv");
        std::abort();
    }
    return out.size() - outLeft;
}

void checkSame(const std::vector<char>& out, size_t n, const std::string& want, const char* what) {
    if (n != want.size() || std::string(out.data(), n) != want) {
        std::fprintf(stderr, "%s: outputs differ\n", what);
        std::abort();
    }
}

void BM_ShiftJisToUtf8_Engine(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<char> out(c.utf8.size() + 1);
    for (auto _ : state) {
        s32 r = shiftJisToUtf8(c.sjis.data(), s32(c.sjis.size()), out.data(), s32(out.size()));
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    checkSame(out, c.utf8.size(), c.utf8, "engine Shift-JIS -> UTF-8");
    state.SetBytesProcessed(s64(state.iterations()) * s64(c.sjis.size()));
}

void BM_ShiftJisToUtf8_Iconv(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<char> out(c.utf8.size() + 1);
    iconv_t cd = iconv_open("UTF-8", "CP932");
    size_t n = 0;
    for (auto _ : state) {
        n = viaIconv(cd, c.sjis, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    checkSame(out, n, c.utf8, "iconv Shift-JIS -> UTF-8");
    state.SetBytesProcessed(s64(state.iterations()) * s64(c.sjis.size()));
}

void BM_Utf8ToShiftJis_Engine(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<char> out(c.sjis.size() + 1);
    for (auto _ : state) {
        s32 r = utf8ToShiftJis(c.utf8.data(), s32(c.utf8.size()), out.data(), s32(out.size()));
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    checkSame(out, c.sjis.size(), c.sjis, "engine UTF-8 -> Shift-JIS");
    state.SetBytesProcessed(s64(state.iterations()) * s64(c.utf8.size()));
}

void BM_Utf8ToShiftJis_Iconv(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<char> out(c.sjis.size() + 1);
    iconv_t cd = iconv_open("CP932", "UTF-8");
    size_t n = 0;
    for (auto _ : state) {
        n = viaIconv(cd, c.utf8, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    checkSame(out, n, c.sjis, "iconv UTF-8 -> Shift-JIS");
    state.SetBytesProcessed(s64(state.iterations()) * s64(c.utf8.size()));
}

}  // namespace

BENCHMARK(BM_ShiftJisToUtf8_Engine);
BENCHMARK(BM_ShiftJisToUtf8_Iconv);
BENCHMARK(BM_Utf8ToShiftJis_Engine);
BENCHMARK(BM_Utf8ToShiftJis_Iconv);
BENCHMARK_MAIN();
