/*
 * Shows the modal questions and messages of the interface and turns the person's answer into a
 * plain return value. Each dialog is a local object run with exec, so the call returns once the
 * dialog has closed, and the dialog is destroyed on leaving the function. The three show functions
 * differ by icon and share one helper. Button labels are set explicitly, so they do not depend on
 * Qt's translations.
 */
#include "ui/message_boxes.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {

namespace {

void message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                 const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

} // namespace

SaveChoice save_choice_box(QWidget* main_window, const QString& title, const QString& question) {
    QDialog window(main_window);
    window.setObjectName(QStringLiteral("fenetre_enregistrer"));
    window.setWindowTitle(title);
    // At least 300 pixels, and wide enough that the title bar shows the whole title beside its
    // icon and buttons.
    constexpr int title_bar_room = 160;
    QFont title_font = window.font();
    title_font.setBold(true);
    // A title 100 pixels wide needs 260, so the minimum of 300 applies; one of 200 pixels gives a
    // dialog 360 wide. Measuring in bold leaves a margin if the title bar draws its text that way.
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
    // Closing the dialog without a button leaves this starting value untouched, and it is what the
    // function returns.
    SaveChoice choice = SaveChoice::dont_save;
    auto add = [&](const QString& label, SaveChoice answer) {
        auto* button = new QPushButton(label);
        // Without this, Qt makes buttons in a dialog auto-default, and Enter could trigger one of
        // the answers by accident.
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(label) + 12);
        // The answer is captured by value because the parameter is gone by the time of the click.
        // The dialog and the choice are captured by reference, which holds since both outlive
        // exec.
        QObject::connect(button, &QPushButton::clicked, &window, [&window, &choice, answer] {
            choice = answer;
            window.accept();
        });
        row->addWidget(button);
    };
    add(QStringLiteral("Sauver"), SaveChoice::save);
    add(QStringLiteral("Sauver sous..."), SaveChoice::save_as);
    add(QStringLiteral("Ne pas enregistrer"), SaveChoice::dont_save);
    row->addStretch();
    layout->addLayout(row);

    if (main_window) {
        // A main window at x 100 and 680 wide, with a dialog 300 wide, gives 100 + 380 / 2 = 290.
        // Without a main window the placement is left to Qt.
        const QRect main = main_window->geometry();
        window.move(main.x() + (main.width() - window.width()) / 2,
                    main.y() + (main.height() - window.height()) / 2);
    }
    window.exec();
    return choice;
}

std::optional<QString> ask_line(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& initial, bool several_lines) {
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    // The option applies to the text input mode set just above, and replaces the single line with
    // a plain text editor.
    if (several_lines) dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuler"));
    // Cancelling or closing gives nullopt; accepting an empty field gives an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Warning, title, text);
}

void show_error(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Critical, title, text);
}

void show_information(QWidget* parent, const QString& title, const QString& text) {
    message_box(parent, QMessageBox::Information, title, text);
}

} // namespace orv
