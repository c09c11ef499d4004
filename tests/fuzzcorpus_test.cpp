// The fuzz targets' checks, run on every input kept under fuzz/corpus/: the
// seeds, and each input a fuzz run has found failing (named crash-*), which
// stays there as a regression case. A broken check aborts the case.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "child.h"

extern "C" int FUZZ_READFIELDS(const uint8_t *data, size_t size);
extern "C" int FUZZ_NUMBERS(const uint8_t *data, size_t size);
extern "C" int FUZZ_GPALIST(const uint8_t *data, size_t size);
extern "C" int FUZZ_GPASORT(const uint8_t *data, size_t size);
#ifdef FUZZ_EXTENDED_TARGET
extern "C" int FUZZ_EXTENDED(const uint8_t *data, size_t size);
#endif

namespace {

struct INPUT {
  std::string TARGET;
  std::string NAME;
};

std::vector<const char *> TARGETS() {
  std::vector<const char *> targets = {"readfields", "numbers", "gpalist", "gpasort"};
#ifdef FUZZ_EXTENDED_TARGET
  targets.push_back("extended");
#endif
  return targets;
}

// The inputs in a target's folder, sorted; false when there is no folder.
bool INPUTSOF(const char *target, std::vector<std::string> &names) {
  const std::string dir = std::string(FUZZ_CORPUS_DIR) + "/" + target;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return true;
}

std::vector<INPUT> CORPUS() {
  std::vector<INPUT> all;
  for (const char *target : TARGETS()) {
    std::vector<std::string> names;
    INPUTSOF(target, names);
    for (const auto &n : names) all.push_back({target, n});
  }
  return all;
}

// A folder moved or emptied would leave the table below without a case.
TEST(FuzzCorpusFolders, EveryTargetHasInputs) {
  for (const char *target : TARGETS()) {
    std::vector<std::string> names;
    EXPECT_TRUE(INPUTSOF(target, names)) << FUZZ_CORPUS_DIR << "/" << target << " is missing";
    EXPECT_FALSE(names.empty()) << FUZZ_CORPUS_DIR << "/" << target << " is empty";
  }
}

void PrintTo(const INPUT &in, std::ostream *os) { *os << in.TARGET << "/" << in.NAME; }

class FuzzCorpus : public testing::TestWithParam<INPUT> {};

TEST_P(FuzzCorpus, ChecksHold) {
  const INPUT &in = GetParam();
  const std::string bytes =
      testsupport::READFILE(std::string(FUZZ_CORPUS_DIR) + "/" + in.TARGET + "/" + in.NAME);
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  if (in.TARGET == "readfields") FUZZ_READFIELDS(data, bytes.size());
  if (in.TARGET == "numbers") FUZZ_NUMBERS(data, bytes.size());
#ifdef FUZZ_EXTENDED_TARGET
  if (in.TARGET == "extended") FUZZ_EXTENDED(data, bytes.size());
#endif
  if (in.TARGET == "gpalist" || in.TARGET == "gpasort") {
    (in.TARGET == "gpalist" ? FUZZ_GPALIST : FUZZ_GPASORT)(data, bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzCorpus, testing::ValuesIn(CORPUS()),
                         [](const testing::TestParamInfo<INPUT> &i) {
                           std::string name = i.param.TARGET + "_" + i.param.NAME;
                           for (char &c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
