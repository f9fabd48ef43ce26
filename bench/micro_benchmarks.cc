// SPDX-License-Identifier: MIT
// Micro-benchmarks of the steps a run repeats for every provider: string
// table insertion, list sharing, the type-group lookup, property-list and
// strings-file parsing, and the request-text reader. Inputs are made here,
// deterministically, in the shapes the benchmark tree has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "entries/indirect_lists.h"
#include "entries/run_state.h"
#include "entries/service_entry.h"
#include "legacy/request_text.h"
#include "legacy/run_start.h"
#include "platform/tp_property_list.h"
#include "storage/tr_string_table.h"

namespace {

std::string menuTitle(int provider, int service) {
  return "Convert" + std::to_string(provider) + "/Action " + std::to_string(service);
}

// Inserting n distinct strings, then each of them again (found, not stored).
void BM_StringTableInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> strings;
  for (int i = 0; i < n; ++i) strings.push_back(menuTitle(i / 4, i % 4));
  for (auto _ : state) {
    startRun();
    uint32_t offset = 0;
    for (const std::string& s : strings) TRStringTableInsert(sTable, s.c_str(), &offset);
    for (const std::string& s : strings) TRStringTableInsert(sTable, s.c_str(), &offset);
    benchmark::DoNotOptimize(offset);
    releaseRun();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_StringTableInsert)->Arg(1000)->Arg(100000);

// Storing n lists as addNewEntry does: short type lists drawn from a small
// set (mostly shared), menu-item pair lists of fresh offsets (mostly new).
void BM_AddToIndirectStringList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 random(1);
  std::vector<std::vector<uint32_t>> lists;
  uint32_t fresh = 1000;
  for (int i = 0; i < n; ++i) {
    std::vector<uint32_t> values;
    if (i % 2 == 0) {
      for (unsigned k = 0, count = 1 + random() % 3; k < count; ++k) values.push_back(1 + random() % 14);
    } else {
      for (unsigned k = 0, pairs = 1 + random() % 5; k < pairs; ++k) {
        values.push_back(1 + random() % 6);  // a language
        values.push_back(fresh++);           // a title
      }
    }
    values.push_back(0);  // room for the terminator
    lists.push_back(values);
  }
  for (auto _ : state) {
    startRun();
    int32_t index = 0;
    for (std::vector<uint32_t>& values : lists) {
      index = addToIndirectStringList(values.data(), static_cast<int32_t>(values.size()) - 1, values.size() < 5);
    }
    benchmark::DoNotOptimize(index);
  }
  releaseRun();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddToIndirectStringList)->Arg(1000)->Arg(4000)->Arg(16000);

// Appending n entries whose send and return lists fall into groups groups:
// each append looks its group up and links the entry into it.
void BM_AddTRRMEntryGroupLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int groups = static_cast<int>(state.range(1));
  std::mt19937 random(2);
  std::vector<TRRMEntry> entries(static_cast<std::size_t>(n));
  for (TRRMEntry& entry : entries) {
    int group = static_cast<int>(random() % static_cast<unsigned>(groups));
    entry.sendTypes = static_cast<uint16_t>(1 + group % 251);
    entry.returnTypes = static_cast<uint16_t>(group / 251);
  }
  for (auto _ : state) {
    startRun();
    for (TRRMEntry entry : entries) addTRRMEntry(&entry);
    benchmark::DoNotOptimize(runningHeadCount);
  }
  releaseRun();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddTRRMEntryGroupLookup)->Args({1000, 100})->Args({30000, 1500})->Args({30000, 30000});

// An Info.plist of five services like the benchmark tree's.
TPString infoPlist() {
  std::string text = "{\n  TPExecutable = Convert1;\n  TPServices = (\n";
  for (int i = 0; i < 5; ++i) {
    text += "    {\n      TPMessage = action" + std::to_string(i) + ";\n      TPPortName = Convert1;\n";
    text += "      TPSendTypes = (\"TRAsciiPboardType\", \"Tarn TIFF v4.0 pasteboard type\");\n";
    text += "      TPReturnTypes = (\"TPStringPboardType\");\n";
    text += "      TPMenuItem = { default = \"" + menuTitle(1, i) + "\"; French = \"" + menuTitle(1, i) +
            " Fr\"; Japanese = \"" + menuTitle(1, i) + " \\U30e1\\U30cb\"; };\n";
    text += "      TPKeyEquivalent = { default = A; French = a; };\n      TPTimeout = \"30000\";\n    }";
    text += i < 4 ? ",\n" : "\n";
  }
  return TPString::stringWithCString(text + "  );\n}\n");
}

void BM_PropertyListParse(benchmark::State& state) {
  TPString text = infoPlist();
  for (auto _ : state) benchmark::DoNotOptimize(TPPropertyListFromString(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.length()));
}
BENCHMARK(BM_PropertyListParse);

// A ServicesMenu.strings of n translations.
void BM_StringsFileParse(benchmark::State& state) {
  std::string text = "/* translations */\n";
  for (int i = 0; i < state.range(0); ++i) {
    text += "\"" + menuTitle(7, i) + "\" = \"" + menuTitle(7, i) + " (French)\";\n";
  }
  TPString strings = TPString::stringWithCString(text);
  for (auto _ : state) benchmark::DoNotOptimize(TPPropertyListFromStringsFileFormat(strings));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strings.length()));
}
BENCHMARK(BM_StringsFileParse)->Arg(10)->Arg(200);

int countEntry(TRRMEntry*, bool) { return 1; }

// A request text of three entries, read into entries without lproj lookups
// (no provider directory) and handed to a sink that keeps nothing, so that
// only the reader and the string table are measured.
void BM_RequestTextReader(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    text += "Message: run" + std::to_string(i) + "\nPort: Mail12\nSend Type: TRAsciiPboardType\n";
    text += "Send Type: Tarn TIFF v4.0 pasteboard type\nReturn Type: TRRTFPboardType\n";
    text += "Menu Item: Mail12/Run " + std::to_string(i) + "\nKey Equivalent: a\n";
    text += "French Menu Item: Mail12/Run " + std::to_string(i) + " fr\nExecutable: /bin/sh\n";
  }
  startRun();
  for (auto _ : state) processRequestText(text.data(), text.size(), nullptr, true, countEntry);
  releaseRun();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RequestTextReader);

}  // namespace

BENCHMARK_MAIN();
