#pragma once

#include <QString>

#include <optional>

#include "base/frontend.h"

class QWidget;

// The window's modal questions and messages.
namespace orv {

// The question asked before an unsaved expression is cleared: 150 high, 300 wide or as wide as
// its title needs, centred on the main window. Closing it by its title bar answers as "Ne pas
// enregistrer".
SaveChoice save_choice_box(QWidget* main_window, const QString& title, const QString& question);

// A one-line answer, or with `several_lines` a box of several lines; nothing when the person
// cancels.
std::optional<QString> ask_line(QWidget* parent, const QString& title, const QString& prompt,
                                const QString& initial, bool several_lines = false);

void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_error(QWidget* parent, const QString& title, const QString& text);
void show_information(QWidget* parent, const QString& title, const QString& text);

} // namespace orv
