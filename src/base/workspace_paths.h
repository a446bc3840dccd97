#pragma once

#include <filesystem>
#include <string_view>

#include "base/workspace.h"

// The names of the workspace's folders and files, in one place.
namespace orv {

// Folder and file names of the workspace, relative to its root: messages show them so, and
// Workspace::at gives the file they name.
inline const std::filesystem::path Dossier_Données_ORV = u8"Données ORV";
inline const std::filesystem::path Dossier_Export = u8"Exports";
inline const std::filesystem::path Dossier_Expressions = u8"Expressions";
inline constexpr std::string_view Extension_ORV = ".ORV";
inline constexpr std::string_view Extension_Expression = ".EXP";
inline constexpr std::string_view Préfixe_CONST_FONC = "CONSTANTES_ET_FONCTIONS";
inline constexpr std::string_view Préfixe_MEMOIRES = "MEMOIRES";
inline constexpr std::string_view Préfixe_JOURNALISATION = "JOURNALISATION";
inline constexpr std::string_view NomFichier_EXP_EC = "EXPRESSION_EN_COURS.EXP";
inline constexpr std::string_view Fichier_EXP_EC = "EXPRESSION_EN_COURS.ORV";
inline constexpr std::string_view NomFichier_FEC_JOURNAUX = "FEC_JOURNAUX.ORV";
inline constexpr std::string_view NomFichier_SORTIE_TXT = "SORTIE_TXT.TXT";
inline constexpr std::string_view nom_exp_par_defaut = "EXP_SANS_NOM";

// A file of the data folder: the folder joined with the name by the platform's separator, so
// that no file name ever holds a backslash on Linux.
std::filesystem::path data_file(std::string_view name);
std::filesystem::path constants_file();
std::filesystem::path memory_file();

// Created at start-up when missing; "Exports" and "Expressions" never are.
bool ensure_data_folder(const Workspace& ws);

} // namespace orv
