/*
 * Asks the person for a file to open or to save, and returns its path or nothing. Both public
 * functions configure a QFileDialog on the stack, then hand it to run_file_dialog, which puts the
 * French column proxy in place, waits for the answer and converts it. The frontend's filters are
 * turned into Qt's own form on the way.
 */
#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

#include "ui/qt_text.h"

namespace orv {

namespace {

// Each filter becomes a label with its pattern in brackets, the part Qt reads to select files:
// "Images" and "*.png" give "Images (*.png)".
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

    // Rewrites just the size (column 1) and the modification date (column 3), and only for
    // display; everything else, such as icons, comes unchanged from the file model.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale french(QLocale::French, QLocale::France);
        if (index.column() == 3)
            return french.toString(files->lastModified(source), QLocale::ShortFormat);
        // Folders keep the model's own text, as they have no file size to show.
        if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
        return french.formattedDataSize(files->size(source));
    }
};

std::optional<std::filesystem::path> run_file_dialog(QFileDialog& dialog) {
    // Qt's own dialog is required, because a native one would not use the proxy model set next.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent and destroys it.
    dialog.setProxyModel(new FrenchFileColumns(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return qstring_to_path(dialog.selectedFiles().constFirst());
}

} // namespace

std::optional<std::filesystem::path> open_file_dialog(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent, title, path_to_qstring(initial_dir));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only one file, and one that already exists, can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!filters.empty()) dialog.setNameFilters(name_filters(filters));
    return run_file_dialog(dialog);
}

std::optional<std::filesystem::path> save_file_dialog(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& initial_dir,
                                                      const QString& proposed_name,
                                                      const QString& default_suffix,
                                                      const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent, title, path_to_qstring(initial_dir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.empty()) dialog.setNameFilters(name_filters(filters));
    QString suffix = default_suffix;
    // Removes one leading point, so ".txt" and "txt" give the same suffix.
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    // Fills in the name field; an empty proposal leaves it as Qt shows it.
    if (!proposed_name.isEmpty()) dialog.selectFile(proposed_name);
    return run_file_dialog(dialog);
}

} // namespace orv
