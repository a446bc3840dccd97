/*
 * Checks the five memory registers, kept as the first five lines of a text file: register n is
 * line n, and its text can be used in a request as the constant RMn. Values are stored, recalled
 * and cleared through the session, and the file is compared byte for byte after each change.
 * Storing rewrites one line and keeps the others, even those past the fifth. When a write fails,
 * the old file has to stay and the user gets an error message.
 */
#include <sys/stat.h>

#include "base/file_io.h"
#include "support/session_fixture.h"
#include "workspace/constants_file.h"
#include "workspace/memory_registers.h"

using namespace orv;
using namespace orv::testing;

namespace {

struct RegistersTest : WorkspaceTest {
    std::string memory() { return read_file(memory_file()); }
    // Puts the value straight into the session as if a request had just produced it. The storable
    // flag is needed too, because save_to_memory refuses a result that is not marked storable.
    // Registers count from 1.
    std::optional<RegisterState> store(const Value& v, int n) {
        session.eval.result_stored = v;
        session.eval.result_storable = true;
        return save_to_memory(session, frontend, n);
    }
};

} // namespace

TEST_F(RegistersTest, FirstStartCreatesAnEmptyFileAndEmptyRegisters) {
    // The new file has no lines at all, whereas clearing leaves five empty ones; both stand for
    // five empty registers.
    RegisterStates states = initialize_memory_buttons(session);
    EXPECT_TRUE(std::filesystem::exists(memory_file()));
    EXPECT_EQ(memory(), "");
    for (const RegisterState& s : states) {
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(to_utf8(s.label), "(Vide)");
    }
}

TEST_F(RegistersTest, StartUpShowsTheTrimmedTextOfTheFirstFiveLines) {
    write_file(memory_file(), "  12.5 \r\n\r\nTrue\n   \n\"abc\"\n99\n");
    RegisterStates states = initialize_memory_buttons(session);
    const char* labels[] = {"12.5", "(Vide)", "True", "(Vide)", "\"abc\""};
    for (size_t n = 0; n < 5; ++n) {
        // The line of three blanks counts as empty once trimmed, and the sixth line, 99, belongs
        // to no register.
        EXPECT_EQ(states[n].enabled, std::string(labels[n]) != "(Vide)") << n;
        EXPECT_EQ(to_utf8(states[n].label), labels[n]) << n;
    }
}

TEST_F(RegistersTest, StoreWritesTheTextFormIntoItsLineAndKeepsTheOthers) {
    const struct {
        const char* before;
        Value value;
        int n;
        const char* after;
    } cases[] = {
        {"", 12.5, 3, "\n\n12.5\n\n\n"},
        {"123456789\na\nb\nc\nd\n", BigInt(7), 1, "7\na\nb\nc\nd\n"},
        {"1\n2\n3\n4\n5\nsixth line kept\n", 0.1 + 0.2, 5,
         "1\n2\n3\n4\n0.30000000000000004\nsixth line kept\n"},
        {"", true, 2, "\nTrue\n\n\n\n"},
        {"", Text(U"\"Dupont, été\""), 4, "\n\n\n\"Dupont, été\"\n\n"},
        {"x\r\ny\r\n", BigInt(5), 2, "x\n5\n\n\n\n"},
        // A longer old text leaves no trace.
        {"\n\n1234567890123\n", BigInt(1), 3, "\n\n1\n\n\n"},
    };
    // A short file is filled up to five lines: storing 12.5 in register 3 of an empty file gives
    // two empty lines, the value and two more empty lines. Windows line ends come back as plain
    // line feeds, and a double is written with all the digits it needs, as 0.30000000000000004
    // shows.
    for (const auto& c : cases) {
        write_file(memory_file(), c.before);
        auto state = store(c.value, c.n);
        ASSERT_TRUE(state) << c.after;
        EXPECT_TRUE(state->enabled);
        EXPECT_EQ(memory(), c.after);
    }
}

TEST_F(RegistersTest, StoredRegistersAreConstantsAndListedAfterTheUsersConstants) {
    write_file(constants_file(), "Taux=5\n");
    store(12.5, 3);
    evaluate(U"RM3*2");
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 25.0);
    std::vector<Text> listed = load_variables_from_file(session);
    // Two names only: the four empty registers give no constant.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(to_utf8(listed[0]), "Taux");
    EXPECT_EQ(to_utf8(listed[1]), "RM3");
}

TEST_F(RegistersTest, NothingStoredWithoutALastResult) {
    write_file(memory_file(), "1\n");
    // The helper marks even this value storable, so it is the missing value itself that is
    // refused. The file is not filled up to five lines either.
    EXPECT_FALSE(store(NoValue{}, 1));
    EXPECT_EQ(memory(), "1\n");
}

TEST_F(RegistersTest, AnEmptyTextIsAnEmptyLineButAnEnabledButton) {
    auto state = store(Text(), 2);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->enabled);
    EXPECT_EQ(state->label, Text());
    EXPECT_EQ(memory(), "\n\n\n\n\n");
    // The button is enabled by the store, yet the line on disk is empty, so there is nothing to
    // recall.
    EXPECT_FALSE(recall_from_memory(session, 2));
}

TEST_F(RegistersTest, ATextWithLineBreaksStaysOnItsOwnLine) {
    auto state = store(Text(U"\"a\nb\""), 1);
    ASSERT_TRUE(state);
    // The break becomes a blank; kept as it was, the second half would land in register 2.
    EXPECT_EQ(memory(), "\"a b\"\n\n\n\n\n");
}

TEST_F(RegistersTest, RecallGivesTheTextAsTypedWhileTheConstantReadsACommaAsAPoint) {
    write_file(memory_file(), " 1234,5 \n\n");
    EXPECT_EQ(to_utf8(recall_from_memory(session, 1).value_or(U"?")), "1234,5");
    EXPECT_FALSE(recall_from_memory(session, 2));
    // The file has only two lines, so register 5 lies past its end and counts as empty.
    EXPECT_FALSE(recall_from_memory(session, 5));
    frontend.input = U"RM1";
    bouton_evaluer(session, frontend);
    EXPECT_EQ(std::get<double>(session.eval.result_stored), 1234.5);
}

TEST_F(RegistersTest, ClearLeavesFiveEmptyLinesAndNoRegisterNames) {
    write_file(memory_file(), "1\n2\n3\n4\n5\n6\n");
    auto states = clear_memory(session, frontend);
    ASSERT_TRUE(states);
    for (const RegisterState& s : *states) EXPECT_FALSE(s.enabled);
    // Unlike a store, clearing drops the sixth line as well.
    EXPECT_EQ(memory(), "\n\n\n\n\n");
    EXPECT_TRUE(load_variables_from_file(session).empty());
}

namespace {

// Each way of making the replacement of the memory file fail; the file must stay as it was.
struct FailedWrite {
    const char* how;
    std::function<std::function<void()>()> arrange; // returns the undo
};

} // namespace

TEST_F(RegistersTest, AFailedWriteKeepsThePreviousFileAndShowsNoSuccess) {
    const std::string before = "111\n222\n333\n444\n555\nnotes\n";
    const FailedWrite ways[] = {
        {"a folder stands where the temporary file goes",
         [] {
             std::filesystem::create_directory(temporary_path_for(memory_file()));
             return [] { std::filesystem::remove(temporary_path_for(memory_file())); };
         }},
        {"the disk fills up half-way",
         [] {
             // The limit must stay under 5 bytes, since clearing writes just five line feeds and
             // would otherwise succeed. The shared pointer makes the undo copyable, as
             // std::function requires; resetting it drops the last owner and lifts the limit.
             auto limit = std::make_shared<ScopedFileSizeLimit>(4);
             return [limit]() mutable { limit.reset(); };
         }},
    };
    for (const auto& way : ways) {
        write_file(memory_file(), before);
        frontend.messages.clear();
        std::function<void()> undo = way.arrange();
        auto stored = store(Text(U"\"a result longer than the limit\""), 2);
        auto cleared = clear_memory(session, frontend);
        // A size limit still in force would also stop the next round from writing its 26 starting
        // bytes.
        undo();
        EXPECT_FALSE(stored) << way.how;
        EXPECT_FALSE(cleared) << way.how;
        EXPECT_EQ(memory(), before) << way.how;
        ASSERT_EQ(frontend.messages.size(), 2u) << way.how;
        EXPECT_EQ(frontend.messages[0].kind, MessageKind::error);
        EXPECT_EQ(to_utf8(frontend.messages[0].title), "Erreur");
        EXPECT_TRUE(to_utf8(frontend.messages[0].text)
                        .starts_with("Erreur lors de l'enregistrement des mémoires : "))
            << to_utf8(frontend.messages[0].text);
        // No temporary file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(Dossier_Données_ORV))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

TEST_F(RegistersTest, AFolderWhereTheFileShouldBeStaysAndTheStoreFails) {
    // Permissions do not stop root, which runs the tests; a folder in the file's place does.
    std::filesystem::create_directories(memory_file() / "dedans");
    // The subfolder keeps the folder from being empty, so a plain remove could not clear the way
    // for the file.
    auto stored = store(BigInt(9), 1);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(std::filesystem::is_directory(memory_file() / "dedans"));
    ASSERT_EQ(frontend.messages.size(), 1u);
    EXPECT_EQ(frontend.messages[0].kind, MessageKind::error);
}
