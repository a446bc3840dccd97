// The program as started from a terminal: without a display it says how to work without a
// window; with arguments it never needs one.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ui_test_main.h"

namespace orv::test {

namespace {

// The child must not inherit the settings that let the tests themselves run: a QT_QPA_PLATFORM of
// "offscreen" would give it a platform, and the check without a display would no longer reach that
// case.
QProcessEnvironment without_display() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// status keeps -1 when the program outlasts the wait or crashes, so neither can pass for the
// expected 0 or 2.
struct Run {
    int status = -1;
    QString out, err;
};

Run run(const QStringList& arguments, const QString& directory) {
    QProcess process;
    process.setProcessEnvironment(without_display());
    process.setWorkingDirectory(directory);
    process.start(QStringLiteral(ORVANE_BIN), arguments);
    // A child that reads its standard input gets end of file at once instead of waiting for text
    // until the timeout.
    process.closeWriteChannel();
    Run r;
    if (!process.waitForFinished(60000)) return r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace

class StartTest : public QObject {
    Q_OBJECT

  private slots:
    void without_display_points_to_the_runner() {
        QTemporaryDir dir;
        Run r = run({}, dir.path());
        // The exit code, the three options and the empty standard output together require the
        // message to go to standard error.
        QCOMPARE(r.status, 2);
        for (const char* option : {"--eval", "--run", "--batch"})
            QVERIFY2(r.err.contains(option), qPrintable(r.err));
        QVERIFY(r.err.contains("aucun affichage graphique"));
        QCOMPARE(r.out, QString());
    }

    void arguments_run_without_display() {
        QTemporaryDir dir;
        Run r = run({"--eval", "1+1"}, dir.path());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString("Résultat : 2.0\n"));
    }
};

static Registration<StartTest> registration("StartTest");

} // namespace orv::test

#include "start_test.moc"
