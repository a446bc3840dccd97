#include "ui/translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orv {

namespace {

// Words of Qt's file dialogs that its French catalogue of this version leaves out: asked after
// the catalogue, so that it still wins wherever it has the word.
class MissingFrenchWords : public QTranslator {
  public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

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
        for (const Word& w : words)
            if (qstrcmp(context, w.context) == 0 && qstrcmp(source, w.source) == 0)
                return QString::fromUtf8(w.french);
        return QString();
    }
};

} // namespace

void install_french_translations(QApplication& app) {
    QApplication::installTranslator(new MissingFrenchWords(&app));
    // French whatever the system's language; numbers never go through Qt's locales.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace orv
