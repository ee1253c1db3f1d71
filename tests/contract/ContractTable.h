// The controller contract as call sequences and the answers every control
// library must give.  Each library runs it over a catalog of its own making
// that offers exactly the specifiers "alpha" and "beta" and nothing named
// "nosuch"; $ALPHA_PATH and $ALPHA_NAME stand for what that catalog says of alpha.
#ifndef KORVEX_TESTS_CONTRACT_CONTRACTTABLE_H
#define KORVEX_TESTS_CONTRACT_CONTRACTTABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace korvextest {

// Holds the expected behaviour of a controller as data and turns a row into the text a run should
// produce. A test takes a row from ContractTable, runs its calls on one controller, and compares
// the outcome with ExpectedAnswers for the same row. Rows are written with placeholders, so the
// same table serves catalogs whose path and name for alpha differ; the caller supplies those two
// texts.
struct ContractRow {
    // Doubles as the suffix of a GoogleTest test name, so it must be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    // Order matters: a fill depends on the size or count calls that ran before it.
    std::vector<std::string> calls;
    std::vector<std::string> answers;  // one per call, after " -> "
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row as its name.
inline void PrintTo(const ContractRow& row, std::ostream* out) {
    *out << row.name;
}

inline const std::vector<ContractRow>& ContractTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Sizes count the terminating NUL: "alpha" gives 6, "beta" 5 and the empty string 1.
    static const std::vector<ContractRow> table = {
        {"ListInOrder",
         {"count", "size 0", "fill 0", "size 1", "fill 1"},
         {"2", "6", "true \"alpha\"", "5", "true \"beta\""}},
        {"IndexPastTheListIsTheEmptyString",
         {"count", "size 2", "fill 2", "size 4294967295", "fill 4294967295"},
         {"2", "1", "false \"\"", "1", "false \"\""}},
        {"SizeAndFillBeforeAnyCountTakeTheList", {"size 1", "fill 1"}, {"5", "true \"beta\""}},
        {"NullBufferIsWrittenNothing",
         {"count", "fillnull 0", "pathnull alpha", "namenull alpha"},
         {"2", "false", "false", "false"}},
        {"PathOfAKnownSpecifier",
         {"pathsize alpha", "path alpha", "installed alpha"},
         {"$ALPHA_PATH_SIZE", "true \"$ALPHA_PATH\"", "true"}},
        {"DisplayNameOfAKnownSpecifier",
         {"namesize alpha", "name alpha"},
         {"$ALPHA_NAME_SIZE", "true \"$ALPHA_NAME\""}},
        {"UnknownSpecifierIsTheEmptyString",
         {"pathsize nosuch", "path nosuch", "namesize nosuch", "name nosuch", "installed nosuch"},
         {"1", "false \"\"", "1", "false \"\"", "false"}},
        {"NullAndEmptySpecifiersNameNothing",
         {"pathsize (null)", "path (null)", "installed (null)", "pathsize ", "path ", "installed "},
         {"1", "false \"\"", "false", "1", "false \"\"", "false"}},
        {"FillAfterAnotherSpecifiersSizeIsMeasuredAgain",
         {"pathsize nosuch", "pathsize alpha", "path alpha"},
         {"1", "$ALPHA_PATH_SIZE", "true \"$ALPHA_PATH\""}},
        {"FillForAnotherSpecifierIsMeasuredAgain",
         {"pathsize alpha", "path nosuch", "namesize alpha", "name nosuch"},
         {"$ALPHA_PATH_SIZE", "false \"\"", "$ALPHA_NAME_SIZE", "false \"\""}},
        {"PathAndNameAreMeasuredApart",
         {"pathsize alpha", "namesize alpha", "path alpha", "name alpha"},
         {"$ALPHA_PATH_SIZE", "$ALPHA_NAME_SIZE", "true \"$ALPHA_PATH\"", "true \"$ALPHA_NAME\""}},
        {"Revision", {"revision"}, {"3"}},
        {"ClientsThatSpeakRevisionThree",
         {"create tq/3", "create some.client/3", "create a/b/3"},
         {"controller", "controller", "controller"}},
        {"OtherClientsGetNothing",
         {"create tq/2", "create tq", "create /3", "create tq/30", "create tq/3/", "create (null)",
          "create "},
         {"null", "null", "null", "null", "null", "null", "null"}},
        {"NullCatalogIsTheDefault", {"create tq/3 (null)"}, {"controller"}},
    };
    return table;
}

// The answers with the catalog's values put in for the placeholders.
inline std::vector<std::string> ExpectedAnswers(const ContractRow& row,
                                                const std::string& alphaPath,
                                                const std::string& alphaName) {
    // The _SIZE placeholders must come first, because "$ALPHA_PATH" is also the start of
    // "$ALPHA_PATH_SIZE". In the other order a size would turn into the path followed by "_SIZE".
    const std::vector<std::pair<std::string, std::string>> values = {
        {"$ALPHA_PATH_SIZE", std::to_string(alphaPath.size() + 1)},
        {"$ALPHA_NAME_SIZE", std::to_string(alphaName.size() + 1)},
        {"$ALPHA_PATH", alphaPath},
        {"$ALPHA_NAME", alphaName},
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < row.calls.size(); ++i) {
        // A row with too few answers yields an empty one here instead of reading past the end.
        std::string answer = i < row.answers.size() ? row.answers[i] : "";
        for (const auto& [placeholder, value] : values) {
            // The search resumes after the inserted value, so a value containing its own
            // placeholder cannot loop forever.
            for (std::size_t at = answer.find(placeholder); at != std::string::npos;
                 at = answer.find(placeholder, at + value.size())) {
                answer.replace(at, placeholder.size(), value);
            }
        }
        // Prefixing the call, as in "size 0 -> 6", lets a mismatch show which call it belongs to.
        expected.push_back(row.calls[i] + " -> " + answer);
    }
    return expected;
}

}  // namespace korvextest

#endif  // KORVEX_TESTS_CONTRACT_CONTRACTTABLE_H
