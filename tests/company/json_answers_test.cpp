/*
 * Checks how JSON answers are turned into text, delimited records, document lists and file paths,
 * working on strings alone without server or disk. A company or establishment answer is parsed,
 * flattened by build_sirene_record into parallel names and values, then joined by
 * record_file_text. Document lists go from raw text to file names in one call. Key order is part
 * of the expected results, which is why the documents are held as ordered_json.
 */
#include <gtest/gtest.h>

#include "company/detail/json_text_form.h"
#include "company/detail/rne_documents.h"
#include "company/detail/sirene.h"

using namespace orv;

TEST(JsonTextForm, ValuesAndBracketedLiterals) {
    // The texts follow Python's notation: True, None, and a float that keeps its .0. A string
    // alone is given bare, but inside a list or object it is quoted. Single quotes are used unless
    // the text holds an apostrophe and no double quote; with both present, the apostrophe is
    // escaped.
    const struct {
        const char* json;
        const char* text;
    } rows[] = {
        {R"("ACME; SA")", "ACME; SA"},
        {"42", "42"},
        {"-7", "-7"},
        {"2.0", "2.0"},
        {"0.1", "0.1"},
        {"1e-05", "1e-05"},
        {"1e16", "1e+16"},
        {"true", "True"},
        {"false", "False"},
        {"null", "None"},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"([1, "a", null, true, 2.5])", "[1, 'a', None, True, 2.5]"},
        {R"({"k": "v", "n": {"x": [false]}})", "{'k': 'v', 'n': {'x': [False]}}"},
        {R"(["l'ACME"])", R"(["l'ACME"])"},
        {R"(["l'\"ACME\""])", R"(['l\'"ACME"'])"},
        {R"(["a\\b\nc"])", R"(['a\\b\nc'])"},
        {R"({"dateFin": null, "dateDebut": "2008-01-01"})",
         "{'dateFin': None, 'dateDebut': '2008-01-01'}"},
        {R"(["é"])", "['é']"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(json_text_form(ordered_json::parse(row.json)), row.text) << row.json;
}

TEST(JsonTextForm, DelimitedFieldsAreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(delimited_field("ACME"), "ACME");
    EXPECT_EQ(delimited_field("A;B"), "\"A;B\"");
    // Inner quotes are doubled and the field is wrapped, so l'\"X\" ends with three quotes: two
    // for the inner one and one that closes the field.
    EXPECT_EQ(delimited_field("l'\"X\""), "\"l'\"\"X\"\"\"");
    EXPECT_EQ(delimited_field("a\nb"), "\"a\nb\"");
    EXPECT_EQ(delimited_field(""), "");
}

TEST(JsonTextForm, DeeplyNestedAnswersAreRefused) {
    std::string deep(100000, '[');
    // A refusal is an empty optional; an exception would fail the test.
    EXPECT_FALSE(parse_json(deep));
    EXPECT_TRUE(parse_json("[[[1]]]"));
    EXPECT_FALSE(parse_json("{pas du json"));
}

TEST(SireneRecord, CompanyTakesTheCurrentPeriodsStart) {
    // The period with a null dateFin is the current one. Its dateDebut, 2008-01-01, is moved out
    // of the list into a last column, while the ended period keeps its own.
    auto doc = ordered_json::parse(R"({"uniteLegale": {"siren": "552100554", "score": 1.0,
        "periodesUniteLegale": [{"dateFin": "2007-12-31", "dateDebut": "1955-03-07"},
                                {"dateFin": null, "dateDebut": "2008-01-01", "denominationUniteLegale": "ACME"}],
        "nombre": 3}})");
    // The flag chooses the kind of record, false for a company and true for an establishment. The
    // last argument receives the reason for a refusal and may be null.
    auto record = build_sirene_record(doc, false, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record_file_text(*record),
              "siren;score;periodesUniteLegale;nombre;UniteLegaledateDebut\r\n"
              "552100554;1.0;[{'dateFin': '2007-12-31', 'dateDebut': '1955-03-07'}, {'dateFin': "
              "None, 'denominationUniteLegale': 'ACME'}];3;2008-01-01\r\n");
    EXPECT_EQ(record->siren, "552100554");
    EXPECT_EQ(record->company_name, "ACME");
}

TEST(SireneRecord, EndedOrMissingPeriodsGiveNone) {
    // An ended period, no periods and periods that are not an array lead to the same result: the
    // column is still there, holding None, so the record keeps its shape.
    for (
        const char* json :
        {R"({"uniteLegale": {"siren": "1", "periodesUniteLegale": [{"dateFin": "2019-12-31", "dateDebut": "2001-01-01"}]}})",
         R"({"uniteLegale": {"siren": "1"}})",
         R"({"uniteLegale": {"siren": "1", "periodesUniteLegale": "rien"}})"}) {
        auto record = build_sirene_record(ordered_json::parse(json), false, nullptr);
        ASSERT_TRUE(record) << json;
        EXPECT_EQ(record->names.back(), "UniteLegaledateDebut");
        EXPECT_EQ(record->values.back(), "None") << json;
    }
}

TEST(SireneRecord, EstablishmentLiftsItsAddress) {
    // The fields of adresseEtablissement move up to the top level. complementAdresseEtablissement
    // already exists there, so BAT A replaces ancienne in its old position, while the new postal
    // code goes to the end. A period without dateFin counts as current, just like one where it is
    // null.
    auto doc = ordered_json::parse(R"({"etablissement": {"siren": "552100554",
        "complementAdresseEtablissement": "ancienne", "uniteLegale": {"denominationUniteLegale": "ACME"},
        "adresse2Etablissement": {}, "periodesEtablissement": [{"dateFin": "2010", "dateDebut": "2000"},
        {"dateDebut": "2010-01-02"}], "siret": "55210055400013",
        "adresseEtablissement": {"complementAdresseEtablissement": "BAT A", "codePostalEtablissement": "75011"}}})");
    auto record = build_sirene_record(doc, true, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record_file_text(*record),
              "siren;complementAdresseEtablissement;siret;EtablissementdateDebut;"
              "codePostalEtablissement\r\n"
              "552100554;BAT A;55210055400013;2010-01-02;75011\r\n");
    // The name is taken from uniteLegale even though that object gets no column of its own.
    EXPECT_EQ(record->company_name, "ACME");
}

TEST(SireneRecord, AnswerWithoutTheRecordIsRefused) {
    std::string why;
    // A refusal returns nothing and fills why. An array at the top is refused too.
    EXPECT_FALSE(build_sirene_record(ordered_json::parse(R"({"x": 1})"), false, &why));
    EXPECT_EQ(why, "la réponse ne contient pas d'objet uniteLegale");
    EXPECT_FALSE(build_sirene_record(ordered_json::parse("[1]"), true, &why));
}

TEST(RneDocumentList, NamesInTypeOrder) {
    // The result is ordered bilans, bilansSaisis, actes, whatever the order of the answer.
    // bilansSaisis spells its closing date date_cloture and nests its type under bilanSaisi. An
    // act with an empty or absent typeRdd gets a placeholder type, and a null or absent date would
    // not be treated alike: the null one here prints as None.
    DocumentList list = read_document_list(R"({
        "actes": [{"id": "a1", "dateDepot": "2019-06-30", "typeRdd": [{"typeActe": "Statuts"}]},
                  {"id": 7, "dateDepot": null, "typeRdd": []},
                  {"id": "a3", "dateDepot": "2017"}],
        "bilansSaisis": [{"id": "s1", "date_cloture": "2022-12-31", "dateDepot": "2023",
                          "bilanSaisi": {"bilan": {"codeTypeBilan": "C"}}}],
        "bilans": [{"id": "b1", "dateCloture": "2022-12-31", "typeBilan": "C", "dateDepot": "2023"}]
    })",
                                           "552100554");
    ASSERT_FALSE(list.failure);
    std::vector<std::string> names;
    for (const auto& d : list.documents) names.push_back(d.file_name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "bilans_552100554_2022-12-31_C_2023_b1.pdf",
                         "bilansSaisis_552100554_2022-12-31_C_2023_s1.json",
                         "actes_552100554_Statuts_2019-06-30_a1.pdf",
                         "actes_552100554_type acte inconnu_None_7.pdf",
                         "actes_552100554_type acte inconnu_2017_a3.pdf",
                     }));
    // The numeric id 7 is converted to text, so ids have one type from here on.
    EXPECT_EQ(list.documents[3].id, "7");
}

TEST(RneDocumentList, MissingFieldStopsTheListThere) {
    // Reading stops at the first missing field, and documents read before it are kept: b1 stays
    // when b2 lacks typeBilan. The failure is the quoted name of the missing key. An empty object
    // in typeRdd is an error, unlike the empty array above.
    const struct {
        const char* json;
        const char* failure;
        size_t kept;
    } rows[] = {
        {R"({"bilans": [{"id": "b1", "dateCloture": "x", "typeBilan": "C", "dateDepot": "d"},
                        {"id": "b2", "dateCloture": "x", "dateDepot": "d"}]})",
         "'typeBilan'", 1},
        {R"({"bilansSaisis": [{"id": "s", "date_cloture": "x", "dateDepot": "d", "bilanSaisi": {}}]})",
         "'bilan'", 0},
        {R"({"actes": [{"id": "a", "dateDepot": "d", "typeRdd": [{}]}]})", "'typeActe'", 0},
        {R"({"actes": [{"dateDepot": "d"}]})", "'id'", 0},
        {R"({"bilans": {"id": 1}})", "la liste bilans n'est pas un tableau", 0},
        {"[]", "la liste des documents n'est pas un objet JSON", 0},
    };
    for (const auto& row : rows) {
        DocumentList list = read_document_list(row.json, "552100554");
        EXPECT_EQ(list.failure, row.failure) << row.json;
        EXPECT_EQ(list.documents.size(), row.kept) << row.json;
    }
}

TEST(RneDocumentList, ServerFieldsCannotLeaveTheFolder) {
    // Slashes, backslashes and line ends each become one underscore. \"d\\n\" gives d_, and the
    // separator that follows makes it d__; the id ../../x turns into .._.._x, with no folder
    // separator left.
    DocumentList list = read_document_list(
        R"({"bilans": [{"id": "../../x", "dateCloture": "a/b", "typeBilan": "C\\D", "dateDepot": "d\n"}]})",
        "552100554");
    ASSERT_EQ(list.documents.size(), 1u);
    EXPECT_EQ(list.documents[0].file_name, "bilans_552100554_a_b_C_D_d__.._.._x.pdf");
    EXPECT_EQ(list.documents[0].id, "../../x"); // percent-encoded in the address
}

TEST(RneDocumentList, KeyedInAccountsAreWrittenAgain) {
    EXPECT_EQ(rewrite_bilan_saisi(R"({"z": {"ville": "Sète", "n": [1, 2.5]}, "a": null, "e": []})"),
              "{\n  \"z\": {\n    \"ville\": \"S\\u00e8te\",\n    \"n\": [\n      1,\n      2.5\n"
              "    ]\n  },\n  \"a\": null,\n  \"e\": []\n}");
    EXPECT_FALSE(rewrite_bilan_saisi("{pas du json"));
}

TEST(RneFolders, FolderRule) {
    // An empty base means Exports. Backslashes are turned into slashes, and a trailing slash is
    // not doubled.
    EXPECT_EQ(siren_folder_path(U"", U"552100554"), "Exports/552100554");
    EXPECT_EQ(siren_folder_path(U"C:\\Docs\\Clients", U"552100554"), "C:/Docs/Clients/552100554");
    EXPECT_EQ(siren_folder_path(U"docs/", U"552100554"), "docs/552100554");
    EXPECT_EQ(notice_file_path(U"55210055400013", U""),
              "Exports/AVIS SITUATION SIRENE 55210055400013.pdf");
    EXPECT_EQ(notice_file_path(U"55210055400013", U"docs\\avis"),
              "docs/avis/AVIS SITUATION SIRENE 55210055400013.pdf");
    EXPECT_EQ(notice_file_path(U"55210055400013", U"avis"),
              "avis/AVIS SITUATION SIRENE 55210055400013.pdf");
}

TEST(JsonTextForm, WholeNumbersWiderThan64BitsKeepTheirDigits) {
    // 18446744073709551615 is 2^64-1, the largest unsigned 64-bit value; the wider ones must not
    // pass through a double, which would lose digits. 1e2 is written as a float, so it comes out
    // as 100.0.
    const struct {
        const char* json;
        const char* text;
    } rows[] = {
        {"12345678901234567890123", "12345678901234567890123"},
        {"-98765432109876543210", "-98765432109876543210"},
        {"18446744073709551615", "18446744073709551615"},
        {"[123456789012345678901234, 1.5, 1e2, {\"k\": -99999999999999999999}]",
         "[123456789012345678901234, 1.5, 100.0, {'k': -99999999999999999999}]"},
        // A text that looks like a number stays a text.
        {"[\"12345678901234567890123\"]", "['12345678901234567890123']"},
    };
    for (const auto& row : rows) {
        // These rows go through parse_json, not ordered_json::parse as in the first table, because
        // the plain parser stores such wide integers as doubles.
        std::optional<ordered_json> doc = parse_json(row.json);
        ASSERT_TRUE(doc) << row.json;
        EXPECT_EQ(json_text_form(*doc), row.text) << row.json;
    }
    // The digits must survive the rewriting as well, and come out as a number without quotes.
    EXPECT_EQ(rewrite_bilan_saisi(R"({"n": 123456789012345678901234567890, "t": "é", "v": {}})"),
              "{\n  \"n\": 123456789012345678901234567890,\n  \"t\": \"\\u00e9\",\n  \"v\": {}\n}");
}
