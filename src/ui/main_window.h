#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>

#include "base/frontend.h"
#include "session/session.h"

// The main window: it lays out the buttons, lists and memory area, calls one session operation per
// handler and implements the core's Frontend with Qt.
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orv {

class InputBox;
class ElidedLabel;
class HistoryWindow;
class ProgressWindow;
class LinkLabel;
struct ExpressionRow;
struct RegisterState;

// The calculator window. Each handler calls one core operation and reflects what it returns;
// the result line changes only through `show_result`, which the core's display rules drive.
class MainWindow : public QWidget, public Frontend {
    Q_OBJECT

  public:
    // Builds the window in start-up order: data folder, current expression, rows, lists, memory
    // area, support corner, always-on-top.
    explicit MainWindow(Session& session, QWidget* parent = nullptr);

    void show_result(const DisplayUpdate& update) override;
    void set_result_buttons_enabled(bool enabled) override;
    void set_store_buttons_enabled(bool enabled) override;
    void set_insert_button_enabled(bool enabled) override;
    Text input_text() override;
    void set_input_text(const Text& text) override;
    std::optional<Text> ask_text(const Text& title, const Text& prompt,
                                 const Text& initial) override;
    std::optional<std::filesystem::path>
    choose_open_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) override;
    std::optional<std::filesystem::path>
    choose_save_file(const Text& title, const std::filesystem::path& initial_dir,
                     const std::vector<FileFilter>& filters) override;
    void show_message(MessageKind kind, const Text& title, const Text& text) override;
    SaveChoice ask_save_choice(const Text& title, const Text& question) override;
    EditorRun run_text_editor(const std::filesystem::path& file, EditorUse use) override;
    bool report_progress(const ProgressReport& report) override;
    void end_progress() override;

    Session& session() { return session_; }
    // The colour of the result line's text: red, green or black.
    QColor result_colour() const { return result_colour_; }

    // Handlers, public so that a test can drive them without clicking.
    void evaluer();
    void reuse_result();
    void insert_last_result();
    void copy_to_clipboard();
    void toggle_topmost();
    void update_display();
    void clear_result_on_change();
    void update_function_list();
    void update_constantes_list();
    void refresh_comboboxes();
    void a_propos_de();
    void signaler_un_probleme();
    void on_raz_exp();
    void on_charger_exp();
    void on_lancer_exp();
    void on_editer_exp();
    void on_sauver_exp();
    void on_sauversous_exp();
    void on_clear_log();
    void on_view_log();
    void on_view_sortie_txt();
    void on_edit_variables();
    void on_edit_fec_jx();
    void on_fec_list();
    void on_store(int register_number);
    void on_recall(int register_number);
    void on_clear_memory();
    // "Historique" (Ctrl+H, or the box's context menu); the window, once open.
    void open_history();
    HistoryWindow* history_window() const;
    // Ctrl+Haut (1) and Ctrl+Bas (-1) in the box: the next older or newer request of the
    // history, and past the newest the text typed before stepping began.
    void step_history(int older);

  private:
    void build_input();
    void build_options();
    void build_evaluation_row();
    void build_expression_row();
    void build_result_line();
    void build_output_row();
    void build_files_row();
    void build_lists_row();
    void build_lower_area();
    QWidget* build_memory_area();
    QWidget* build_support_corner();
    void explain_controls();
    void load_current_expression();
    void initialize_memory_buttons();
    void show_register(int register_number, const RegisterState& state);
    QString info_page_address() const;

    void set_result_line(const QString& text);
    void clear_result_line();
    void apply(const ExpressionRow& row);
    void set_on_top(bool on);
    void insert_entry(QComboBox* list, int index);
    // The program's own insertions change the formula too: a later load must ask before
    // replacing it.
    void mark_modified();
    // A request put in the box from the history: the box's text replaced, marked modified.
    void put_from_history(const Text& expression);
    // The box's colours and completion follow the catalogue and the data folder.
    void refresh_formula_names();

    Session& session_;
    QVBoxLayout* rows_ = nullptr;
    QColor result_colour_ = Qt::black;

    QLabel* text_input_label_ = nullptr;
    InputBox* text_input_ = nullptr;
    QCheckBox* two_decimals_box_ = nullptr;
    QCheckBox* thousands_box_ = nullptr;
    QCheckBox* on_top_box_ = nullptr;
    QCheckBox* logging_box_ = nullptr;
    QPushButton* evaluer_button_ = nullptr;
    QPushButton* insert_result_button_ = nullptr;
    QPushButton* sauver_exp_button_ = nullptr;
    QPushButton* sauversous_exp_button_ = nullptr;
    ElidedLabel* result_label_ = nullptr;
    QPushButton* copy_button_ = nullptr;
    QComboBox* function_combobox_ = nullptr;
    QComboBox* constantes_combobox_ = nullptr;
    std::array<QPushButton*, 5> memo_buttons_{};
    std::array<QPushButton*, 5> recall_buttons_{};
    std::array<ElidedLabel*, 5> memory_labels_{};
    // Shown once a calculation has run for half a second, until it ends.
    QPointer<ProgressWindow> progress_window_;
    QPointer<HistoryWindow> history_window_;
    // Ctrl+Haut and Ctrl+Bas: the history as it was when stepping began, the place reached in it
    // (-1 when not stepping) and the text that was in the box then.
    std::vector<Text> history_steps_;
    int history_step_ = -1;
    Text history_draft_;
    // A problem report's comment that could not be sent, offered again at the next report.
    Text unsent_comment_;
};

} // namespace orv
