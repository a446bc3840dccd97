#pragma once

#include <QApplication>
#include <QComboBox>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "session/session.h"
#include "ui/main_window.h"

namespace orv::test {

// Answers the modal dialogs a test expects, in order, and closes any other one: a test that
// leaves a dialog open fails instead of hanging.
class DialogScript : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(QWidget* dialog)>;

    DialogScript();
    // The handler must close the dialog it is given.
    void expect(Handler handler) { handlers_.push_back(std::move(handler)); }
    // "Calcul en cours" shows whenever a calculation outlasts half a second, which a slow test
    // machine may make happen anywhere: it is answered only when a test expects it.
    void expect_progress(Handler handler) { progress_handlers_.push_back(std::move(handler)); }
    bool all_answered() const { return handlers_.empty() && progress_handlers_.empty(); }
    const QStringList& unexpected() const { return unexpected_; }
    QStringList take_unexpected() { return std::exchange(unexpected_, {}); }

  private:
    void check();

    QTimer timer_;
    std::deque<Handler> handlers_;
    std::deque<Handler> progress_handlers_;
    QStringList unexpected_;
    bool busy_ = false;
};

// A fresh working directory and settings file for one test; the previous directory comes back
// when it ends.
class Workspace {
  public:
    Workspace();
    ~Workspace();
    std::filesystem::path path() const;
    // Writes the settings file that the program reads through ORVANE_CONFIG.
    void write_settings(const QString& toml) const;
    void write_file(const std::filesystem::path& relative, const QByteArray& bytes) const;
    QByteArray read_file(const std::filesystem::path& relative) const;

  private:
    QTemporaryDir dir_;
    std::filesystem::path previous_;
};

// One window on its own session, in its own working directory.
struct WindowFixture {
    WindowFixture();
    ~WindowFixture();

    template <class T = QWidget> T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QString result_line() const;
    QString input_label() const;
    void type(const QString& text) const;
    void click(const char* button_name) const;
    // Types the formula into an empty box and presses EVALUER.
    void evaluate(const QString& formula) const;
    // Builds the window again on the same working directory, as a restart would.
    void restart();

    Workspace workspace;
    DialogScript dialogs;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
};

// Base of the window's test classes: each test function gets a fresh window and working
// directory, and fails when a dialog it did not expect opened or one it expected never did.
class WindowTest : public QObject {
    Q_OBJECT

  protected:
    std::unique_ptr<WindowFixture> f;

  protected slots:
    void init();
    void cleanup();
};

// The texts of a drop-down list, in their order.
QStringList entries(const QComboBox* list);

// Handlers for the usual dialogs.
DialogScript::Handler answer_text(const QString& answer, QString* title = nullptr,
                                  QString* prompt = nullptr);
DialogScript::Handler cancel(QString* title = nullptr);
DialogScript::Handler choose_file(const QString& path, QString* title = nullptr);
DialogScript::Handler press_button(const QString& text, QString* title = nullptr);

} // namespace orv::test
