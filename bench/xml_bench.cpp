// XML reading throughput of the engine's reader against pugixml on the same
// generated document: nested objects written the way the object forms write
// them (one element per line, tabs, several attributes, a few texts).
#include "engine/core/KzStream.h"
#include "engine/core/KzXmlReader.h"
#include "engine/core/KzXmlWriter.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <string>

namespace {

class CollectStream : public KzStream {
public:
    bool isWritable() override { return true; }
    u32 write(const void* buffer, u32 size) override {
        data.append(static_cast<const char*>(buffer), size);
        return size;
    }
    std::string data;
};

const std::string& document() {
    static const std::string doc = [] {
        CollectStream out;
        KzXmlWriter writer(&out, 0);
        writer.writeDeclaration();
        writer.beginElement("class");
        writer.addAttribute("name", "Oxlund Scene 1.0");
        writer.addAttribute("type", "BenchRoot");
        char number[64];
        for (int i = 0; i < 4000; ++i) {
            writer.beginElement("classref");
            writer.addAttribute("name", "mItem");
            writer.addAttribute("type", "BenchItem");
            snprintf(number, sizeof(number), "%d", i);
            writer.addAttribute("id", number);
            writer.beginElement("s32");
            writer.addAttribute("name", "mCount");
            writer.addAttribute("value", number);
            writer.endElement();
            writer.beginElement("vector3");
            writer.addAttribute("name", "mPos");
            snprintf(number, sizeof(number), "%f", i * 0.25);
            writer.addAttribute("x", number);
            writer.addAttribute("y", "2.000000");
            writer.addAttribute("z", "-1.000000");
            writer.endElement();
            writer.beginElement("string");
            writer.addAttribute("name", "mName");
            writer.addAttribute("value", "item &lt;name&gt; & \"quoted\"");
            writer.endElement();
            writer.endElement();
        }
        writer.endElement();
        writer.close();
        return out.data;
    }();
    return doc;
}

class CountingHandler : public KzXmlHandler {
public:
    void startElement(const char*, const KzXmlAttribute*, s32 count) override {
        ++elements;
        attributes += count;
    }
    u64 elements = 0;
    u64 attributes = 0;
};

void BM_KzXmlReader(benchmark::State& state) {
    const std::string& doc = document();
    const s32 mode = static_cast<s32>(state.range(0));
    for (auto _ : state) {
        KzMemoryStream stream(const_cast<char*>(doc.data()), static_cast<u32>(doc.size()), KzMemoryStream::MODE_READ);
        CountingHandler handler;
        KzXmlReader reader(&stream, mode);
        bool ok = reader.parse(&handler);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(handler.attributes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_Pugixml(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        pugi::xml_document xml;
        pugi::xml_parse_result r = xml.load_buffer(doc.data(), doc.size());
        benchmark::DoNotOptimize(r.status);
        benchmark::DoNotOptimize(xml.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

}  // namespace

// Mode 0 reads raw bytes; mode 2 is what the object reader uses (UTF-8 texts
// become Shift-JIS; this document is plain ASCII).
BENCHMARK(BM_KzXmlReader)->Arg(0)->Arg(2);
BENCHMARK(BM_Pugixml);

// Freed memory stays with the C heap: otherwise every parse pays for fresh
// pages from the kernel, which swamps the parsing itself (pugixml's DOM most).
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
