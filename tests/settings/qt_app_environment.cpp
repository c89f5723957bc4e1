/*
 * Registers QtApp as a gtest environment that runs before the tests.
 */
#include "tests/settings/qt_test_support.h"

namespace {
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new padlark::settings::testing::QtApp);
}
