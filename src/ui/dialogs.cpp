/*
 * Holds the small dialogs of the interface and the French wording they rely on. The dialogs are
 * built on the stack and run with exec(), so each call blocks until the person answers and then
 * returns the answer as a plain value or an empty optional. The About window gets its link from
 * LinkLabel, which opens addresses through open_in_browser and so through the replaceable opener.
 * Both file choices set up their own QFileDialog and share run_file_dialog, which adds the French
 * columns and converts the result. install_french_translations acts on the whole application and
 * is meant for dialogs created after it.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "ui/qt_text.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// Words of Qt's file dialogs that its French catalogue of this version leaves out: asked after
// the catalogue, so that it still wins wherever it has the word.
class MissingFrenchWords : public QTranslator {
  public:
    using QTranslator::QTranslator;

    // This translator loads no file, so the base class would report it as empty although
    // translate() has words to give.
    bool isEmpty() const override { return false; }

    // A null QString tells Qt that the word is not known here, and the search goes on with the
    // next translator. The disambiguation and the plural count are ignored.
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        struct Word {
            const char* context;
            const char* source;
            const char* french;
        };
        static const Word words[] = {
            {"QAbstractFileIconProvider", "Folder", "Dossier"},
            {"QAbstractFileIconProvider", "Drive", "Lecteur"},
            {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
            {"QAbstractFileIconProvider", "Alias", "Alias"},
            {"QAbstractFileIconProvider", "Unknown", "Inconnu"},
            {"QAbstractFileIconProvider", "File Folder", "Dossier de fichiers"},
        };
        // Context and source must both match, so the same English word used elsewhere in Qt is
        // left alone.
        for (const Word& w : words)
            if (qstrcmp(context, w.context) == 0 && qstrcmp(source, w.source) == 0)
                return QString::fromUtf8(w.french);
        return QString();
    }
};

} // namespace

void install_french_translations(QApplication& app) {
    // Qt asks the translator installed last first: installing this one before the catalogue is
    // what makes it the fallback. Swapping the two would let these words override the catalogue.
    QApplication::installTranslator(new MissingFrenchWords(&app));
    // French whatever the system's language; numbers never go through Qt's locales.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // If the catalogue cannot be loaded, the translator is not installed and simply stays with the
    // application, which owns it; the words above still apply.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

LinkLabel::LinkLabel(const QString& text, const QUrl& address, QWidget* parent)
    : QLabel(text, parent), address_(address) {
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color: blue;"));
    setCursor(Qt::PointingHandCursor);
}

// Acts on release rather than on press, and only if the pointer is still over the label: dragging
// away before letting go cancels the click.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (!open_in_browser(address_)) {
        // Without a browser the address is the one thing the person can still use: shown so
        // that it can be selected and copied.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"),
                        QStringLiteral("Aucun navigateur n'a pu ouvrir l'adresse :\n") +
                            address_.toString(),
                        QMessageBox::Ok, window());
        box.setObjectName(QStringLiteral("browser_error"));
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Sets the button's text directly, so that it does not depend on the catalogue being
        // found.
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box.exec();
    }
    // Sent after the attempt, whether or not the address could be opened; after a failure, only
    // once the error box is closed.
    emit clicked();
}

namespace {

// Created at the first call and shared by the setter and open_in_browser, so a replacement holds
// until the next set_browser_opener.
BrowserOpener& browser_opener() {
    static BrowserOpener opener;
    return opener;
}

} // namespace

void set_browser_opener(BrowserOpener opener) { browser_opener() = std::move(opener); }

bool open_in_browser(const QUrl& address) {
    // An empty std::function tests as false, which leads to the system's browser below.
    if (const BrowserOpener& opener = browser_opener()) return opener(address);
    return QDesktopServices::openUrl(address);
}

SaveChoice ask_save_choice(QWidget* main_window, const QString& title, const QString& question) {
    QDialog window(main_window);
    window.setObjectName(QStringLiteral("fenetre_enregistrer"));
    window.setWindowTitle(title);
    // At least 300 pixels, and wide enough that the title bar shows the whole title beside its
    // icon and buttons.
    constexpr int title_bar_room = 160;
    QFont title_font = window.font();
    // The width is measured in bold, from the dialog's own font. A title 200 pixels wide gives 200
    // + 160 = 360; one of 100 gives 260, raised to the minimum of 300.
    title_font.setBold(true);
    const int title_width = QFontMetrics(title_font).horizontalAdvance(title) + title_bar_room;
    window.setFixedSize(std::max(300, title_width), 150);
    window.setModal(true);

    // Three buttons and the question only just fit 300 pixels: narrow margins, tight buttons.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(4, 6, 4, 6);
    auto* text = new QLabel(question);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // This starting value is the answer when the window is closed without a button, by its title
    // bar or by Escape. Only the buttons change it.
    SaveChoice choice = SaveChoice::dont_save;
    auto add = [&](const QString& label, SaveChoice answer) {
        auto* button = new QPushButton(label);
        // Buttons in a dialog are auto-default unless told otherwise, and Enter could then give an
        // answer nobody chose.
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(label) + 12);
        // window and choice are captured by reference, which holds because exec() below ends
        // before they go out of scope. answer is copied, since it is a parameter gone once add
        // returns.
        QObject::connect(button, &QPushButton::clicked, &window, [&window, &choice, answer] {
            choice = answer;
            window.accept();
        });
        row->addWidget(button);
    };
    add(QStringLiteral("Sauver"), SaveChoice::save);
    add(QStringLiteral("Sauver sous..."), SaveChoice::save_as);
    add(QStringLiteral("Ne pas enregistrer"), SaveChoice::dont_save);
    // Together with the stretch before the buttons, this keeps them centred when a long title
    // widens the window.
    row->addStretch();
    layout->addLayout(row);

    if (main_window) {
        const QRect main = main_window->geometry();
        // Uses the real width, which varies with the title: with the main window at x 100 and 1000
        // wide, a dialog of 360 lands at 100 + (1000 - 360) / 2 = 420.
        window.move(main.x() + (main.width() - window.width()) / 2,
                    main.y() + (main.height() - window.height()) / 2);
    }
    window.exec();
    return choice;
}

// Returns only when the window is closed. The content is used while building the widgets, and the
// link keeps its own copy of the address.
void a_propos_de(QWidget* main_window, const AboutContent& content) {
    QDialog window(main_window);
    window.setObjectName(QStringLiteral("a_propos_de"));
    window.setWindowTitle(QStringLiteral("À propos de..."));
    window.setFixedSize(400, 400);
    window.setModal(true);

    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(content.text);
    // Without this, QLabel would guess the format and could interpret text that looks like markup.
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("about_text"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* link = new LinkLabel(content.link_text, content.address);
    link->setObjectName(QStringLiteral("about_link"));
    layout->addWidget(link);
    auto* close = new QPushButton(QStringLiteral("Fermer"));
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (main_window) {
        const QRect main = main_window->geometry();
        // Half of the fixed 400 × 400 is taken off the main window's centre; a change of size
        // above needs the same change here.
        window.move(main.x() + main.width() / 2 - 200, main.y() + main.height() / 2 - 200);
    }
    window.exec();
}

// An empty optional means cancelled, whereas OK on an empty field returns an empty string: callers
// can tell the two apart.
std::optional<QString> ask_line(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& initial, bool several_lines) {
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    // This option only has an effect in the text input mode chosen above.
    if (several_lines) dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuler"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

namespace {

// Common path of the three public boxes, which differ only by their icon. It blocks until the box
// is closed.
void message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                 const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// Builds the form that Qt expects, a label followed by its patterns in brackets: label "Textes"
// with pattern "*.txt" gives "Textes (*.txt)". The order of the filters is kept, and Qt starts
// with the first.
QStringList name_filters(const std::vector<FileFilter>& filters) {
    QStringList list;
    for (const auto& f : filters) {
        QString pattern = QString::fromStdString(f.pattern);
        // "*.*" means every file, also those whose name has no point.
        if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
        list << QString::fromStdString(f.label) + QStringLiteral(" (") + pattern +
                    QStringLiteral(")");
    }
    return list;
}

// The file list's sizes and dates follow the system's locale, whatever the language of the
// rest of the dialog: shown in French here.
class FrenchFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the displayed text of columns 1 (size) and 3 (modification date) is replaced. Other
    // roles and columns pass through, so icons and alignment stay as the file model gives them.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        // The index belongs to the proxy; the file model accepts only its own, hence the mapping.
        const QModelIndex source = mapToSource(index);
        const QLocale french(QLocale::French, QLocale::France);
        if (index.column() == 3)
            return french.toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no file size to format, so its cell keeps what the model gives.
        if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
        return french.formattedDataSize(files->size(source));
    }
};

// Last step of both file choices; the caller sets modes, filters and names beforehand. Cancelling
// and accepting without a selection both give an empty optional.
std::optional<std::filesystem::path> run_file_dialog(QFileDialog& dialog) {
    // The proxy model works only in Qt's own dialog; a native one would ignore it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FrenchFileColumns(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return qstring_to_path(dialog.selectedFiles().constFirst());
}

} // namespace

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Warning, title, text);
}

void show_error(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Critical, title, text);
}

void show_information(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Information, title, text);
}

// The ExistingFile mode limits the answer to one file that exists. With no filters, Qt's default,
// which shows every file, stays.
std::optional<std::filesystem::path> choose_open_file(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent, title, path_to_qstring(initial_dir));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!filters.empty()) dialog.setNameFilters(name_filters(filters));
    return run_file_dialog(dialog);
}

std::optional<std::filesystem::path> choose_save_file(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const QString& proposed_name,
                                                      const QString& default_suffix,
                                                      const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent, title, path_to_qstring(initial_dir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Unlike the opening dialog, this one must accept the name of a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.empty()) dialog.setNameFilters(name_filters(filters));
    QString suffix = default_suffix;
    // The suffix may come with or without its point: ".csv" and "csv" both end as "csv". An empty
    // one leaves typed names unchanged.
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    if (!proposed_name.isEmpty()) dialog.selectFile(proposed_name);
    return run_file_dialog(dialog);
}

} // namespace orv
