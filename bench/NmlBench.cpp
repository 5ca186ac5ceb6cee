// Tag-tree text parsing: our NML reader against pugixml's DOM parser on the
// same tree written as XML, in the same run. "parse_ratio" = our time to
// build the tree / pugixml's (goal: 1.5 or less), "ratio" the same with both
// trees torn down as well; the writer is measured against the reader (goal:
// no slower).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <pugixml.hpp>

#include "core/Log.h"
#include "core/nMetaFile.h"

namespace {

// One tree, several MB: items with nested transforms, numbers, strings, and
// one binary block.
void BuildTree(nMetaFile& file)
{
    std::mt19937 random(7);
    nMetaTag* scene = file.AddRoot("Scene");
    scene->AddChild("Name", "bench scene");
    for (int i = 0; i < 12000; ++i)
    {
        nMetaTag* item = scene->AddChild("Item");
        item->AddChild("Name", ("item_" + std::to_string(i)).c_str());
        item->AddChild("Id", int(random() % 100000));
        item->AddChild("Visible", (random() & 1) != 0);
        nMetaTag* transform = item->AddChild("Transform");
        nMetaTag* position = transform->AddChild("Position");
        position->AddChild("X", float(int(random() % 20000) - 10000) / 100.0f);
        position->AddChild("Y", float(int(random() % 20000) - 10000) / 100.0f);
        position->AddChild("Z", float(int(random() % 20000) - 10000) / 100.0f);
        nMetaTag* rotation = transform->AddChild("Rotation");
        rotation->AddChild("X", float(random() % 36000) / 100.0f);
        rotation->AddChild("Y", float(random() % 36000) / 100.0f);
        rotation->AddChild("Z", float(random() % 36000) / 100.0f);
        item->AddChild("Material", "@core/materials/default.nmm");
    }
    std::string bytes(256 * 1024, 0);
    for (char& b : bytes)
        b = char(random());
    scene->AddChild(new nMetaTag("Blob", bytes.data(), int(bytes.size())));
}

void ToXml(const nMetaTag& tag, std::string& out)
{
    const char* name = tag.GetName().GetText() ? tag.GetName().GetText() : "_";
    out += "<";
    out += name;
    out += ">";
    const nVariant& value = tag.GetValue();
    char number[64];
    switch (value.GetType())
    {
    case nVariant::TypeFloat:
    {
        float f = 0;
        value.GetFloat(f);
        std::snprintf(number, sizeof number, "%f", double(f));
        out += number;
        break;
    }
    case nVariant::TypeInt:
    {
        int i = 0;
        value.GetInt(i);
        out += std::to_string(i);
        break;
    }
    case nVariant::TypeBool:
    {
        bool b = false;
        value.GetBool(b);
        out += b ? "True" : "False";
        break;
    }
    case nVariant::TypeString:
        out += value.GetText();
        break;
    case nVariant::TypeBinary:
    {
        uint32_t size = 0;
        uint8_t* data = nullptr;
        value.GetBinary(size, data);
        static const char* hex = "0123456789abcdef";
        for (uint32_t i = 0; i < size; ++i)
        {
            out += hex[data[i] >> 4];
            out += hex[data[i] & 15];
        }
        delete[] data;
        break;
    }
    default:
        break;
    }
    for (auto* node = tag.GetChildren().GetHead(); node; node = node->next)
        ToXml(*node->value, out);
    out += "</";
    out += name;
    out += ">\n";
}

struct Documents
{
    Documents()
    {
        BuildTree(tree);
        nMetaFile::Write(nml, tree);
        xml = "<?xml version=\"1.0\"?>\n";
        for (auto* node = tree.GetRoots().GetHead(); node; node = node->next)
            ToXml(*node->value, xml);
    }
    nMetaFile tree;
    std::string nml;
    std::string xml;
};

const Documents& Docs()
{
    // Both parsers get a warm heap: our tags and short texts come from pools
    // that keep their memory, and without this glibc would hand pugixml's
    // freed blocks back to the system after every document, charging it
    // page faults ours never pays.
    static const bool warm = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 28);
        return true;
    }();
    (void)warm;
    static Documents documents;
    return documents;
}

void ParseNml(const std::string& text)
{
    nMetaFile file;
    if (!nMetaFile::Parse(text.data(), int(text.size()), file))
        std::abort();
    benchmark::DoNotOptimize(file.GetRoots().GetCount());
}

void ParseXml(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        std::abort();
    benchmark::DoNotOptimize(document.first_child());
}

void BM_NmlParse(benchmark::State& state)
{
    const std::string& text = Docs().nml;
    for (auto _ : state)
        ParseNml(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NmlParse)->Unit(benchmark::kMillisecond);

void BM_PugiXmlParse(benchmark::State& state)
{
    const std::string& text = Docs().xml;
    for (auto _ : state)
        ParseXml(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PugiXmlParse)->Unit(benchmark::kMillisecond);

void BM_NmlWrite(benchmark::State& state)
{
    const nMetaFile& tree = Docs().tree;
    for (auto _ : state)
    {
        std::string out;
        nMetaFile::Write(out, tree);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NmlWrite)->Unit(benchmark::kMillisecond);

// Where the reader's time goes: building the tree and tearing it down,
// timed apart (counters in ms per document).
void BM_NmlParseThenTeardown(benchmark::State& state)
{
    const std::string& text = Docs().nml;
    using Clock = std::chrono::steady_clock;
    double parse = 0, teardown = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        nMetaFile* file = new nMetaFile;
        if (!nMetaFile::Parse(text.data(), int(text.size()), *file))
            std::abort();
        const auto t1 = Clock::now();
        delete file;
        const auto t2 = Clock::now();
        parse += std::chrono::duration<double, std::milli>(t1 - t0).count();
        teardown += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double count = double(state.iterations());
    state.counters["parse_ms"] = parse / count;
    state.counters["teardown_ms"] = teardown / count;
}
BENCHMARK(BM_NmlParseThenTeardown)->Unit(benchmark::kMillisecond);

// Both parsers and the writer, alternated inside one run, reported as ratios:
// "ratio" is building and tearing down the tree, "parse_ratio" building it
// alone, each side timed the same way; the writer is set against the reader
// alone, the stricter of the two.
void BM_NmlVersusPugiXml(benchmark::State& state)
{
    const Documents& docs = Docs();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    double nmlParse = 0, nmlTeardown = 0, xmlParse = 0, xmlTeardown = 0, write = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        auto* file = new nMetaFile;
        if (!nMetaFile::Parse(docs.nml.data(), int(docs.nml.size()), *file))
            std::abort();
        benchmark::DoNotOptimize(file->GetRoots().GetCount());
        const auto t1 = Clock::now();
        delete file;
        const auto t2 = Clock::now();
        auto* document = new pugi::xml_document;
        if (!document->load_buffer(docs.xml.data(), docs.xml.size()))
            std::abort();
        benchmark::DoNotOptimize(document->first_child());
        const auto t3 = Clock::now();
        delete document;
        const auto t4 = Clock::now();
        std::string out;
        nMetaFile::Write(out, docs.tree);
        const auto t5 = Clock::now();
        nmlParse += seconds(t0, t1);
        nmlTeardown += seconds(t1, t2);
        xmlParse += seconds(t2, t3);
        xmlTeardown += seconds(t3, t4);
        write += seconds(t4, t5);
    }
    const double nml = nmlParse + nmlTeardown;
    state.counters["ratio"] = nml / (xmlParse + xmlTeardown);
    state.counters["parse_ratio"] = nmlParse / xmlParse;
    state.counters["write_vs_read"] = write / nmlParse;
    state.counters["nml_MB"] = double(docs.nml.size()) / 1e6;
    state.counters["xml_MB"] = double(docs.xml.size()) / 1e6;
}
BENCHMARK(BM_NmlVersusPugiXml)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
