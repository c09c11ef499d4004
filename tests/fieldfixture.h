// The fixture of the runtime's stream and field tests: each case starts
// and ends with no code pending, so a code that one case leaves behind (a
// failed expectation stops it anywhere) cannot decide the next.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "fieldstreams.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

namespace fieldtest {

class FIELDS : public ::testing::Test {
 protected:
  void SetUp() override { INOUTRES = 0; }
  void TearDown() override { INOUTRES = 0; }
};

template <typename PARAM>
class FIELDSWITH : public FIELDS, public ::testing::WithParamInterface<PARAM> {};

// A table's rows, each run under every feed (Combine(rows, FEEDS())): a
// test is named by its row's index and its feed.
template <typename PARAM>
std::string ROWANDFEED(const ::testing::TestParamInfo<PARAM> &info) {
  return std::to_string(info.index / FEEDS().size()) + "_" + FEEDNAME(std::get<1>(info.param));
}

}  // namespace fieldtest
