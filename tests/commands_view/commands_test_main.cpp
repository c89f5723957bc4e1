// A GoogleTest main for the commands editor: one QApplication, and the user's preferences
// redirected into a directory of this run, so the real ones are never touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

class EditorApp : public ::testing::Environment {
public:
    EditorApp(int argc, char** argv) : argc_(argc), argv_(argv) {}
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
    QTemporaryDir config_;
    QApplication* app_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::AddGlobalTestEnvironment(new EditorApp(argc, argv));
    return RUN_ALL_TESTS();
}
