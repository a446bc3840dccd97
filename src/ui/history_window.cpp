/*
 * Keeps past requests as a searchable table and lets the user pick or copy one by keyboard or
 * mouse. The model converts the entries to display strings once, then filters by rebuilding a
 * vector of indices into those rows, so a row number from the view means something only through
 * that vector. The window refilters after each load, which also puts the cursor on the first
 * match. Key presses in the filter field and in the list pass through one event filter before
 * either widget handles them.
 */
#include "ui/history_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace orv {

namespace {

// The order here is the order on screen; `column_count` must stay last, since its value is what
// columnCount returns.
enum Column { expression_column, result_column, time_column, column_count };

} // namespace

void HistoryModel::set_entries(const std::vector<HistoryEntry>& entries) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(entries.size());
    for (const HistoryEntry& e : entries) {
        Row row;
        row.expression = to_qstring(e.expression);
        row.first_line = row.expression.section(QLatin1Char('\n'), 0, 0);
        // A shorter first line means a line break was cut: "a\nb" shows as "a …", while "a" stays
        // as it is.
        if (row.first_line.size() < row.expression.size()) row.first_line += QStringLiteral(" …");
        row.result = to_qstring(e.result);
        row.time = to_qstring(e.time);
        row.copied = to_qstring(e.copied);
        rows_.push_back(std::move(row));
    }
    shown_.resize(rows_.size());
    // Every row is shown at first, whatever filter was set before; the window applies its filter
    // again afterwards.
    for (size_t k = 0; k < rows_.size(); ++k) shown_[k] = k;
    endResetModel();
}

void HistoryModel::set_filter(const QString& filter) {
    beginResetModel();
    shown_.clear();
    // Scans all the rows rather than those now shown, so shortening the filter brings rows back,
    // in their original order. With results "2" and "0.5" and the filter "0.5", `shown_` becomes
    // {1}: view row 0 is then `rows_[1]`.
    for (size_t k = 0; k < rows_.size(); ++k)
        if (filter.isEmpty() || rows_[k].expression.contains(filter, Qt::CaseInsensitive) ||
            rows_[k].result.contains(filter, Qt::CaseInsensitive))
            shown_.push_back(k);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A table has no children: only the invisible root reports rows.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // row_at checks no bounds, so the index must come from the model's present state, not from
    // before a reset.
    const Row& row = row_at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case expression_column:
            return row.first_line;
        case result_column:
            return row.result.section(QLatin1Char('\n'), 0, 0);
        case time_column:
            return row.time;
        default:
            return {};
        }
    }
    // The whole of a long or multi-line expression or result stays readable.
    if (role == Qt::ToolTipRole)
        return index.column() == result_column ? row.result : row.expression;
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case expression_column:
        return QStringLiteral("Expression");
    case result_column:
        return QStringLiteral("Résultat");
    case time_column:
        return QStringLiteral("Heure");
    default:
        return {};
    }
}

HistoryWindow::HistoryWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("history_window"));
    setWindowTitle(QStringLiteral("Historique"));
    resize(640, 420);
    auto* rows = new QVBoxLayout(this);

    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("history_filter"));
    filter_->setPlaceholderText(
        QStringLiteral("Filtrer — Entrée insère l'expression, Ctrl+C copie le résultat"));
    filter_->setClearButtonEnabled(true);
    filter_->installEventFilter(this);
    rows->addWidget(filter_);

    model_ = new HistoryModel(this);
    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("history_list"));
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    // Every row is one line high: the view then lays out thousands of rows without measuring
    // each.
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(expression_column, QHeaderView::Stretch);
    list_->header()->resizeSection(result_column, 200);
    list_->header()->resizeSection(time_column, 70);
    list_->installEventFilter(this);
    rows->addWidget(list_);

    connect(filter_, &QLineEdit::textChanged, this, &HistoryWindow::refilter);
    connect(list_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // choose_current reads the list's current index, so the clicked row has to become current
        // first.
        list_->setCurrentIndex(index);
        choose_current();
    });
}

void HistoryWindow::set_entries(const std::vector<HistoryEntry>& entries) {
    model_->set_entries(entries);
    refilter(filter_->text());
}

void HistoryWindow::refilter(const QString& text) {
    model_->set_filter(text);
    // The reset dropped the current index. When nothing matches it stays invalid, and choosing or
    // copying then does nothing.
    if (model_->rowCount() > 0) list_->setCurrentIndex(model_->index(0, 0));
}

void HistoryWindow::choose_current() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    emit expression_chosen(model_->row_at(current.row()).expression);
    accept();
}

void HistoryWindow::copy_current() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(model_->row_at(current.row()).copied);
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Taken even when no row is current, so the key never goes on to the dialog.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        choose_current();
        return true;
    }
    // Text selected in the filter field keeps its ordinary copy; otherwise the shortcut copies
    // from the current row.
    if (key->matches(QKeySequence::Copy) && (watched != filter_ || !filter_->hasSelectedText())) {
        copy_current();
        return true;
    }
    // The list is walked from the filter field, where the typing goes on.
    if (watched == filter_) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The event comes back through this filter with `list_` as the watched object, skips
            // this branch and reaches the list, so it is forwarded only once.
            QApplication::sendEvent(list_, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orv
