/*
 * Gives each window test a private working directory, a live window and scripted answers to modal
 * dialogs. WindowTest::init builds a WindowFixture, whose Workspace moves the process into a
 * temporary directory before the session and the window are created there. From then on
 * DialogScript polls for modal windows and hands them to the handlers queued by the test, so a
 * handler must be queued before the action that opens its dialog. WindowTest::cleanup copies the
 * script's findings, destroys the fixture and only then checks them, so a failed check leaves no
 * window or changed directory behind.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include "ui/input_box.h"

namespace orv::test {

// A modal dialog holds the test function inside a nested event loop. The timer still fires in that
// loop, which is what lets a handler queued beforehand answer the dialog.
DialogScript::DialogScript() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DialogScript::check);
    timer_.start();
}

void DialogScript::check() {
    QWidget* modal = QApplication::activeModalWidget();
    // The mark outlives this tick: without it the next one, 10 ms later, would spend a second
    // handler on a dialog already being answered.
    if (!modal || modal->property("orv_handled").toBool()) return;
    const bool progress = modal->objectName() == QStringLiteral("progress_window");
    std::deque<Handler>& handlers = progress ? progress_handlers_ : handlers_;
    // Left unmarked, the progress window is looked at again on later ticks and does not use up a
    // handler meant for another dialog.
    if (progress && handlers.empty()) return;
    modal->setProperty("orv_handled", true);
    // The dialog may be destroyed before the queued call runs or by the handler itself; the
    // QPointer then turns null instead of dangling.
    QPointer<QWidget> dialog(modal);
    Handler handler;
    if (!handlers.empty()) {
        handler = std::move(handlers.front());
        handlers.pop_front();
    }
    // Answered from the event loop rather than from the timer: a timer is not fired again while
    // its own slot runs, and an answer may open a dialog of its own (a confirmation inside a
    // file dialog) that must be answered in turn.
    QMetaObject::invokeMethod(
        this,
        [this, dialog, handler] {
            if (!dialog) return;
            // An empty handler means that the queue had run out, so the title is recorded and the
            // dialog is closed below.
            if (!handler) {
                unexpected_ << dialog->windowTitle();
            } else {
                handler(dialog);
                if (!dialog || !dialog->isVisible()) return;
                unexpected_ << QStringLiteral("laissé ouvert : ") + dialog->windowTitle();
            }
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
            else
                dialog->close();
        },
        Qt::QueuedConnection);
}

Workspace::Workspace() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
    qputenv("ORVANE_CONFIG",
            QFile::encodeName(QString::fromStdString((path() / "orvane.toml").string())));
    // No test ever waits on a real editor.
    write_settings(QStringLiteral("Editeur_texte = \"true\"\n"));
}

// The destructor body runs before dir_ is destroyed, so the temporary directory is no longer the
// current one when it is removed.
Workspace::~Workspace() { std::filesystem::current_path(previous_); }

std::filesystem::path Workspace::path() const {
    return std::filesystem::path(dir_.path().toStdString());
}

void Workspace::write_settings(const QString& toml) const {
    write_file("orvane.toml", toml.toUtf8());
}

void Workspace::write_file(const std::filesystem::path& relative, const QByteArray& bytes) const {
    std::filesystem::create_directories((path() / relative).parent_path());
    QFile file(QString::fromStdString((path() / relative).string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("fichier de test");
    file.write(bytes);
}

QByteArray Workspace::read_file(const std::filesystem::path& relative) const {
    QFile file(QString::fromStdString((path() / relative).string()));
    // A marker rather than empty bytes lets a test tell a missing file from an empty one.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<absent>");
    return file.readAll();
}

WindowFixture::WindowFixture() { restart(); }

WindowFixture::~WindowFixture() {
    window.reset();
    session.reset();
}

void WindowFixture::restart() {
    // The window was built on a reference to the session, so it has to go before the session is
    // replaced.
    window.reset();
    session = std::make_unique<Session>();
    window = std::make_unique<MainWindow>(*session);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("fenêtre non exposée");
}

QString WindowFixture::result_line() const { return find<QLabel>("result_label")->text(); }

QString WindowFixture::input_label() const { return find<QLabel>("text_input_label")->text(); }

void WindowFixture::type(const QString& text) const {
    auto* box = find<InputBox>("text_input");
    box->setFocus();
    QTest::keyClicks(box, text);
}

void WindowFixture::click(const char* button_name) const {
    QPushButton* b = button(button_name);
    if (!b) qFatal("bouton introuvable : %s", button_name);
    QTest::mouseClick(b, Qt::LeftButton);
}

void WindowFixture::evaluate(const QString& formula) const {
    window->set_input_text(Text());
    type(formula);
    click("evaluer_button");
}

void WindowTest::init() { f = std::make_unique<WindowFixture>(); }

void WindowTest::cleanup() {
    const QStringList unexpected = f->dialogs.unexpected();
    const bool answered = f->dialogs.all_answered();
    // The checks come after this because a failing QVERIFY2 returns from the function at once.
    f.reset();
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("fenêtre inattendue : ") + unexpected.join(", ")));
    QVERIFY2(answered, "une fenêtre attendue ne s'est pas ouverte");
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

DialogScript::Handler answer_text(const QString& answer, QString* title, QString* prompt) {
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        // A dialog of another type is left open on purpose: check() then records it as left open
        // and rejects it.
        if (!dialog) return;
        if (title) *title = dialog->windowTitle();
        if (prompt) *prompt = dialog->labelText();
        dialog->setTextValue(answer);
        dialog->accept();
    };
}

QStringList entries(const QComboBox* list) {
    QStringList out;
    for (int k = 0; k < list->count(); ++k) out << list->itemText(k);
    return out;
}

DialogScript::Handler cancel(QString* title) {
    return [=](QWidget* w) {
        if (title) *title = w->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    };
}

DialogScript::Handler choose_file(const QString& path, QString* title) {
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return;
        if (title) *title = dialog->windowTitle();
        // Typed into the name field as a person would: a selection made in code may be replaced
        // by the proposed name once the folder has been read.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(path);
        else
            dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    };
}

DialogScript::Handler press_button(const QString& text, QString* title) {
    return [=](QWidget* w) {
        if (title) *title = w->windowTitle();
        for (auto* b : w->findChildren<QAbstractButton*>()) {
            // The mnemonic mark is dropped from a copy of the label, so "&Oui" matches "Oui".
            if (b->text().remove(QLatin1Char('&')) == text) {
                b->click();
                return;
            }
        }
    };
}

} // namespace orv::test
