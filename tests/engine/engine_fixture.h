// A started engine on a fresh simulated platform, for tests that drive it through its exports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_readout.h"
#include "engine/engine_state.h"
#include "engine/padlark_engine.h"
#include "platform/sim/sim_platform.h"

namespace padlark::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.install();
        engine::engine_reset_for_tests();
        char dir[] = "/tmp/padlark-engine-test-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        engine::engine_reset_for_tests();
        std::remove(config_path().c_str());
        ::rmdir(dir_.c_str());
    }

    std::string config_path() const { return dir_ + "/config"; }

    void write_config(const std::string& text) {
        std::ofstream out(config_path());
        out << text;
    }

    // Writes the configuration and starts the engine with it; returns the start's result.
    int start(const std::string& text) {
        write_config(text);
        int result = padlark_engine_start(config_path().c_str());
        sim.queue.run_pending();
        return result;
    }

    // Attaches a touch surface and lets the engine's scan find it.
    void attach(std::uint64_t id, std::int32_t pid) {
        sim.touch.attach(id, pid);
        engine::readout::scan_devices();
        sim.queue.run_pending();
    }

    void frame(std::uint64_t id, int fingers, double x, double y, double size = 1.0) {
        std::vector<platform::Contact> contacts(static_cast<std::size_t>(fingers),
                                                platform::Contact{true, float(x), float(y), float(size)});
        sim.touch.deliver(id, contacts.data(), fingers);
        sim.queue.run_pending();
    }

    void at(double t) { sim.queue.run_until(t); }

    std::vector<std::string> effects() const { return sim.lines(); }

    platform::sim::SimPlatform sim;
    std::string dir_;
};

}  // namespace padlark::testing
