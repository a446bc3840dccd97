#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

#include "session/history.h"

// The window "Historique".
class QLineEdit;
class QTreeView;

namespace orv {

// The requests of the history as three columns, narrowed by a filter text.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    struct Row {
        QString first_line;
        QString expression;
        QString result;
        QString time;
        QString copied;
    };

    explicit HistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void set_entries(const std::vector<HistoryEntry>& entries);
    // Keeps the requests whose expression or result holds `filter`, capitals or not.
    void set_filter(const QString& filter);
    const Row& row_at(int row) const { return rows_[shown_[static_cast<size_t>(row)]]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<Row> rows_;
    std::vector<size_t> shown_;
};

// "Historique": the requests of this run and of earlier ones, newest first. Typing filters the
// list; Entrée or a double-click hands the chosen expression to the main window; Ctrl+C copies
// its result.
class HistoryWindow : public QDialog {
    Q_OBJECT

  public:
    explicit HistoryWindow(QWidget* parent);

    void set_entries(const std::vector<HistoryEntry>& entries);
    QLineEdit* filter() const { return filter_; }
    QTreeView* list() const { return list_; }
    // Chooses the current request, as Entrée does.
    void choose_current();
    // Puts the current request's result on the clipboard, as Ctrl+C does.
    void copy_current();

  signals:
    void expression_chosen(const QString& expression);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refilter(const QString& text);

    HistoryModel* model_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTreeView* list_ = nullptr;
};

} // namespace orv
