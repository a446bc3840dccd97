// Runs the window's Qt Test classes: all of them, or the one named by the first argument.

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstring>

#include "ui/translations.h"
#include "ui_test_main.h"

namespace orv::test {

std::vector<Suite>& suites() {
    static std::vector<Suite> all;
    return all;
}

} // namespace orv::test

int main(int argc, char** argv) {
    // CTest and the build may run this without the test environment: never look for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    orv::install_french_translations(app);

    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    for (int i = only ? 2 : 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    int failures = 0;
    bool found = false;
    for (const auto& suite : orv::test::suites()) {
        if (only && suite.name != only) continue;
        found = true;
        auto object = suite.make();
        failures += QTest::qExec(object.get(), arguments);
    }
    if (only && !found) {
        qCritical("suite inconnue : %s", only);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
