// The rows of the main window, top to bottom, in the order the window is built at start-up.

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/elided_label.h"
#include "ui/input_box.h"
#include "ui/link_label.h"
#include "ui/main_window.h"

namespace orv {

namespace {

// Buttons and lists leave the keyboard focus in the formula box, so that an insertion shows at
// the cursor and typing goes on where it was.
template <class W> W* unfocused(W* widget) {
    // TabFocus lets the Tab key reach the widget but not a mouse click, so a click leaves the
    // focus where it was. The pointer comes back with its own type, so the call can wrap a new
    // expression directly.
    widget->setFocusPolicy(Qt::TabFocus);
    return widget;
}

// A closed list changes its entry on a wheel notch, an arrow key or a typed letter, and each
// change counts as a choice: an entry would land in the formula without being chosen. The
// wheel is left to the window; the keys open the list, where Entrée chooses.
class ClosedListGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Runs before the list sees the event: true swallows it, false hands it on. Only wheel notches
    // and key presses are judged; other events, such as clicks and paints, go through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast is not checked at run time, so this filter may be installed on a QComboBox
        // only, as build_lists_row does.
        auto* list = static_cast<QComboBox*>(watched);
        if (event->type() == QEvent::Wheel) return true;
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The list opens with its entry unchanged, because the key itself goes no further.
            list->showPopup();
            return true;
        // Tab and Backtab must go through, or the keyboard could not leave the list. The other
        // keys here do not step from entry to entry, so the list or the window may handle them as
        // usual.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Space:
        case Qt::Key_F4:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            // Letters would pick an entry by its first characters.
            return !key->text().isEmpty();
        }
    }
};

// Makes the push buttons of all the rows, so that they share one focus rule and one default rule.
// Passing false for enabled suits a button that has nothing to act on when the window opens.
QPushButton* button(const QString& text, const char* name, bool enabled = true) {
    auto* b = unfocused(new QPushButton(text));
    // The characters are copied here, so the caller's name only has to live until this call
    // returns. The name is also the key by which explain finds the button.
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(enabled);
    // Inside a dialog, Entrée can press an auto-default button; this keeps these buttons out of
    // that choice.
    b->setAutoDefault(false);
    return b;
}

// A row centred in the window.
QHBoxLayout* centred_row(QVBoxLayout* rows, int spacing = 5) {
    // The row joins its parent before it holds any control, so the order of the centred_row calls
    // sets the order from top to bottom. The stretch added here is half of the centring; close_row
    // adds the other half.
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addStretch();
    rows->addLayout(row);
    return row;
}

// Call it once the row's controls are all in. The two equal stretches share the spare width: with
// 100 pixels left over, each side gets 50. A control added later would land to the right of the
// second stretch, against the window's edge.
void close_row(QHBoxLayout* row) { row->addStretch(); }

// What each control does, shown when the pointer rests on it.
void explain(QWidget* root) {
    // Each pair holds an object name and its tip. The compiler does not tie these names to the
    // ones given to setObjectName, so a control renamed in one place only loses its tip without
    // any message.
    static const std::pair<const char*, const char*> tips[] = {
        {"text_input", "Expression ou formule à calculer ; Ctrl+Tab passe aux boutons, Ctrl+H "
                       "ouvre l'historique, Ctrl+Haut et Ctrl+Bas le parcourent"},
        {"use_two_decimals", "Affiche les nombres avec deux décimales"},
        {"use_thousand_separator", "Sépare les milliers dans les nombres affichés"},
        {"stay_on_top", "Garde la fenêtre au-dessus des autres"},
        {"enable_logging", "Inscrit chaque calcul dans le journal"},
        {"evaluer_button", "Calcule l'expression (Ctrl+Entrée)"},
        {"reuse_button", "Met l'expression entre parenthèses pour la reprendre"},
        {"insert_result_button", "Insère le dernier résultat à la place du curseur"},
        {"raz_exp_button", "Vide l'expression en cours"},
        {"charger_exp_button", "Ouvre une expression enregistrée"},
        {"lancer_exp_button", "Ouvre une expression enregistrée et la calcule"},
        {"editer_exp_button", "Modifie l'expression dans l'éditeur de texte"},
        {"sauver_exp_button", "Enregistre l'expression sous son nom"},
        {"sauversous_exp_button", "Enregistre l'expression sous un autre nom"},
        {"copy_button", "Copie le résultat dans le presse-papiers (Ctrl+Maj+C)"},
        {"clear_log_button", "Vide le journal des calculs"},
        {"view_log_button", "Ouvre le journal des calculs"},
        {"view_sortie_txt_button", "Ouvre la dernière sortie texte"},
        {"edit_variables_button", "Modifie les constantes et fonctions personnalisées"},
        {"fec_list_button", "Montre les FEC chargés et leurs statistiques"},
        {"edit_fec_jx_button", "Modifie les types de journaux des FEC"},
        {"function_combobox", "Insère la fonction choisie (clic ou Entrée dans la liste)"},
        {"constantes_combobox", "Insère la constante choisie (clic ou Entrée dans la liste)"},
        {"raz_m_button", "Vide les cinq mémoires"},
        {"about_button", "Version, droits et informations système"},
        {"report_button", "Envoie une description du problème avec une capture"},
    };
    // findChild looks through the whole tree below root, so the controls must already belong to
    // the window. A name that is not found is skipped.
    for (const auto& [name, tip] : tips)
        if (auto* w = root->findChild<QWidget*>(QString::fromLatin1(name)))
            w->setToolTip(QString::fromUtf8(tip));
    // The memory buttons carry their number in their names, from memo_button_1 and recall_button_1
    // to memo_button_5 and recall_button_5, so their tips are built here rather than listed in the
    // table.
    for (int n = 1; n <= 5; ++n) {
        const QString number = QString::number(n);
        if (auto* w = root->findChild<QWidget*>(QStringLiteral("memo_button_") + number))
            w->setToolTip(QStringLiteral("Garde le résultat dans la mémoire ") + number);
        if (auto* w = root->findChild<QWidget*>(QStringLiteral("recall_button_") + number))
            w->setToolTip(QStringLiteral("Insère le contenu de la mémoire ") + number);
    }
}

} // namespace

// Call it after the build methods, since it looks the finished controls up by name.
void MainWindow::explain_controls() { explain(this); }

void MainWindow::build_input() {
    text_input_label_ = new QLabel(QStringLiteral("Expression / Formule de calcul :"));
    // File names and results are shown as typed, never read as markup.
    text_input_label_->setTextFormat(Qt::PlainText);
    text_input_label_->setObjectName(QStringLiteral("text_input_label"));
    rows_->addWidget(text_input_label_, 0, Qt::AlignHCenter);

    text_input_ = new InputBox;
    rows_->addWidget(text_input_, 0, Qt::AlignHCenter);
    // Both edit signals lead to the same slot, so the text may change with or without a key and
    // the result is treated alike.
    connect(text_input_, &InputBox::edited_by_key, this, &MainWindow::clear_result_on_change);
    connect(text_input_, &InputBox::edited_without_key, this, &MainWindow::clear_result_on_change);
    connect(text_input_, &InputBox::evaluate_requested, this, &MainWindow::evaluer);
    connect(text_input_, &InputBox::history_requested, this, &MainWindow::open_history);
    connect(text_input_, &InputBox::history_step_requested, this, &MainWindow::step_history);
}

void MainWindow::build_options() {
    // The four options only just fit the window's width: they sit close together.
    auto* row = centred_row(rows_, 2);
    // The box takes its state from the session before any handler is connected. Connecting first
    // would make setChecked(true) run the handler while the window is still being built.
    auto option = [&](const QString& text, const char* name, bool checked) {
        auto* box = unfocused(new QCheckBox(text));
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        row->addWidget(box);
        return box;
    };
    // A reference to the live options, read here for the starting states; the handlers below write
    // to the same object.
    const Options& o = session_.options;
    two_decimals_box_ =
        option(QStringLiteral("Deux décimales"), "use_two_decimals", o.use_two_decimals);
    thousands_box_ = option(QStringLiteral("Séparateur de milliers"), "use_thousand_separator",
                            o.use_thousand_separator);
    on_top_box_ =
        option(QStringLiteral("Afficher l'appli en premier plan"), "stay_on_top", o.stay_on_top);
    logging_box_ =
        option(QStringLiteral("Journalisation des calculs"), "enable_logging", o.enable_logging);
    close_row(row);

    // The option is stored first, so session_.options already holds the new value when
    // update_display runs. The next two handlers keep the same order.
    connect(two_decimals_box_, &QCheckBox::toggled, this, [this](bool on) {
        session_.options.use_two_decimals = on;
        update_display();
    });
    connect(thousands_box_, &QCheckBox::toggled, this, [this](bool on) {
        session_.options.use_thousand_separator = on;
        update_display();
    });
    connect(on_top_box_, &QCheckBox::toggled, this, [this](bool on) {
        session_.options.stay_on_top = on;
        toggle_topmost();
    });
    // This choice is only recorded: unlike the three others, it calls nothing to refresh the
    // window.
    connect(logging_box_, &QCheckBox::toggled, this,
            [this](bool on) { session_.options.enable_logging = on; });
}

void MainWindow::build_evaluation_row() {
    auto* row = centred_row(rows_);
    row->setContentsMargins(0, 5, 0, 5);

    evaluer_button_ = button(QStringLiteral("EVALUER"), "evaluer_button");
    evaluer_button_->setFont(QFont(QStringLiteral("Helvetica"), 10, QFont::Bold));
    // Starts from a copy of the button's own palette and changes one colour role, so that the text
    // and the other colours stay as the style set them.
    QPalette yellow = evaluer_button_->palette();
    yellow.setColor(QPalette::Button, Qt::yellow);
    evaluer_button_->setPalette(yellow);
    evaluer_button_->setAutoFillBackground(true);
    connect(evaluer_button_, &QPushButton::clicked, this, &MainWindow::evaluer);
    row->addWidget(evaluer_button_);

    auto* reuse = button(QStringLiteral("Réutiliser le résultat()"), "reuse_button");
    connect(reuse, &QPushButton::clicked, this, &MainWindow::reuse_result);
    row->addWidget(reuse);

    // Starts disabled and is kept in a member, so that other methods can enable it.
    insert_result_button_ =
        button(QStringLiteral("Insérer le dernier résultat"), "insert_result_button", false);
    connect(insert_result_button_, &QPushButton::clicked, this, &MainWindow::insert_last_result);
    row->addWidget(insert_result_button_);
    close_row(row);
}

void MainWindow::build_expression_row() {
    auto* row = centred_row(rows_);
    // The handler parameter is generic so that a pointer to any suitable slot can be passed. The
    // button is returned for the callers that keep it: only the two save buttons are stored in
    // members, the others being reached through the window's tree.
    auto add = [&](const QString& text, const char* name, auto handler) {
        auto* b = button(text, name);
        connect(b, &QPushButton::clicked, this, handler);
        row->addWidget(b);
        return b;
    };
    add(QStringLiteral("RAZ EXP"), "raz_exp_button", &MainWindow::on_raz_exp);
    add(QStringLiteral("Charger EXP"), "charger_exp_button", &MainWindow::on_charger_exp);
    add(QStringLiteral("Lancer EXP"), "lancer_exp_button", &MainWindow::on_lancer_exp);
    add(QStringLiteral("Editer EXP"), "editer_exp_button", &MainWindow::on_editer_exp);
    sauver_exp_button_ =
        add(QStringLiteral("Sauver EXP"), "sauver_exp_button", &MainWindow::on_sauver_exp);
    sauversous_exp_button_ = add(QStringLiteral("Sauver EXP sous..."), "sauversous_exp_button",
                                 &MainWindow::on_sauversous_exp);
    close_row(row);
}

void MainWindow::build_result_line() {
    result_label_ = new ElidedLabel;
    result_label_->setObjectName(QStringLiteral("result_label"));
    result_label_->setAlignment(Qt::AlignCenter);
    // The height follows the font: a font height of 16 gives 16 + 2 * 7 = 30 pixels. Being fixed,
    // it stays the same whether or not the line has text, and the rows below do not move.
    result_label_->setFixedHeight(result_label_->fontMetrics().height() + 2 * (5 + 2));
    // The inner space asked around the text is wider than the window with any text at all: the
    // line takes the window's whole width in every state, empty, result or error, rather than
    // changing size under the person's eyes.
    result_label_->setFixedWidth(width() - rows_->contentsMargins().left() -
                                 rows_->contentsMargins().right());
    rows_->addWidget(result_label_, 0, Qt::AlignHCenter);
    // Comes last, when the label exists and has its size, so that the line starts in the empty
    // state by the same path as later changes.
    set_result_line(QString());
}

void MainWindow::build_output_row() {
    auto* row = centred_row(rows_);
    // Disabled at first, like the button that inserts the last result.
    copy_button_ = button(QStringLiteral("Copier le résultat"), "copy_button", false);
    connect(copy_button_, &QPushButton::clicked, this, &MainWindow::copy_to_clipboard);
    row->addWidget(copy_button_);
    // The braces form one initializer list, so the three tuples must have exactly the same type. A
    // handler with another signature would not compile here and needs a button of its own.
    for (auto [text, name, handler] :
         {std::tuple{QStringLiteral("Effacer le journal"), "clear_log_button",
                     &MainWindow::on_clear_log},
          std::tuple{QStringLiteral("Afficher le journal"), "view_log_button",
                     &MainWindow::on_view_log},
          std::tuple{QStringLiteral("Afficher sortie texte"), "view_sortie_txt_button",
                     &MainWindow::on_view_sortie_txt}}) {
        auto* b = button(text, name);
        connect(b, &QPushButton::clicked, this, handler);
        row->addWidget(b);
    }
    close_row(row);
}

void MainWindow::build_files_row() {
    auto* row = centred_row(rows_);
    // The three buttons of this row are held in local variables only. The layout hands them to the
    // window, which then owns them, and explain reaches them by object name.
    auto* constants = button(QStringLiteral("Éditer les constantes et fonctions personnalisées"),
                             "edit_variables_button");
    connect(constants, &QPushButton::clicked, this, &MainWindow::on_edit_variables);
    row->addWidget(constants);
    auto* fec_list = button(QStringLiteral("Liste des FEC"), "fec_list_button");
    connect(fec_list, &QPushButton::clicked, this, &MainWindow::on_fec_list);
    row->addWidget(fec_list);
    auto* journals = button(QStringLiteral("Éditer les journaux FEC"), "edit_fec_jx_button");
    connect(journals, &QPushButton::clicked, this, &MainWindow::on_edit_fec_jx);
    row->addWidget(journals);
    close_row(row);
}

void MainWindow::build_lists_row() {
    auto* row = centred_row(rows_);
    row->setContentsMargins(10, 10, 10, 10);
    // Builds a label and its list side by side. The list starts empty and is returned so that its
    // entries can be filled in through the member that keeps it.
    auto list = [&](const QString& label, const char* name, int characters) {
        row->addWidget(new QLabel(label));
        auto* combo = unfocused(new QComboBox);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(false);
        combo->setMinimumContentsLength(characters);
        // The width comes from the number of characters asked for, not from the entries, so
        // filling the list later does not widen the row.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The guard is a child of the list it watches: each list has its own, deleted with it.
        combo->installEventFilter(new ClosedListGuard(combo));
        row->addWidget(combo);
        return combo;
    };
    function_combobox_ = list(QStringLiteral("Fonctions"), "function_combobox", 50);
    constantes_combobox_ = list(QStringLiteral("Constantes"), "constantes_combobox", 30);
    close_row(row);
}

void MainWindow::build_lower_area() {
    // The memory area above, the support corner in the lower right below it: the two never
    // share a height, so the registers' texts may use the whole width of the window.
    auto* area = new QVBoxLayout;
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    // The memory area keeps to the top and the stretch takes the spare height, which pushes the
    // support corner down to the bottom edge.
    area->addWidget(build_memory_area(), 0, Qt::AlignTop);
    area->addStretch(1);
    area->addWidget(build_support_corner(), 0, Qt::AlignRight | Qt::AlignBottom);
    // The factor of 1 gives this area the height that rows without a factor leave over, so it
    // should stay the part of the window that grows.
    rows_->addLayout(area, 1);
}

// Lays out four columns: the title, the store buttons, the recall buttons with their texts, and
// the clear button. The caller places the returned widget in a layout, which gives it its parent.
QWidget* MainWindow::build_memory_area() {
    auto* memory = new QWidget;
    memory->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columns = new QHBoxLayout(memory);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);
    columns->addWidget(new QLabel(QStringLiteral("Mémoire :")), 0, Qt::AlignTop);

    auto* stores = new QVBoxLayout;
    stores->setSpacing(5);
    auto* recalls = new QVBoxLayout;
    recalls->setSpacing(5);
    // With an average character 7 pixels wide, this makes 70 pixels.
    const int label_width = 10 * fontMetrics().averageCharWidth();
    for (int n = 1; n <= 5; ++n) {
        const QString number = QString::number(n);
        // Registers are numbered from 1 on screen and in the handlers, but from 0 in the arrays:
        // M1 is slot 0 and M5 is slot 4.
        const auto slot = static_cast<std::size_t>(n - 1);
        // qPrintable points into a temporary that lives until the end of this whole statement.
        // That is long enough because button copies the name; storing the pointer for later use
        // would leave it dangling.
        memo_buttons_[slot] = button(QStringLiteral("M") + number,
                                     qPrintable(QStringLiteral("memo_button_") + number), false);
        // n is captured by value, so each button keeps its own number. A reference would refer to
        // a loop variable that no longer exists when the button is clicked.
        connect(memo_buttons_[slot], &QPushButton::clicked, this, [this, n] { on_store(n); });
        stores->addWidget(memo_buttons_[slot]);

        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        recall_buttons_[slot] =
            button(QStringLiteral("RM") + number,
                   qPrintable(QStringLiteral("recall_button_") + number), false);
        connect(recall_buttons_[slot], &QPushButton::clicked, this, [this, n] { on_recall(n); });
        line->addWidget(recall_buttons_[slot]);
        memory_labels_[slot] = new ElidedLabel(QStringLiteral("(Vide)"));
        memory_labels_[slot]->setObjectName(QStringLiteral("memory_label_") + number);
        // At least the ten characters asked for, and whatever room the lower area leaves: a
        // register's text is cut only where it no longer fits.
        memory_labels_[slot]->setMinimumWidth(label_width);
        // Ignored leaves the text's own width out of the layout's reckoning, so a long register
        // text cannot push the window wider. The minimum set above still holds.
        memory_labels_[slot]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        memory_labels_[slot]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(memory_labels_[slot], 1);
        recalls->addLayout(line);
    }
    // Both columns end in a stretch and use the same spacing, which keeps their rows packed at the
    // top, with each store button level with its recall button.
    stores->addStretch();
    recalls->addStretch();
    columns->addLayout(stores);
    // Only this column has a stretch factor, so the spare width goes to the registers' texts.
    columns->addLayout(recalls, 1);
    // Called once the loop has filled the three arrays, so that all five slots hold their widgets.
    initialize_memory_buttons();

    auto* clear = button(QStringLiteral("RAZ M"), "raz_m_button");
    connect(clear, &QPushButton::clicked, this, &MainWindow::on_clear_memory);
    columns->addWidget(clear, 0, Qt::AlignTop);
    return memory;
}

// Stacks the two support buttons and the link against the right edge. As with the memory area, the
// caller's layout gives the returned widget its parent.
QWidget* MainWindow::build_support_corner() {
    auto* corner = new QWidget;
    auto* stack = new QVBoxLayout(corner);
    stack->setContentsMargins(10, 0, 10, 10);
    stack->setSpacing(10);
    auto* about = button(QStringLiteral("À propos de..."), "about_button");
    connect(about, &QPushButton::clicked, this, &MainWindow::a_propos_de);
    stack->addWidget(about, 0, Qt::AlignRight);
    auto* report = button(QStringLiteral("Signaler un problème"), "report_button");
    connect(report, &QPushButton::clicked, this, &MainWindow::signaler_un_probleme);
    stack->addWidget(report, 0, Qt::AlignRight);
    // One reading of the settings for both the text and the address.
    const QString address = info_page_address();
    auto* link = new LinkLabel(QStringLiteral("Plus d'infos sur ") + address, QUrl(address));
    link->setObjectName(QStringLiteral("link_label"));
    stack->addWidget(link, 0, Qt::AlignRight);
    return corner;
}

} // namespace orv
