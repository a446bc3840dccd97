/*
 * Checks what requests leave in two text files: the journal, which gets each expression with its
 * result, and the file that SORTIE_TXT appends lines to. The tests type expressions through the
 * fixture's evaluate, then read the files back from disk. Points in journaled results become
 * commas, while SORTIE_TXT writes them as points. The last test passes the written journal to its
 * reader and compares the entries with the requests the session recorded.
 */
#include "base/file_io.h"
#include "support/session_fixture.h"
#include "workspace/journal.h"
#include "workspace/journal_reader.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct JournalTest : WorkspaceTest {
    std::string journal() { return read_file(journal_file()); }
};

} // namespace

TEST_F(JournalTest, EachRequestAppendsTheExpressionAndItsResultWithCommas) {
    const struct {
        const char32_t* typed;
        const char* entry;
    } cases[] = {
        {U"2+2", "2+2 = 4\n"},
        {U"1/3", "1/3 = 0,3333333333333333\n"},
        {U"10*1,5", "10*1,5 = 15,0\n"},
        {U"  \"a.b\"  ", "\"a.b\" = \"a,b\"\n"},
        {U"1<2", "1<2 = True\n"},
        {U"2\n+3", "2\n+3 = 5\n"},
        // An Info-only call leaves the empty text, journaled as nothing.
        {U"SORTIE_TXT[\"x\"]:", "SORTIE_TXT[\"x\"]: = \n"},
    };
    // SORTIE_TXT fails when this folder is missing, and the last case would then journal an error.
    std::filesystem::create_directory(Dossier_Export);
    // Grows with each case, so every comparison covers the whole file and shows that earlier
    // entries stay untouched. In the text case the outer blanks go, the expression keeps its point
    // and only the result gets a comma.
    std::string expected;
    for (const auto& c : cases) {
        evaluate(c.typed);
        expected += c.entry;
        EXPECT_EQ(journal(), expected) << to_utf8(c.typed);
    }
}

TEST_F(JournalTest, ErrorsAreJournaledWithCommasToo) {
    // X has two points and cannot be resolved, which fails even 1+1, a request that does not use
    // it. The error message takes the place of the result in the entry.
    write_file(constants_file(), "X=1.5.2\n");
    evaluate(U"1+1");
    const std::string entry = journal();
    EXPECT_TRUE(entry.starts_with("1+1 = Erreur dans la variable X: ")) << entry;
    EXPECT_EQ(entry.find('.'), std::string::npos) << entry;
}

TEST_F(JournalTest, RequestsStoppedBeforeEvaluationAreNotJournaled) {
    evaluate(U"  \n ");
    evaluate(U"(1+2");
    EXPECT_FALSE(std::filesystem::exists(journal_file()));
}

TEST_F(JournalTest, TheOptionTurnsTheJournalOffAndOnAgain) {
    session.options.enable_logging = false;
    evaluate(U"1+1");
    EXPECT_FALSE(std::filesystem::exists(journal_file()));
    session.options.enable_logging = true;
    evaluate(U"2+2");
    EXPECT_EQ(journal(), "2+2 = 4\n");
}

TEST_F(JournalTest, ClearingEmptiesOrCreatesTheJournal) {
    EXPECT_FALSE(clear_log(session));
    EXPECT_TRUE(std::filesystem::exists(journal_file()));
    EXPECT_EQ(journal(), "");
    evaluate(U"1+1");
    EXPECT_FALSE(clear_log(session));
    EXPECT_EQ(journal(), "");
}

TEST_F(JournalTest, ViewingOpensEachFileInThePlainEditor) {
    view_log(session, frontend);
    view_SORTIE_TXT(session, frontend);
    ASSERT_EQ(frontend.edited_files.size(), 2u);
    EXPECT_EQ(frontend.edited_files[0],
              dir / std::filesystem::path(u8"Données ORV/JOURNALISATION.ORV"));
    EXPECT_EQ(frontend.edited_files[1], dir / std::filesystem::path("Exports/SORTIE_TXT.TXT"));
    EXPECT_TRUE(frontend.messages.empty());
}

TEST_F(JournalTest, SortieTxtAppendsUnquotedLinesInEvaluationOrder) {
    std::filesystem::create_directory(Dossier_Export);
    const struct {
        const char32_t* typed;
        const char* info; // the result line afterwards
    } cases[] = {
        {U"SORTIE_TXT[\"Total : \"]", "Info : SORTIE_TXT : ligne ajoutée : Total : "},
        {U"SORTIE_TXT[1,5]", "Info : SORTIE_TXT : ligne ajoutée : 1.5"},
        {U"SORTIE_TXT[\"Dupont\"]:SORTIE_TXT[2*3]", "Info : SORTIE_TXT : ligne ajoutée : 6"},
        {U"SORTIE_TXT[\"été\"]", "Info : SORTIE_TXT : ligne ajoutée : été"},
    };
    // Only the last message of a request stays on the result line: the third case writes Dupont
    // and then 6, but shows 6 alone. The four requests therefore leave five lines in the file.
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.typed), c.info) << to_utf8(c.typed);
    EXPECT_EQ(read_file(sortie_txt_file()), "Total : \n1.5\nDupont\n6\nété\n");
}

TEST_F(JournalTest, SortieTxtFailures) {
    const struct {
        const char32_t* typed;
        const char* line;
    } cases[] = {
        {U"SORTIE_TXT[1;2]",
         "Erreur : La fonction SORTIE_TXT ne nécessite qu'un seul argument : ligne de texte"},
        {U"SORTIE_TXT[Inconnu+1]",
         "Erreur résolution argument Inconnu+1 de la fonction SORTIE_TXT"},
        // "Exports" is never created.
        {U"SORTIE_TXT[\"a\"]", "Erreur syntaxe argument fonction SORTIE_TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(c.typed), c.line) << to_utf8(c.typed);
    EXPECT_FALSE(std::filesystem::exists(Dossier_Export));
}

// A disk that fills up in the middle of an entry: the entry is appended whole or not at all, and
// the next one starts on a line of its own.
TEST_F(JournalTest, AnEntryCutByAFullDiskIsTakenBackWhole) {
    std::filesystem::create_directory(Dossier_Export);
    const std::string long_text = "\"" + std::string(300, 'y') + "\"";
    ASSERT_EQ(evaluate(U"2+2"), "Résultat : 4.0");
    write_file(sortie_txt_file(), "ligne 1\n");
    const std::string journal_before = journal();
    {
        // The journal holds 8 bytes here, so files may grow to 48. The text line and the journal
        // entry are each over 300 bytes long, so either could be written in part before the limit
        // stops it.
        ScopedFileSizeLimit full(static_cast<rlim_t>(journal_before.size() + 40));
        evaluate(U"SORTIE_TXT[" + from_utf8(long_text) + U"]");
        EXPECT_EQ(journal(), journal_before);
        EXPECT_EQ(read_file(sortie_txt_file()), "ligne 1\n");
    }
    evaluate(U"1+1");
    EXPECT_EQ(journal(), journal_before + "1+1 = 2\n");
}

struct JournalRoundTrip : WorkspaceTest {};

// What the journal writes, the reader gives back, request by request.
TEST_F(JournalRoundTrip, EveryWrittenEntryIsReadBack) {
    // Some of these hold an equals sign or a line break, the same marks that part an expression
    // from its result and one entry from the next.
    const std::u32string expressions[] = {
        U"2+2",   U"1/3",   U"SI[1 = 1;\"a = b\";2]", U"1+\n2", U"\"l1\nl2\"",
        U"1+ZZZ", U"(1=1)", U"NBCAR[\"été\"]",
    };
    for (const auto& e : expressions) evaluate(e);
    FileContent content = read_whole_file(dir / journal_file());
    ASSERT_TRUE(content.ok);
    const auto entries = read_journal_entries(content.bytes);
    // The loop indexes both lists by k, which needs one entry per request, in the order typed.
    ASSERT_EQ(entries.size(), std::size(expressions));
    for (size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].expression, expressions[k]) << k;
        EXPECT_EQ(entries[k].result, session.history.records()[k].journal_result) << k;
    }
}
