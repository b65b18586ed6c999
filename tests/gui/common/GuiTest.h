#pragma once
// What every GUI test executable shares: a main() that makes sure the
// offscreen platform and a private runtime folder are used even when the test
// is started by hand, and a temporary program folder per test.
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <string>

namespace viv::guitest {

inline void prepareEnvironment() {
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!runtime || stat(runtime, &st) != 0 || (st.st_mode & 077) != 0) {
        static char folder[] = "/tmp/viv-gui-runtime-XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_RUNTIME_DIR", folder, 1);
    }
}

// A program folder for one test, removed with its files afterwards.
class ProgramFolder {
  public:
    ProgramFolder() { dir_.setAutoRemove(true); }
    std::string path() const { return dir_.path().toStdString(); }
    QString qpath() const { return dir_.path(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

  private:
    QTemporaryDir dir_;
};

}  // namespace viv::guitest

#define VIV_GUI_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {           \
        viv::guitest::prepareEnvironment();     \
        QApplication app(argc, argv);           \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
