// A GoogleTest main for widget tests: one QApplication for the whole run, created after the
// arguments are read so that listing the tests needs no window system, and the user's
// preferences redirected into a directory of this run so the real ones are never touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

class WidgetApp : public ::testing::Environment {
public:
    WidgetApp(int argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        if (!QApplication::instance()) app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_;
    char** argv_;
    QApplication* app_ = nullptr;
    QTemporaryDir config_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Run headless unless a window system was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::AddGlobalTestEnvironment(new WidgetApp(argc, argv));
    return RUN_ALL_TESTS();
}
