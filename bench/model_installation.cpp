// Saving and re-opening the installation of a generated model of 5000 keys (100 groups of 50,
// half of them sub-groups, a third of the keys texts): the plain text written and enciphered into
// a file, then deciphered and read back; and the same installation as a cloud record, built and
// read. Runs at 2500, 5000 and 10000 keys too, so that a cost growing faster than the key count
// shows at once.
//
// Each one runs beside its floor, the work the format itself asks for, timed in the same loop
// (outside the benchmark's own time) and printed as a ratio:
//   - save: enciphering the same plain text into the file;
//   - open: deciphering the file and the toolkit's DOM parse of the plain text and of the model;
//   - model load: the toolkit's DOM parse of the model file;
//   - reading the plain text: the DOM parses of the plain text and of the model;
//   - cloud record: writing the same JSON value as text;
//   - reading a device record: the DOM parse of the model.
#include "core/Cipher.h"
#include "model/DevProfile.h"
#include "model/InstallFormat.h"

#include <benchmark/benchmark.h>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Device records name their model by device type (0x40: "Alder4"), so the generated models take
// that name; the versions tell the sizes apart.
std::string Version(int keys) { return keys == 2500 ? "229" : keys == 5000 ? "230" : "231"; }

std::string GenerateModel(int keys) {
  const int perGroup = 50;
  std::string x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m>\n";
  x += "<model id='Alder4' versio='" + Version(keys) + "'><descr>Big model</descr><zones>64</zones></model>\n";
  for (int key = 0, g = 0; key < keys; ++g) {
    const char* tag = (g % 2 == 0) ? "grup" : "subgrup";
    x += std::string("<") + tag + " id='G" + std::to_string(g) + "'><descr>Group " + std::to_string(g) + "</descr>\n";
    for (int k = 0; k < perGroup && key < keys; ++k, ++key) {
      char addr[16];
      std::snprintf(addr, sizeof addr, "%04X", key * 2);
      const bool text = key % 3 == 0;
      x += "<pKey id='K" + std::to_string(key) + "'><type>" + (text ? "string" : "uint16") + "</type><address>" +
           addr + "</address><val>" + (text ? "Name &amp; co " : "") + std::to_string(key) + "</val><descr>Key " +
           std::to_string(key) + "</descr></pKey>\n";
    }
    x += std::string("</") + tag + ">\n";
  }
  x += "<grup-flash id='Sounds'><fitxer id='S1'><long>4</long></fitxer><fitxer id='S2'><long>4</long></fitxer>"
       "</grup-flash>\n</m>\n";
  return x;
}

// A data folder with the generated models, removed at exit.
struct DataDir {
  DataDir() {
    char tmpl[] = "/tmp/bench_install_XXXXXX";
    root = mkdtemp(tmpl);
    folder = root + CModel::ModelFolders[0].folder;
    ::mkdir((root + "/models").c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    for (int keys : {2500, 5000, 10000}) {
      const std::string doc = GenerateModel(keys);
      const std::string path = folder + "Alder4-" + Version(keys) + ".xml";
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(doc.data(), 1, doc.size(), f);
      std::fclose(f);
      files.push_back(path);
    }
    file = root + "/site.qvi";
  }
  ~DataDir() {
    for (const std::string& f : files) std::remove(f.c_str());
    std::remove(file.c_str());
    ::rmdir(folder.c_str());
    ::rmdir((root + "/models").c_str());
    ::rmdir(root.c_str());
  }
  std::string root, folder, file;
  std::vector<std::string> files;
};

DataDir& Dir() {
  static DataDir dir;
  return dir;
}

std::string ModelFile(int keys) { return Dir().folder + "Alder4-" + Version(keys) + ".xml"; }

// The toolkit's DOM parse of a document in memory or in a file.
void DomParse(const std::string& bytes) {
  wxMemoryInputStream in(bytes.data(), bytes.size());
  wxXmlDocument doc;
  if (!doc.Load(in) || !doc.GetRoot()) std::abort();
}
void DomParseFile(const std::string& path) {
  wxXmlDocument doc;
  if (!doc.Load(wxString::FromUTF8(path.c_str())) || !doc.GetRoot()) std::abort();
}

// Runs the benchmark's loop with `op` timed as usual and `floor` run after it in every iteration
// outside the benchmark's time; prints both and their ratio.
void Beside(benchmark::State& state, const char* what, const std::function<void()>& op, const char* floorWhat,
            const std::function<void()>& floor) {
  using Clock = std::chrono::steady_clock;
  double opMs = 0, floorMs = 0;
  long n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    op();
    const auto t1 = Clock::now();
    state.PauseTiming();
    const auto t2 = Clock::now();
    floor();
    const auto t3 = Clock::now();
    state.ResumeTiming();
    opMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    floorMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    ++n;
  }
  if (n == 0 || floorMs <= 0) return;
  state.counters["ratio_to_floor"] = opMs / floorMs;
  std::printf("%s (%ld keys): %.2f ms; floor, %s: %.2f ms -> ratio %.2f (n=%ld)\n", what,
              static_cast<long>(state.range(0)), opMs / n, floorWhat, floorMs / n, opMs / floorMs, n);
}

// An installation of the model with every key given a value and customer data filled in.
void Load(CDevProfile& p, int keys) {
  p.Clear();
  p.GetControlPanel()->SetDataDir(Dir().root);
  if (!p.SetControlPanel("0", "Alder4", Version(keys))) std::abort();
  CData d;
  d.setname("Depot 7");
  d.setcusname("Smith & Sons <Ltd>");
  d.setaddress("1 Main Street");
  p.SetDades(d);
  for (int i = 0; i < p.GetControlPanel()->GetNumpKeys(); ++i) {
    CProfileKey* k = p.GetControlPanel()->GetpKey(i);
    std::string v = k->GetTypeConData() == CProfileKey::TYPE_STRING ? "R&D " + std::to_string(i) : std::to_string(i % 60000);
    k->SetStringVal(v);
  }
}

void BM_SaveInstallation(benchmark::State& state) {
  CDevProfile p;
  Load(p, static_cast<int>(state.range(0)));
  std::string plain;
  Beside(
      state, "save",
      [&] {
        if (!install::WriteInstallationText(*p.GetDataObj(), *p.GetControlPanel(), plain, nullptr, nullptr) ||
            !CipherTextToFile(plain, Dir().file))
          state.SkipWithError("save failed");
      },
      "enciphering the plain text into the file", [&] { CipherTextToFile(plain, Dir().file); });
  state.counters["keys"] = static_cast<double>(state.range(0));
  state.counters["plain_bytes"] = static_cast<double>(plain.size());
}
BENCHMARK(BM_SaveInstallation)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenInstallation(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  {
    CDevProfile p;
    Load(p, keys);
    std::string plain;
    if (!install::WriteInstallationText(*p.GetDataObj(), *p.GetControlPanel(), plain, nullptr, nullptr) ||
        !CipherTextToFile(plain, Dir().file))
      std::abort();
  }
  CDevProfile p;
  Beside(
      state, "open",
      [&] {
        std::string plain;
        p.Clear();
        p.GetControlPanel()->SetDataDir(Dir().root);
        if (!UnCipherFileToText(Dir().file, plain, false) || !p.ReadText(plain) || !p.GettotOk() ||
            p.GetControlPanel()->GetNumpKeys() != keys)
          state.SkipWithError("open failed");
      },
      "deciphering and the DOM parses of the text and the model",
      [&] {
        std::string plain;
        UnCipherFileToText(Dir().file, plain, false);
        DomParse(plain);
        DomParseFile(ModelFile(keys));
      });
  state.counters["keys"] = keys;
}
BENCHMARK(BM_OpenInstallation)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The parts of an open: the model load alone, and reading the plain text (model load included).
void BM_LoadModelOnly(benchmark::State& state) {
  CModel m;
  m.SetDataDir(Dir().root);
  const int keys = static_cast<int>(state.range(0));
  Beside(
      state, "model load",
      [&] {
        m.Clear();
        m.SetModel("Alder4");
        m.SetVersion(Version(keys));
        if (!m.Compile()) state.SkipWithError("load failed");
      },
      "the DOM parse of the model", [&] { DomParseFile(ModelFile(keys)); });
}
BENCHMARK(BM_LoadModelOnly)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadPlainText(benchmark::State& state) {
  std::string plain;
  {
    CDevProfile p;
    Load(p, static_cast<int>(state.range(0)));
    install::WriteInstallationText(*p.GetDataObj(), *p.GetControlPanel(), plain, nullptr, nullptr);
  }
  CDevProfile p;
  const int keys = static_cast<int>(state.range(0));
  Beside(
      state, "read the plain text",
      [&] {
        p.Clear();
        p.GetControlPanel()->SetDataDir(Dir().root);
        if (!p.ReadText(plain)) state.SkipWithError("read failed");
      },
      "the DOM parses of the text and the model",
      [&] {
        DomParse(plain);
        DomParseFile(ModelFile(keys));
      });
}
BENCHMARK(BM_ReadPlainText)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CloudRecord(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  CDevProfile p;
  Load(p, keys);
  const wxJSONValue built = install::BuildCloudSaveRequest(*p.GetDataObj(), *p.GetControlPanel(), "u", "p", "1");
  Beside(
      state, "cloud record",
      [&] {
        const wxJSONValue request = install::BuildCloudSaveRequest(*p.GetDataObj(), *p.GetControlPanel(), "u", "p", "1");
        const std::string text = install::CloudSaveRequestText(request);
        benchmark::DoNotOptimize(text.size());
      },
      "writing the same JSON value as text",
      [&] { benchmark::DoNotOptimize(install::CloudSaveRequestText(built).size()); });
  state.counters["keys"] = keys;
}
BENCHMARK(BM_CloudRecord)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading the same installation as a device record (model load included).
void BM_ReadRecord(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  wxJSONValue record;
  {
    CDevProfile p;
    Load(p, keys);
    record = install::BuildCloudSaveRequest(*p.GetDataObj(), *p.GetControlPanel(), "u", "p", "1");
    record["tdevice"] = 0x40;
  }
  CDevProfile p;
  Beside(
      state, "read a device record",
      [&] {
        p.Clear();
        p.GetControlPanel()->SetDataDir(Dir().root);
        if (!p.ParseJSON(record, Version(keys)) || p.GetControlPanel()->GetNumpKeys() != keys)
          state.SkipWithError("record failed");
      },
      "the DOM parse of the model", [&] { DomParseFile(ModelFile(keys)); });
  state.counters["keys"] = keys;
}
BENCHMARK(BM_ReadRecord)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
