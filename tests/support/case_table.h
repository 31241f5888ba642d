// How the suites name the rows of their case tables: every row type has a
// `label` field, which gives the test its name and the case its name in
// failure output.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// The name generator for INSTANTIATE_TEST_SUITE_P: the row's label.
struct CaseLabel {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.label;
    }
};
