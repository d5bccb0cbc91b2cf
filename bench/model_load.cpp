// Load time of a generated model: 5000 keys in 100 groups (50 keys each, half of the groups as
// sub-groups), read from a file as the program reads it.
//
// Floor: the toolkit's own DOM parse of the same file (wxXmlDocument::Load, expat underneath),
// timed side by side with the load, one of each in turn. Goal: the load within 1.5x of it.
//
//   bench_model_load
#include "model/Model.h"

#include <benchmark/benchmark.h>

#include <wx/xml/xml.h>

#include <chrono>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Generate(int groups, int keysPerGroup) {
  std::string x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m>\n";
  x += "<model id='Big' versio='100'><descr>Big model</descr><zones>64</zones></model>\n";
  int key = 0;
  for (int g = 0; g < groups; ++g) {
    const char* tag = (g % 2 == 0) ? "grup" : "subgrup";
    x += std::string("<") + tag + " id='G" + std::to_string(g) + "'><descr>Group " + std::to_string(g) + "</descr>\n";
    for (int k = 0; k < keysPerGroup; ++k, ++key) {
      char addr[16];
      std::snprintf(addr, sizeof addr, "%04X", key * 2);
      x += "<pKey id='K" + std::to_string(key) + "'><type>uint16</type><address>" + addr +
           "</address><val>" + std::to_string(key) + "</val><descr>Key " + std::to_string(key) + "</descr></pKey>\n";
    }
    x += std::string("</") + tag + ">\n";
  }
  x += "</m>\n";
  return x;
}

void BM_LoadModel5000Keys(benchmark::State& state) {
  char tmpl[] = "/tmp/bench_model_XXXXXX";
  const std::string root = mkdtemp(tmpl);
  const std::string folder = root + CModel::ModelFolders[0].folder;
  ::mkdir((root + "/models").c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "Big-100.xml";
  const std::string doc = Generate(100, 50);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(doc.data(), 1, doc.size(), f);
  std::fclose(f);

  using Clock = std::chrono::steady_clock;
  double loadMs = 0, domMs = 0;
  long runs = 0;
  for (auto _ : state) {
    // The model is made and freed outside the timed part: the load is Compile alone. The DOM
    // parse includes freeing its document, which the load does inside Compile too.
    state.PauseTiming();
    auto m = std::make_unique<CModel>();
    m->SetDataDir(root);
    m->SetModel("Big");
    m->SetVersion("100");
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (!m->Compile() || m->GetNumpKeys() != 5000) state.SkipWithError("load failed");
    auto t1 = Clock::now();
    state.PauseTiming();
    m.reset();
    auto t2 = Clock::now();
    {
      wxXmlDocument doc;
      if (!doc.Load(wxString::FromUTF8(path.c_str())) || !doc.GetRoot()) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(doc.GetRoot());
    }
    auto t3 = Clock::now();
    state.ResumeTiming();
    domMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    loadMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    ++runs;
  }
  state.counters["keys"] = 5000;
  if (runs > 0) {
    state.counters["dom_ms"] = domMs / runs;
    state.counters["ratio_to_dom"] = loadMs / domMs;
    std::printf("5000-key model: load %.2f ms, DOM parse (floor) %.2f ms -> ratio %.2f (goal <= 1.5), n=%ld\n",
                loadMs / runs, domMs / runs, loadMs / domMs, runs);
  }
  std::remove(path.c_str());
  ::rmdir(folder.c_str());
  ::rmdir((root + "/models").c_str());
  ::rmdir(root.c_str());
}
BENCHMARK(BM_LoadModel5000Keys)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
